#include "platform/serial/serialchannel.h"

#include "platform/settings.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace lumora {

namespace {

speed_t speedConstant(int bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

int rateOfIndex(int index)
{
    switch (index) {
    case 1:
        return 9600;
    case 2:
        return 19200;
    case 3:
        return 38400;
    case 4:
        return 57600; // 56000 in the table; a terminal has no such rate
    case 5:
        return 115200;
    case 6:
        return 1200;
    default:
        return 0;
    }
}

QString systemError(const char *what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// 8 data bits, no parity, 1 stop bit, no flow control, raw bytes; reads are driven by poll().
bool applyLine(SerialChannel &channel, int bitsPerSecond)
{
    const speed_t speed = speedConstant(bitsPerSecond);
    if (speed == B0)
        return false;
    termios tio{};
    if (tcgetattr(channel.fd, &tio) != 0) {
        channel.lastError = systemError("tcgetattr", errno);
        return false;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(channel.fd, TCSANOW, &tio) != 0) {
        channel.lastError = systemError("tcsetattr", errno);
        return false;
    }
    channel.lineRate = bitsPerSecond;
    return true;
}

qint64 remainingMs(const QElapsedTimer &timer, int total)
{
    return qMax<qint64>(0, total - timer.elapsed());
}

} // namespace

QString serialDeviceForPort(int portNumber)
{
    return Settings::value(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(portNumber),
                           QStringLiteral("/dev/ttyS%1").arg(portNumber - 1))
        .toString();
}

SerialStatus serialOpen(SerialChannel &channel, int portNumber)
{
    const QString device = portNumber < 1 ? QString() : serialDeviceForPort(portNumber);
    if (device.isEmpty()) {
        serialClose(channel);
        channel.lastError = QStringLiteral("COM%1 names no device").arg(portNumber);
        return SerialStatus::PortFailure;
    }
    return serialOpenDevice(channel, device);
}

SerialStatus serialOpenDevice(SerialChannel &channel, const QString &device)
{
    if (channel.isOpen())
        serialClose(channel);
    channel.lastError.clear();
    channel.device = device;
    const QByteArray path = QFile::encodeName(channel.device);
    // Not blocking on open: a modem line without carrier must not hold us.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        channel.lastError = QStringLiteral("%1: %2").arg(
            channel.device, QString::fromLocal8Bit(std::strerror(errno)));
        return SerialStatus::PortFailure;
    }
    if (!isatty(fd)) {
        channel.lastError = QStringLiteral("%1 is not a terminal device").arg(channel.device);
        ::close(fd);
        return SerialStatus::PortFailure;
    }
    // Not shared: nobody else may open the line while we speak on it.
    if (ioctl(fd, TIOCEXCL) != 0 && errno != ENOTTY && errno != EINVAL) {
        channel.lastError = systemError("TIOCEXCL", errno);
        ::close(fd);
        return SerialStatus::PortFailure;
    }
    channel.fd = fd;
    if (!applyLine(channel, 9600)) {
        if (channel.lastError.isEmpty())
            channel.lastError = QStringLiteral("%1: line settings refused").arg(channel.device);
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        channel.fd = -1;
        return SerialStatus::PortFailure;
    }
    serialPurge(channel, PurgeKind::Both);
    channel.rateIndex = 1;
    return SerialStatus::Ok;
}

void serialClose(SerialChannel &channel)
{
    if (!channel.isOpen())
        return;
    serialPurge(channel, PurgeKind::Both);
    ::ioctl(channel.fd, TIOCNXCL);
    ::close(channel.fd);
    channel.fd = -1;
    channel.lineRate = 0;
}

SerialStatus serialPurge(SerialChannel &channel, PurgeKind kind)
{
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    const int queue = kind == PurgeKind::Both      ? TCIOFLUSH
                      : kind == PurgeKind::Receive ? TCIFLUSH
                                                   : TCOFLUSH;
    if (tcflush(channel.fd, queue) != 0) {
        channel.lastError = systemError("tcflush", errno);
        return SerialStatus::PortFailure;
    }
    return SerialStatus::Ok;
}

void serialSetTimeouts(SerialChannel &channel, int milliseconds)
{
    channel.timeoutMs = qMax(0, milliseconds);
}

