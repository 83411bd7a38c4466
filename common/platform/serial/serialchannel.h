#pragma once

// One open serial port ("COM<n>") as the camera drivers use it: exact-count reads and writes
// bounded by a total time-out, purges, line breaks and the line rate.
//
// A COM port number names a device through the setting Ports/COM<n> (default /dev/ttyS<n-1>),
// so a USB adaptor or a pseudo-terminal can stand for it. Line-control requests that a
// pseudo-terminal refuses (RTS, DTR, break) are tolerated.
//
// Thread rules: a channel belongs to the thread that opened it; the functions block that thread
// for at most the time-out they are given. Nothing here is shared between channels.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace lumora {

// Status of every channel function.
enum class SerialStatus : quint16
{
    Ok = 0,
    BadRate = 1,         // rate index not in the table
    NoMemory = 2,        // no memory for the name or the settings
    ChecksumRetries = 6, // packet checksum retries exhausted
    Short = 7,           // fewer bytes than asked, or a checksum mismatch
    PortFailure = 8,     // the port could not be opened, or the device failed
};

// Kinds of purge.
enum class PurgeKind : int
{
    Transmit = 0,
    Receive = 1,
    Both = 2,
};

struct SerialChannel
{
    static constexpr int BufferSize = 2048;

    int fd = -1;           // -1 when closed
    quint16 rateIndex = 0; // set by serialSetRate (1 after open)
    int lineRate = 0;      // bits per second the line runs at now
    char transmit[BufferSize] = {};
    quint16 transmitCount = 0; // bytes of the next write
    char receive[BufferSize] = {};
    quint16 receiveCount = 0; // bytes the next read must deliver
    int timeoutMs = 0;        // total time-out of the next transfer
    QString device;           // the device the port names
    QString lastError;        // why the last failing function failed, for diagnostics

    bool isOpen() const { return fd >= 0; }
};

// The device a COM port number names (setting Ports/COM<n>, default /dev/ttyS<n-1>).
QString serialDeviceForPort(int portNumber);

// Opens the port's device for exclusive reading and writing at 9600,n,8,1 and purges it. Only
// terminals are accepted: a file that is not one, a missing device or one without permission
// gives PortFailure with the reason in lastError.
SerialStatus serialOpen(SerialChannel &channel, int portNumber);
// The same for a device given by its path.
SerialStatus serialOpenDevice(SerialChannel &channel, const QString &device);
// Purges both directions and closes the port; nothing when it is not open.
void serialClose(SerialChannel &channel);
SerialStatus serialPurge(SerialChannel &channel, PurgeKind kind);
// Total time-out of the next transfer in milliseconds.
void serialSetTimeouts(SerialChannel &channel, int milliseconds);
// Writes transmitCount bytes of the transmit buffer within baseMs + transmitCount ms.
SerialStatus serialWrite(SerialChannel &channel, int baseMs);
// Reads receiveCount bytes into the receive buffer within baseMs + receiveCount ms.
SerialStatus serialRead(SerialChannel &channel, int baseMs);
// The channel's own rate table: 1 9600, 2 19200, 3 38400, 4 56000 (run as 57600, the nearest
// rate a terminal offers), 5 115200, 6 1200. Purges both directions first.
SerialStatus serialSetRate(SerialChannel &channel, int rateIndex);
// Any standard line rate in bits per second (the camera protocols' own speed tables).
SerialStatus serialSetLineRate(SerialChannel &channel, int bitsPerSecond);
// Break on; break off also sets rate index 1 (9600).
SerialStatus serialBreak(SerialChannel &channel, bool on);
// DTR and RTS lines; tolerated where the device has none.
void serialSetModemLines(SerialChannel &channel, bool dtr, bool rts);
// Bytes waiting in the input queue; -1 when the port failed.
int serialBytesWaiting(const SerialChannel &channel);

// Convenience for the drivers: one write of the given bytes, one read of count bytes.
SerialStatus serialWriteBytes(SerialChannel &channel, const QByteArray &bytes, int baseMs);
SerialStatus serialReadBytes(SerialChannel &channel, int count, int baseMs);

} // namespace lumora
