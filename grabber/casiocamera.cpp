#include "grabber/casiocamera.h"

#include "grabber/casiodecode.h"
#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QDir>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

namespace lumora {

namespace {

constexpr quint8 kEnq = 0x05;
constexpr quint8 kAck = 0x06;
constexpr quint8 kNak = 0x15;
constexpr quint8 kDc2 = 0x12;
constexpr quint8 kStx = 0x02;
constexpr quint8 kEtx = 0x03;
constexpr quint8 kEtb = 0x17;
constexpr quint8 kCountAnswer = 0x62; // 'b', the camera's answer to "MP"

CCasioCamera::Prompt &defaultPrompt()
{
    static CCasioCamera::Prompt prompt;
    return prompt;
}

void pause(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

} // namespace

int casioLineRate(int speedIndex)
{
    switch (speedIndex) {
    case 2:
        return 19200;
    case 3:
        return 38400;
    case 4:
        return 57600;
    case 5:
        return 115200;
    default:
        return 9600;
    }
}

quint8 casioSpeedCode(int speedIndex)
{
    switch (speedIndex) {
    case 2:
        return 0x16;
    case 3:
        return 0x0B;
    case 4:
        return 0x07;
    case 5:
        return 0x03;
    default:
        return 0x2E;
    }
}

CCasioCamera::CCasioCamera(int portNumber) : m_port(portNumber) {}

CCasioCamera::~CCasioCamera()
{
    serialClose(m_channel);
}

void CCasioCamera::setDefaultProfilingPrompt(Prompt prompt)
{
    defaultPrompt() = std::move(prompt);
}

QString CCasioCamera::name() const
{
    return StringTable::load(220).arg(StringTable::load(210), QString::number(m_port));
}

bool CCasioCamera::writeBytes(const QByteArray &bytes, int baseMs)
{
    const SerialStatus s = serialWriteBytes(m_channel, bytes, baseMs);
    if (s == SerialStatus::PortFailure)
        m_portFailed = true;
    return s == SerialStatus::Ok;
}

bool CCasioCamera::writeByte(quint8 byte, int baseMs)
{
    return writeBytes(QByteArray(1, char(byte)), baseMs);
}

bool CCasioCamera::readByte(int baseMs, quint8 *byte)
{
    const SerialStatus s = serialReadBytes(m_channel, 1, baseMs);
    if (s == SerialStatus::PortFailure)
        m_portFailed = true;
    if (s != SerialStatus::Ok)
        return false;
    if (byte)
        *byte = quint8(m_channel.receive[0]);
    return true;
}

void CCasioCamera::configureLine(int bitsPerSecond)
{
    serialSetLineRate(m_channel, bitsPerSecond);
    serialSetModemLines(m_channel, true, true);
    serialPurge(m_channel, PurgeKind::Both);
    // The camera takes a dropped RTS as "the computer listens".
    serialSetModemLines(m_channel, true, false);
}

bool CCasioCamera::openLine()
{
    m_portFailed = false;
    if (serialOpen(m_channel, m_port) != SerialStatus::Ok) {
        m_lastError = m_channel.lastError;
        return false;
    }
    m_open = true;
    configureLine(9600);
    return true;
}

bool CCasioCamera::handshake()
{
    for (int attempt = 0; attempt < kTries && !m_portFailed; ++attempt) {
        quint8 answer = 0;
        if (writeByte(kEnq, m_timings.handshakeMs) && readByte(m_timings.handshakeMs, &answer) &&
            answer == kAck)
            return true;
    }
    return false;
}

bool CCasioCamera::changeSpeed(int speedIndex)
{
    if (!handshake())
        return false;
    const int base = m_timings.commandMs;
    if (!writeBytes(QByteArrayLiteral("CB"), base) ||
        !writeByte(casioSpeedCode(speedIndex), base) || !writeByte(kAck, base) || !readByte(base))
        return false;
    pause(m_timings.speedSettleMs);
    configureLine(casioLineRate(speedIndex));
    m_speed = speedIndex;
    return handshake();
}

int CCasioCamera::pictureCount()
{
    const int base = m_timings.commandMs;
    bool answered = false;
    for (int attempt = 0; attempt < kTries && !answered && !m_portFailed; ++attempt) {
        quint8 answer = 0;
        answered = handshake() && writeBytes(QByteArrayLiteral("MP"), base) &&
                   readByte(base, &answer) && answer == kCountAnswer;
    }
    quint8 count = 0;
    if (!answered || !writeByte(kAck, base) || !readByte(base, &count))
        return 0;
    return count;
}

bool CCasioCamera::selectPicture(int pictureNumber)
{
    if (!handshake())
        return false;
    const int base = m_timings.commandMs;
    for (int attempt = 0; attempt < kTries && !m_portFailed; ++attempt) {
        if (!writeBytes(QByteArrayLiteral("DA"), base))
            continue;
        writeByte(quint8(pictureNumber), base);
        if (!readByte(base))
            continue;
        if (writeByte(kAck, base))
            return true;
    }
    return false;
}

CasioStream CCasioCamera::receiveStream(int capacity)
{
    CasioStream stream;
    const int base = m_timings.commandMs;
    if (!writeByte(kDc2, base)) {
        stream.end = m_portFailed ? CasioStreamEnd::PortFailed : CasioStreamEnd::GaveUp;
        return stream;
    }
    int retries = kTries;
    // Whether the camera may not have had our acknowledgement of the block before: the camera
    // sends a block again only when it is asked to (a NAK) while it still waits for that
    // acknowledgement. Only then can a block equal to the one before be its repetition;
    // otherwise it is the next part of the picture (flat areas give equal blocks).
    bool ackInDoubt = false;
    for (;;) {
        quint8 start = 0;
        if (!readByte(base, &start) || start != kStx) {
            if (m_portFailed) {
                stream.end = CasioStreamEnd::PortFailed;
                return stream;
            }
            serialPurge(m_channel, PurgeKind::Both);
            pause(m_timings.missingStxPauseMs);
            writeByte(kNak, base);
            if (!stream.data.isEmpty() || stream.blocks > 0)
                ackInDoubt = true;
            if (--retries == 0) {
                stream.end = CasioStreamEnd::GaveUp;
                return stream;
            }
            continue;
        }
        const SerialStatus lengthRead = serialReadBytes(m_channel, 2, base);
        if (lengthRead == SerialStatus::PortFailure) {
            m_portFailed = true;
            stream.end = CasioStreamEnd::PortFailed;
            return stream;
        }
        if (lengthRead != SerialStatus::Ok)
            continue;
        const quint8 high = quint8(m_channel.receive[0]);
        const quint8 low = quint8(m_channel.receive[1]);
        const int length = (high << 8) | low;
        if (length + 2 > SerialChannel::BufferSize) {
            // No block of the camera is this long: the line garbled the length.
            serialPurge(m_channel, PurgeKind::Both);
            writeByte(kNak, base);
            ++stream.naks;
            continue;
        }
        const SerialStatus payload = serialReadBytes(
            m_channel, length + 2, m_timings.blockPerByteMs * length + m_timings.blockBaseMs);
        if (payload != SerialStatus::Ok) {
            stream.end = payload == SerialStatus::PortFailure ? CasioStreamEnd::PortFailed
                                                              : CasioStreamEnd::Broken;
            if (payload == SerialStatus::PortFailure)
                m_portFailed = true;
            return stream;
        }
        const auto *bytes = reinterpret_cast<const quint8 *>(m_channel.receive);
        quint8 sum = quint8(high + low);
        for (int i = 0; i <= length; ++i)
            sum = quint8(sum + bytes[i]);
        const quint8 type = bytes[length];
        const quint8 check = bytes[length + 1];
        if (sum != quint8(~check) || (type != kEtx && type != kEtb)) {
            serialPurge(m_channel, PurgeKind::Both);
            writeByte(kNak, base);
            ++stream.naks;
            continue;
        }
        const bool acknowledged = writeByte(kAck, base);
        const QByteArray block(m_channel.receive, length);
        const bool repeat =
            ackInDoubt && stream.data.size() >= length && stream.data.right(length) == block;
        if (repeat) {
            ++stream.repeatsDropped;
        } else {
            if (stream.data.size() + length > capacity) {
                stream.end = CasioStreamEnd::Overflow;
                return stream;
            }
            stream.data += block;
            ++stream.blocks;
        }
        // An acknowledgement that did not go out leaves the camera waiting, as a lost one does.
        ackInDoubt = !acknowledged;
        if (type == kEtx) {
            stream.end = CasioStreamEnd::Complete;
            return stream;
        }
    }
}

bool CCasioCamera::downloadFailed(const QString &why)
{
    m_lastError = why;
    // The line's state is unknown now: the port is closed and the camera must be opened again.
    serialClose(m_channel);
    m_open = false;
    std::fprintf(stderr, "grabber: %s %s\n", qPrintable(name()), qPrintable(why));
    return false;
}

bool CCasioCamera::savePicture(int pictureNumber, bool fullSize, int option, const QString &path)
{
    Q_UNUSED(option);
    m_lastStream = CasioStream();
    if (!m_open || !m_channel.isOpen())
        return downloadFailed(QStringLiteral("the camera is not open"));
    const int capacity = fullSize ? kPictureBuffer : kThumbnailBuffer;
    if (!selectPicture(pictureNumber) || !handshake())
        return downloadFailed(
            QStringLiteral("picture %1 could not be selected").arg(pictureNumber));
    const int base = m_timings.commandMs;
    for (;;) {
        bool commanded = false;
        for (int attempt = 0; attempt < kTries && !commanded && !m_portFailed; ++attempt) {
            if (fullSize) {
                commanded = writeBytes(QByteArrayLiteral("MG"), base);
            } else {
                if (!writeBytes(QByteArrayLiteral("DH"), base))
                    continue;
                writeByte(quint8(pictureNumber), base);
                commanded = readByte(base) && writeByte(kAck, base) &&
                            writeBytes(QByteArrayLiteral("MK"), base);
            }
        }
        if (!commanded)
            return downloadFailed(QStringLiteral("the camera did not take the transfer command"));
        bool started = false;
        for (int attempt = 0; attempt < kTries && !started && !m_portFailed; ++attempt)
            started = readByte(base) && writeByte(kAck, base);
        if (!started)
            return downloadFailed(QStringLiteral("the camera did not start the transfer"));

        m_lastStream = receiveStream(capacity);
        switch (m_lastStream.end) {
        case CasioStreamEnd::Complete:
            break;
        case CasioStreamEnd::Broken:
            if (m_speed <= 1)
                return downloadFailed(QStringLiteral("a block broke off at 9600 bit/s"));
            if (!changeSpeed(m_speed - 1))
                return downloadFailed(QStringLiteral("the camera did not slow down"));
            continue;
        case CasioStreamEnd::GaveUp:
            return downloadFailed(QStringLiteral("no block arrived after %1 tries").arg(kTries));
        case CasioStreamEnd::Overflow:
            return downloadFailed(
                QStringLiteral("the camera sent more than %1 bytes").arg(capacity));
        case CasioStreamEnd::PortFailed:
            return downloadFailed(m_channel.lastError.isEmpty() ? QStringLiteral("the port failed")
                                                                : m_channel.lastError);
        }
        break;
    }

    bool written = false;
    if (fullSize) {
        QTemporaryFile jpeg(QDir::tempPath() + QStringLiteral("/grabber-XXXXXX.jpg"));
        if (jpeg.open()) {
            written = writeCasioJpeg(m_lastStream.data, &jpeg) > 0;
            jpeg.close();
            if (written)
                written = casioJpegToBitmap(jpeg.fileName(), path).fileCreated;
        }
    } else {
        written = writeCasioThumbnailFile(m_lastStream.data, path);
    }
    if (!written)
        return downloadFailed(QStringLiteral("%1 could not be written").arg(path));
    if (!handshake())
        return downloadFailed(QStringLiteral("the camera did not answer after the transfer"));
    m_lastError.clear();
    return true;
}

void CCasioCamera::showProfilingPrompt()
{
    if (m_prompt)
        m_prompt();
    else if (defaultPrompt())
        defaultPrompt()();
}

bool CCasioCamera::open()
{
    // Open already (another client opened it): the line stays as it is, at the camera's speed.
    if (m_open && m_channel.isOpen())
        return true;
    m_open = false;
    if (!openLine())
        return false;
    const QString section = name();
    int stored = Settings::value(section, QStringLiteral("ComSpeed"), 0).toInt();
    if (stored < 0 || stored > 5)
        stored = 1; // any other index stands for 9600
    bool profiled = false;
    if (stored != 0) {
        if (changeSpeed(stored)) {
            profiled = true;
        } else {
            showProfilingPrompt();
            // The camera starts again at 9600 after it was turned off and on.
            configureLine(9600);
        }
    }
    if (!profiled) {
        m_speed = 1;
        for (;;) {
            if (changeSpeed(m_speed)) {
                if (m_speed == 5)
                    break;
                ++m_speed;
                continue;
            }
            showProfilingPrompt();
            --m_speed;
            // The user restarted the camera at 9600: take it to the fastest speed that worked.
            configureLine(9600);
            if (m_speed > 1 && !changeSpeed(m_speed))
                m_speed = 0;
            break;
        }
    }
    if (m_speed == 0) {
        m_lastError = QStringLiteral("no speed works with the camera");
        serialClose(m_channel);
        m_open = false;
        return false;
    }
    Settings::setValue(section, QStringLiteral("ComSpeed"), m_speed);
    m_lastError.clear();
    return true;
}

bool CCasioCamera::close()
{
    if (!m_open)
        return true;
    changeSpeed(1);
    serialClose(m_channel);
    m_open = false;
    return true;
}

bool CCasioCamera::captureDateAndTime(int pictureNumber, QDateTime *when)
{
    Q_UNUSED(pictureNumber);
    // The camera keeps no time of its own.
    if (when)
        *when = QDateTime::currentDateTime();
    return true;
}

} // namespace lumora
