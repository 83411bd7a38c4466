#pragma once

// A camera on a pseudo-terminal, speaking the camera's side of the serial protocols: the Casio
// QV-10A (handshake, speed change, picture count and selection, thumbnails and pictures in
// checked blocks) and the first answers of the Kodak DC40 and DC50. The program under test opens
// the terminal's other end as its COM port (setting Ports/COM<n>, see useAsPort).
//
// The camera notices the line rate the program sets: bytes sent at another rate than the
// camera's are lost in both directions, as on a real line. With pacing, bytes take the time the
// line rate gives them (10 bits a byte), so transfers last as long as on the wire.
//
// Thread rules: the camera runs on a thread of its own from start() to the destructor. The
// configuration is set before start(); powerCycle(), disconnect() and the counters may be used
// from any thread.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSet>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace lumora::test {

// The planes a Casio thumbnail travels as: 52 × 36 luminance, then 26 × 18 Cb and 26 × 18 Cr,
// signed and centred on 0 (2,808 bytes).
QByteArray casioThumbnailPlanes(const QImage &image);
// The planes from raw values (luminance for every pixel, one chroma pair for all).
QByteArray casioThumbnailPlanes(quint8 luma, qint8 cb, qint8 cr);
// A Casio picture stream from a picture (scaled to 480 × 240): the JPEG of the camera's shape
// (luminance sampled 3 × 2, three single-component scans, the standard Huffman tables) taken
// apart into its four words, two quantisation tables and three scans.
QByteArray casioPictureStream(const QImage &image, int quality = 90);

enum class CameraModel
{
    CasioQV10A,
    KodakDC40,
    KodakDC50,
};

// What goes wrong in a picture transfer, from the block `faultBlock` on.
enum class StreamFault
{
    None,
    Garbage,      // bytes that never start a block, whatever the program asks
    StopMidBlock, // half a block, then the camera hangs until it is turned off and on
    Flood,        // blocks without end
    Disconnect,   // the line goes away in the middle of a block
};

struct CameraConfig
{
    CameraModel model = CameraModel::CasioQV10A;
    QList<QByteArray> thumbnails; // per picture, as the camera sends them
    QList<QByteArray> pictures;
    int blockSize = 512;
    bool paced = false;       // bytes take their time on the line
    int replyDelayMs = 0;     // before every answer
    bool off = false;         // answers nothing until powerCycle()
    int enqUnanswered = 0;    // the first n ENQ bytes go unanswered
    QSet<int> failingSpeeds;  // after a change to one of these the line is dead until powerCycle()
    int speedFailures = -1;   // how often a failing speed fails (-1: always)
    int blocksBreakAbove = 0; // blocks at speeds above this index break off (0: never)
    QSet<int> corruptBlocks;  // the first sending of these blocks (counted from 0 per transfer)
                              // has a wrong check byte
    QSet<int> lostAcks;       // the program's ACK of these blocks does not arrive
    StreamFault fault = StreamFault::None;
    int faultBlock = 0;
    int corruptKodakPackets = 0; // DC40: the first n packets have a wrong check byte
};

struct CameraCounters
{
    int enq = 0;            // ENQ bytes that reached the camera
    int speedChanges = 0;   // CB commands carried out
    int blocksSent = 0;     // block sendings, repeats included
    int naks = 0;           // NAKs of blocks
    int transfers = 0;      // thumbnail and picture transfers begun
    qint64 bytesIn = 0;     // bytes the camera received
    qint64 bytesOut = 0;    // bytes the camera sent
    double lineSeconds = 0; // the line's own time for those bytes at the rates they went at
};

class CameraEmulator
{
public:
    explicit CameraEmulator(CameraConfig config);
    ~CameraEmulator();
    CameraEmulator(const CameraEmulator &) = delete;
    CameraEmulator &operator=(const CameraEmulator &) = delete;

    // Opens the pseudo-terminal and starts the camera; false when no terminal can be had.
    bool start();
    QString devicePath() const { return m_slavePath; }
    // Names the terminal as COM<port> in the settings of this process, or of the suite's program
    // with that title ("Lumora Grabber") when one is given.
    void useAsPort(int portNumber, const QString &programTitle = {}) const;

    // Turned off and on: at 9600 again, answering, and a hung transfer forgotten.
    void powerCycle();
    // The line goes away for good.
    void disconnect();

    int speedIndex() const { return m_speed.load(); }
    CameraCounters counters() const;

private:
    void run();
    void receive(quint8 byte);
    void send(const QByteArray &bytes);
    void sendBlock(int index, bool corrupt);
    void beginTransfer(const QByteArray &data);
    void streamAnswer(quint8 byte);
    int lineRate() const;
    bool lineMatches() const;
    void account(qint64 bytes, bool out);

    CameraConfig m_config;
    int m_master = -1;
    int m_slave = -1; // held open so that the camera's end never sees a hang-up between opens
    QString m_slavePath;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_disconnected{false};
    std::atomic<int> m_speed{1};
    std::atomic<bool> m_powerCycle{false};

    mutable std::mutex m_countersLock;
    CameraCounters m_counters;

    // Camera state (camera thread only).
    enum class State
    {
        Idle,
        Command, // first letter seen
        SpeedCode,
        SpeedAck,
        CountAck,
        SelectNumber,
        SelectAck,
        ThumbNumber,
        ThumbAck,
        WaitMK,
        WaitMK2,
        StartAck,
        WaitDc2,
        Streaming,
        Dead,
        KodakCommand,
        KodakPackets,
        KodakBlock,
    };
    State m_state = State::Idle;
    char m_first = 0;
    int m_pendingSpeed = 1;
    int m_selected = 1;
    bool m_wantPicture = false;
    int m_enqLeft = 0;
    bool m_off = false;
    int m_speedFailuresLeft = -1;
    QList<QByteArray> m_blocks;
    int m_block = 0;
    bool m_flooding = false;
    QSet<int> m_corruptLeft;
    QSet<int> m_lostLeft;
    QByteArray m_kodakCommand;
    QByteArray m_kodakAnswer;
    int m_packet = 0;
    int m_corruptPacketsLeft = 0;
    double m_lineFreeAt = 0; // seconds on the camera's clock
};

} // namespace lumora::test
