#include "cameraemulator.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <jpeglib.h>

namespace lumora::test {

namespace {

constexpr quint8 kEnq = 0x05;
constexpr quint8 kAck = 0x06;
constexpr quint8 kNak = 0x15;
constexpr quint8 kDc2 = 0x12;
constexpr quint8 kStx = 0x02;
constexpr quint8 kEtx = 0x03;
constexpr quint8 kEtb = 0x17;

double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void sleepUntil(double t)
{
    const double d = t - now();
    if (d > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(d));
}

int rateOfSpeed(int index)
{
    switch (index) {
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

int speedOfCode(quint8 code)
{
    switch (code) {
    case 0x16:
        return 2;
    case 0x0B:
        return 3;
    case 0x07:
        return 4;
    case 0x03:
        return 5;
    default:
        return 1;
    }
}

int rateOfConstant(speed_t s)
{
    switch (s) {
    case B1200:
        return 1200;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

qint8 clampChroma(double v)
{
    return qint8(std::clamp(int(std::lround(v)), -128, 127));
}

} // namespace

QByteArray casioThumbnailPlanes(const QImage &image)
{
    const QImage small = image.scaled(52, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB888);
    QByteArray y(52 * 36, '\0');
    QByteArray cb(26 * 18, '\0');
    QByteArray cr(26 * 18, '\0');
    for (int row = 0; row < 36; ++row) {
        const uchar *p = small.constScanLine(row);
        for (int x = 0; x < 52; ++x) {
            const double r = p[3 * x], g = p[3 * x + 1], b = p[3 * x + 2];
            y[row * 52 + x] =
                char(std::clamp(int(std::lround(0.299 * r + 0.587 * g + 0.114 * b)), 0, 255));
        }
    }
    for (int row = 0; row < 18; ++row) {
        for (int x = 0; x < 26; ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < 2; ++dy) {
                const uchar *p = small.constScanLine(2 * row + dy);
                for (int dx = 0; dx < 2; ++dx) {
                    r += p[3 * (2 * x + dx)];
                    g += p[3 * (2 * x + dx) + 1];
                    b += p[3 * (2 * x + dx) + 2];
                }
            }
            r /= 4, g /= 4, b /= 4;
            cb[row * 26 + x] = char(clampChroma(-0.168736 * r - 0.331264 * g + 0.5 * b));
            cr[row * 26 + x] = char(clampChroma(0.5 * r - 0.418688 * g - 0.081312 * b));
        }
    }
    return y + cb + cr;
}

QByteArray casioThumbnailPlanes(quint8 luma, qint8 cb, qint8 cr)
{
    return QByteArray(52 * 36, char(luma)) + QByteArray(26 * 18, char(cb)) +
           QByteArray(26 * 18, char(cr));
}

QByteArray casioPictureStream(const QImage &image, int quality)
{
    const QImage rgb = image.scaled(480, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 480;
    c.image_height = 240;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.comp_info[0].h_samp_factor = 3;
    c.comp_info[0].v_samp_factor = 2;
    for (int i = 1; i < 3; ++i) {
        c.comp_info[i].h_samp_factor = 1;
        c.comp_info[i].v_samp_factor = 1;
    }
    static const jpeg_scan_info scans[3] = {
        {1, {0, 0, 0, 0}, 0, 63, 0, 0},
        {1, {1, 0, 0, 0}, 0, 63, 0, 0},
        {1, {2, 0, 0, 0}, 0, 63, 0, 0},
    };
    c.scan_info = scans;
    c.num_scans = 3;
    c.write_JFIF_header = FALSE;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<uchar *>(rgb.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);

    // Taken apart: the quantisation tables and the three scans' entropy-coded bytes.
    QByteArray tables[2];
    QList<QByteArray> scanData;
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const quint8 marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker == 0xD9)
            break;
        if (marker == 0xDB) {
            for (qsizetype p = at + 4; p < at + 2 + length; p += 65) {
                const int id = quint8(jpeg[p]) & 0x0f;
                if (id < 2)
                    tables[id] = jpeg.mid(p + 1, 64);
            }
        }
        at += 2 + length;
        if (marker == 0xDA) {
            const qsizetype begin = at;
            while (at + 1 < jpeg.size() &&
                   !(quint8(jpeg[at]) == 0xFF && quint8(jpeg[at + 1]) != 0x00))
                ++at;
            scanData << jpeg.mid(begin, at - begin);
        }
    }
    if (scanData.size() != 3 || tables[0].size() != 64 || tables[1].size() != 64)
        return {};
    QByteArray stream;
    auto word = [&stream](int v) {
        stream += char((v >> 8) & 0xff);
        stream += char(v & 0xff);
    };
    word(0);
    for (const QByteArray &s : scanData)
        word(int(s.size()));
    stream += tables[0] + tables[1];
    for (const QByteArray &s : scanData)
        stream += s;
    return stream;
}

CameraEmulator::CameraEmulator(CameraConfig config) : m_config(std::move(config))
{
    m_enqLeft = m_config.enqUnanswered;
    m_off = m_config.off;
    m_speedFailuresLeft = m_config.speedFailures;
    m_corruptPacketsLeft = m_config.corruptKodakPackets;
}

CameraEmulator::~CameraEmulator()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

bool CameraEmulator::start()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0)
        return false;
    const char *name = ptsname(m_master);
    if (!name)
        return false;
    m_slavePath = QString::fromLocal8Bit(name);
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slave < 0)
        return false;
    termios tio{};
    tcgetattr(m_slave, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(m_slave, TCSANOW, &tio);
    m_thread = std::thread([this] { run(); });
    return true;
}

void CameraEmulator::useAsPort(int portNumber, const QString &programTitle) const
{
    QSettings settings(QCoreApplication::organizationName(),
                       programTitle.isEmpty() ? QCoreApplication::applicationName() : programTitle);
    settings.setValue(QStringLiteral("Ports/COM%1").arg(portNumber), m_slavePath);
    settings.sync();
}

void CameraEmulator::powerCycle()
{
    m_powerCycle = true;
    // Seen by the camera thread before it reads the next byte.
    while (m_powerCycle && !m_stop && m_thread.joinable())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CameraEmulator::disconnect()
{
    m_disconnected = true;
}

CameraCounters CameraEmulator::counters() const
{
    std::lock_guard<std::mutex> lock(m_countersLock);
    return m_counters;
}

int CameraEmulator::lineRate() const
{
    return rateOfSpeed(m_speed.load());
}

bool CameraEmulator::lineMatches() const
{
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0)
        return false;
    return rateOfConstant(cfgetospeed(&tio)) == lineRate();
}

void CameraEmulator::account(qint64 bytes, bool out)
{
    std::lock_guard<std::mutex> lock(m_countersLock);
    (out ? m_counters.bytesOut : m_counters.bytesIn) += bytes;
    m_counters.lineSeconds += double(bytes) * 10.0 / lineRate();
}

void CameraEmulator::send(const QByteArray &bytes)
{
    if (m_disconnected || m_master < 0)
        return;
    if (m_config.replyDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(m_config.replyDelayMs));
    account(bytes.size(), true);
    // At another rate than the program's the bytes arrive as nothing it can read.
    if (!lineMatches())
        return;
    const double byteTime = 10.0 / lineRate();
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype n =
            m_config.paced ? qMin<qsizetype>(16, bytes.size() - at) : bytes.size() - at;
        if (m_config.paced) {
            m_lineFreeAt = std::max(m_lineFreeAt, now());
            sleepUntil(m_lineFreeAt);
        }
        const ssize_t w = ::write(m_master, bytes.constData() + at, size_t(n));
        if (w <= 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        at += w;
        if (m_config.paced)
            m_lineFreeAt += double(w) * byteTime;
    }
}

void CameraEmulator::sendBlock(int index, bool corrupt)
{
    const QByteArray &data = m_blocks.at(index);
    const bool last = !m_flooding && index == m_blocks.size() - 1;
    const int length = int(data.size());
    QByteArray block;
    block += char(kStx);
    block += char((length >> 8) & 0xff);
    block += char(length & 0xff);
    block += data;
    block += char(last ? kEtx : kEtb);
    quint8 sum = quint8((length >> 8) + (length & 0xff));
    for (qsizetype i = 3; i < block.size(); ++i)
        sum = quint8(sum + quint8(block[i]));
    quint8 check = quint8(~sum);
    if (corrupt)
        check ^= 0x5A;
    block += char(check);
    {
        std::lock_guard<std::mutex> lock(m_countersLock);
        ++m_counters.blocksSent;
    }
    const bool breaks = m_config.blocksBreakAbove > 0 && m_speed > m_config.blocksBreakAbove;
    if (m_config.fault != StreamFault::None && index >= m_config.faultBlock) {
        switch (m_config.fault) {
        case StreamFault::Garbage: {
            QByteArray noise;
            for (int i = 0; i < 64; ++i)
                noise += char(0x40 + (i * 7) % 50); // never STX
            send(noise);
            return;
        }
        case StreamFault::StopMidBlock:
            send(block.left(3 + length / 2));
            m_state = State::Dead;
            return;
        case StreamFault::Disconnect:
            send(block.left(3 + length / 2));
            m_disconnected = true;
            return;
        default:
            break;
        }
    }
    if (breaks) {
        // Too fast for the cable: the block is cut short and the rest is lost.
        send(block.left(3 + length / 3));
        return;
    }
    send(block);
}

void CameraEmulator::beginTransfer(const QByteArray &data)
{
    {
        std::lock_guard<std::mutex> lock(m_countersLock);
        ++m_counters.transfers;
    }
    m_blocks.clear();
    const int size = qMax(1, m_config.blockSize);
    for (qsizetype at = 0; at < data.size(); at += size)
        m_blocks << data.mid(at, size);
    if (m_blocks.isEmpty())
        m_blocks << QByteArray();
    m_flooding = m_config.fault == StreamFault::Flood;
    m_block = 0;
    m_corruptLeft = m_config.corruptBlocks;
    m_lostLeft = m_config.lostAcks;
    m_state = State::Streaming;
    sendBlock(0, m_corruptLeft.remove(0));
}

void CameraEmulator::streamAnswer(quint8 byte)
{
    if (byte == kAck) {
        if (m_lostLeft.remove(m_block))
            return; // never arrived: the camera keeps waiting for it
        const bool last = !m_flooding && m_block == m_blocks.size() - 1;
        if (last) {
            m_state = State::Idle;
            return;
        }
        ++m_block;
        if (m_flooding && m_block >= m_blocks.size()) {
            QByteArray more = m_blocks.last();
            more[0] = char(quint8(more[0]) + 1);
            m_blocks << more;
        }
        sendBlock(m_block, m_corruptLeft.remove(m_block));
    } else if (byte == kNak) {
        {
            std::lock_guard<std::mutex> lock(m_countersLock);
            ++m_counters.naks;
        }
        sendBlock(m_block, false);
    } else if (byte == kEnq) {
        // The program gave up on the transfer.
        m_state = State::Idle;
        receive(byte);
    }
}

void CameraEmulator::receive(quint8 byte)
{
    if (m_off)
        return;
    switch (m_state) {
    case State::Dead:
        return;
    case State::Streaming:
        streamAnswer(byte);
        return;
    case State::KodakPackets:
        if (byte == kAck)
            ++m_packet;
        if (byte == kAck || byte == kNak) {
            if (m_packet * 15 >= m_kodakAnswer.size()) {
                m_state = State::Idle;
                return;
            }
            QByteArray packet = m_kodakAnswer.mid(m_packet * 15, 15);
            packet.resize(15, '\0');
            quint8 x = 0;
            for (char c : packet)
                x ^= quint8(c);
            if (m_corruptPacketsLeft > 0 && byte == kAck) {
                --m_corruptPacketsLeft;
                x ^= 0x01;
            }
            send(packet + char(x));
        }
        return;
    case State::KodakBlock:
        if (byte == 0xD2) {
            send(QByteArray(1, '\0'));
            m_state = State::Idle;
        } else if (byte == 0xE3) {
            QByteArray block(256, '\0');
            block.replace(0, 4, "DC50");
            quint8 x = 0;
            for (char c : block)
                x ^= quint8(c);
            send(block + char(x));
        }
        return;
    default:
        break;
    }

    if (m_config.model == CameraModel::KodakDC40) {
        m_kodakCommand += char(byte);
        if (m_kodakCommand.endsWith("\x1bS")) {
            m_kodakCommand.clear();
            m_kodakAnswer = QByteArray(127, '\0');
            m_kodakAnswer.replace(0, 4, "DC40");
            m_packet = 0;
            m_state = State::KodakPackets;
            receive(kNak); // the first packet goes out as a resend of nothing
        }
        return;
    }
    if (m_config.model == CameraModel::KodakDC50) {
        m_kodakCommand += char(byte);
        static const QByteArray command("\x7f\0\0\0\0\0\0\x1a", 8);
        if (m_kodakCommand.endsWith(command)) {
            m_kodakCommand.clear();
            send(QByteArray(1, char(0xD1)));
            m_state = State::KodakBlock;
            receive(0xE3);
        }
        return;
    }

    switch (m_state) {
    case State::Idle:
        if (byte == kEnq) {
            {
                std::lock_guard<std::mutex> lock(m_countersLock);
                ++m_counters.enq;
            }
            if (m_enqLeft > 0) {
                --m_enqLeft;
                return;
            }
            send(QByteArray(1, char(kAck)));
        } else if (byte == 'C' || byte == 'M' || byte == 'D') {
            m_first = char(byte);
            m_state = State::Command;
        }
        return;
    case State::Command: {
        const QByteArray cmd = QByteArray(1, m_first) + char(byte);
        m_state = State::Idle;
        if (cmd == "CB") {
            m_state = State::SpeedCode;
        } else if (cmd == "MP") {
            send(QByteArray(1, char(0x62)));
            m_state = State::CountAck;
        } else if (cmd == "DA") {
            m_state = State::SelectNumber;
        } else if (cmd == "DH") {
            m_state = State::ThumbNumber;
        } else if (cmd == "MG") {
            m_wantPicture = true;
            send(QByteArray(1, char(kAck)));
            m_state = State::StartAck;
        } else if (byte == 'C' || byte == 'M' || byte == 'D') {
            m_first = char(byte);
            m_state = State::Command;
        }
        return;
    }
    case State::SpeedCode:
        m_pendingSpeed = speedOfCode(byte);
        m_state = State::SpeedAck;
        return;
    case State::SpeedAck:
        m_state = State::Idle;
        if (byte != kAck)
            return;
        send(QByteArray(1, char(kAck)));
        {
            std::lock_guard<std::mutex> lock(m_countersLock);
            ++m_counters.speedChanges;
        }
        m_speed = m_pendingSpeed;
        if (m_config.failingSpeeds.contains(m_pendingSpeed) && m_speedFailuresLeft != 0) {
            if (m_speedFailuresLeft > 0)
                --m_speedFailuresLeft;
            m_state = State::Dead;
        }
        return;
    case State::CountAck:
        m_state = State::Idle;
        if (byte == kAck)
            send(QByteArray(
                1, char(quint8(qMax(m_config.thumbnails.size(), m_config.pictures.size())))));
        return;
    case State::SelectNumber:
        m_selected = byte;
        send(QByteArray(1, char(kAck)));
        m_state = State::SelectAck;
        return;
    case State::SelectAck:
        m_state = State::Idle;
        return;
    case State::ThumbNumber:
        m_selected = byte;
        send(QByteArray(1, char(kAck)));
        m_state = State::ThumbAck;
        return;
    case State::ThumbAck:
        m_state = byte == kAck ? State::WaitMK : State::Idle;
        return;
    case State::WaitMK:
        m_state = byte == 'M' ? State::WaitMK2 : State::Idle;
        return;
    case State::WaitMK2:
        if (byte == 'K') {
            m_wantPicture = false;
            send(QByteArray(1, char(kAck)));
            m_state = State::StartAck;
        } else {
            m_state = State::Idle;
        }
        return;
    case State::StartAck:
        m_state = byte == kAck ? State::WaitDc2 : State::Idle;
        return;
    case State::WaitDc2:
        if (byte == kDc2) {
            const QList<QByteArray> &list = m_wantPicture ? m_config.pictures : m_config.thumbnails;
            beginTransfer(list.value(m_selected - 1));
        } else {
            m_state = State::Idle;
        }
        return;
    default:
        m_state = State::Idle;
        return;
    }
}

void CameraEmulator::run()
{
    bool closed = false;
    while (!m_stop) {
        if (m_disconnected && !closed) {
            // The camera's end of the line goes: the program's end hangs up.
            ::close(m_master);
            ::close(m_slave);
            m_master = -1;
            m_slave = -1;
            closed = true;
        }
        if (m_powerCycle) {
            m_speed = 1;
            m_off = false;
            m_state = State::Idle;
            m_powerCycle = false;
        }
        if (closed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pollfd p{m_master, POLLIN, 0};
        const int r = ::poll(&p, 1, 5);
        if (r <= 0 || !(p.revents & POLLIN))
            continue;
        char buffer[4096];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            continue;
        account(n, false);
        const bool matches = lineMatches();
        if (m_config.paced)
            m_lineFreeAt = std::max(m_lineFreeAt, now()) + double(n) * 10.0 / lineRate();
        if (!matches)
            continue; // sent at another rate: noise to the camera
        for (ssize_t i = 0; i < n && !m_stop && !m_disconnected; ++i) {
            if (m_powerCycle)
                break;
            receive(quint8(buffer[i]));
        }
    }
}

} // namespace lumora::test