SerialStatus serialWrite(SerialChannel &channel, int baseMs)
{
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    const int count = qBound(0, int(channel.transmitCount), SerialChannel::BufferSize);
    serialSetTimeouts(channel, baseMs + count);
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    while (done < count) {
        const ssize_t n = ::write(channel.fd, channel.transmit + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            channel.lastError = systemError("write", errno);
            tcflush(channel.fd, TCOFLUSH);
            return SerialStatus::PortFailure;
        }
        const qint64 left = remainingMs(timer, channel.timeoutMs);
        if (left == 0)
            break;
        pollfd p{channel.fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR) {
            channel.lastError = systemError("poll", errno);
            return SerialStatus::PortFailure;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
            channel.lastError = QStringLiteral("%1: the line failed").arg(channel.device);
            return SerialStatus::PortFailure;
        }
    }
    return done == count ? SerialStatus::Ok : SerialStatus::Short;
}

SerialStatus serialRead(SerialChannel &channel, int baseMs)
{
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    const int count = qBound(0, int(channel.receiveCount), SerialChannel::BufferSize);
    serialSetTimeouts(channel, baseMs + count);
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    bool hungUp = false;
    while (done < count) {
        const ssize_t n = ::read(channel.fd, channel.receive + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        if (hungUp || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // EIO: the other end of the line has gone (a pseudo-terminal's master closed).
            channel.lastError = hungUp
                                    ? QStringLiteral("%1: the line was hung up").arg(channel.device)
                                    : systemError("read", errno);
            return SerialStatus::PortFailure;
        }
        const qint64 left = remainingMs(timer, channel.timeoutMs);
        if (left == 0)
            break;
        pollfd p{channel.fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR) {
            channel.lastError = systemError("poll", errno);
            return SerialStatus::PortFailure;
        }
        if (r > 0 && (p.revents & (POLLERR | POLLNVAL))) {
            channel.lastError = QStringLiteral("%1: the line failed").arg(channel.device);
            return SerialStatus::PortFailure;
        }
        // Hung up: what is still buffered is read, then the read fails.
        if (r > 0 && (p.revents & POLLHUP))
            hungUp = true;
    }
    return done == count ? SerialStatus::Ok : SerialStatus::Short;
}

SerialStatus serialSetRate(SerialChannel &channel, int rateIndex)
{
    const int rate = rateOfIndex(rateIndex);
    if (rate == 0)
        return SerialStatus::BadRate;
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    serialPurge(channel, PurgeKind::Both);
    if (!applyLine(channel, rate))
        return SerialStatus::PortFailure;
    channel.rateIndex = quint16(rateIndex);
    return SerialStatus::Ok;
}

SerialStatus serialSetLineRate(SerialChannel &channel, int bitsPerSecond)
{
    if (speedConstant(bitsPerSecond) == B0)
        return SerialStatus::BadRate;
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    return applyLine(channel, bitsPerSecond) ? SerialStatus::Ok : SerialStatus::PortFailure;
}

SerialStatus serialBreak(SerialChannel &channel, bool on)
{
    if (!channel.isOpen())
        return SerialStatus::PortFailure;
    // A pseudo-terminal has no line to break: tolerated.
    ::ioctl(channel.fd, on ? TIOCSBRK : TIOCCBRK);
    if (on)
        return SerialStatus::Ok;
    return serialSetRate(channel, 1);
}

void serialSetModemLines(SerialChannel &channel, bool dtr, bool rts)
{
    if (!channel.isOpen())
        return;
    int set = 0;
    int clear = 0;
    (dtr ? set : clear) |= TIOCM_DTR;
    (rts ? set : clear) |= TIOCM_RTS;
    // Refused by pseudo-terminals and adaptors without the lines: tolerated.
    if (set)
        ::ioctl(channel.fd, TIOCMBIS, &set);
    if (clear)
        ::ioctl(channel.fd, TIOCMBIC, &clear);
}

int serialBytesWaiting(const SerialChannel &channel)
{
    if (!channel.isOpen())
        return -1;
    int waiting = 0;
    if (::ioctl(channel.fd, FIONREAD, &waiting) != 0)
        return -1;
    return waiting;
}

SerialStatus serialWriteBytes(SerialChannel &channel, const QByteArray &bytes, int baseMs)
{
    const int count = qMin<int>(int(bytes.size()), SerialChannel::BufferSize);
    std::memcpy(channel.transmit, bytes.constData(), size_t(count));
    channel.transmitCount = quint16(count);
    return serialWrite(channel, baseMs);
}

SerialStatus serialReadBytes(SerialChannel &channel, int count, int baseMs)
{
    channel.receiveCount = quint16(qBound(0, count, int(SerialChannel::BufferSize)));
    return serialRead(channel, baseMs);
}

} // namespace lumora
