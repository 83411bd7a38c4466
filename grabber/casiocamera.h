#pragma once

// The Casio QV-10A on a serial port: the camera's byte protocol (handshake, speed change,
// picture count and selection, the block stream with its checksum, retransmission and repeat
// suppression), the speed profiling remembered per camera in the settings, and the download of
// thumbnails and pictures into image files (casiodecode.h).
//
// Thread rules: as every driver (cameradriver.h); nothing here is shared between cameras.

#include "grabber/cameradriver.h"
#include "platform/serial/serialchannel.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace lumora {

// The waits of the protocol. The defaults are the camera's own; tests shorten them.
struct CasioTimings
{
    int handshakeMs = 300;        // base time-out of the ENQ write and the ACK read
    int commandMs = 500;          // base time-out of command bytes and their answers
    int missingStxPauseMs = 1000; // pause before the NAK after a missing block start
    int speedSettleMs = 1000;     // pause before the line follows a speed change
    int blockBaseMs = 520;        // a block of L bytes has blockPerByteMs × L + blockBaseMs
    int blockPerByteMs = 10;
};

// The camera's speed table: index 1..5, line rate and the code byte that asks for it. Any other
// index stands for index 1.
int casioLineRate(int speedIndex);
quint8 casioSpeedCode(int speedIndex);

// How a data stream ended.
enum class CasioStreamEnd
{
    Complete,   // ETX: the stream is whole
    GaveUp,     // 100 waits found no block
    Broken,     // a block's length or payload did not arrive: the line is too fast
    Overflow,   // the camera sent more than the destination holds
    PortFailed, // the device failed or went away
};

struct CasioStream
{
    CasioStreamEnd end = CasioStreamEnd::GaveUp;
    QByteArray data;
    int blocks = 0;         // blocks appended
    int repeatsDropped = 0; // blocks recognised as repeats of the one before
    int naks = 0;           // blocks refused for their check or type byte
};

class CCasioCamera : public CCameraDriver
{
public:
    static constexpr int kThumbnailBuffer = 4096;
    static constexpr int kPictureBuffer = 32768;
    static constexpr int kTries = 100;

    explicit CCasioCamera(int portNumber);
    ~CCasioCamera() override;

    bool open() override;
    bool close() override;
    QString name() const override;
    bool isOnPort(int portNumber) const override { return portNumber == m_port; }
    int pictureCount() override;
    bool captureDateAndTime(int pictureNumber, QDateTime *when) override;
    bool savePicture(int pictureNumber, bool fullSize, int option, const QString &path) override;

    // Message 223 asks the user to turn the camera off and on before profiling goes on. The
    // default shows it in a box that waits for OK (setDefaultProfilingPrompt); tests replace it.
    using Prompt = std::function<void()>;
    void setProfilingPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    static void setDefaultProfilingPrompt(Prompt prompt);

    void setTimings(const CasioTimings &timings) { m_timings = timings; }
    const CasioTimings &timings() const { return m_timings; }

    int portNumber() const { return m_port; }
    bool isOpen() const { return m_open; }
    int speedIndex() const { return m_speed; }
    const SerialChannel &channel() const { return m_channel; }
    // Why the last operation failed, for diagnostics; empty after a success.
    QString lastError() const { return m_lastError; }
    // What the last download received.
    const CasioStream &lastStream() const { return m_lastStream; }

    // The protocol's steps, public for the tests that drive them one by one.
    bool handshake();
    bool changeSpeed(int speedIndex);
    bool selectPicture(int pictureNumber);
    CasioStream receiveStream(int capacity);
    // Opens the channel without profiling (the camera detection's own use of the line).
    bool openLine();
    void configureLine(int bitsPerSecond);

private:
    bool writeBytes(const QByteArray &bytes, int baseMs);
    bool writeByte(quint8 byte, int baseMs);
    bool readByte(int baseMs, quint8 *byte = nullptr);
    bool portFailed() const { return m_portFailed; }
    void showProfilingPrompt();
    bool downloadFailed(const QString &why);

    int m_port;
    bool m_open = false;
    int m_speed = 0;
    bool m_portFailed = false;
    SerialChannel m_channel;
    CasioTimings m_timings;
    Prompt m_prompt;
    QString m_lastError;
    CasioStream m_lastStream;
};

} // namespace lumora
