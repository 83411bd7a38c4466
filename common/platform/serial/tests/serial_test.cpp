// The serial channel on a pseudo-terminal: exact-count transfers within their time-outs, the
// rate table, purges and the end of the line.
#include "platform/serial/serialchannel.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace lumora;

namespace {

// The other end of a COM port: a pseudo-terminal's master, named as COM1.
class SerialLine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(grantpt(m_master), 0);
        ASSERT_EQ(unlockpt(m_master), 0);
        QSettings().setValue(QStringLiteral("Ports/COM1"),
                             QString::fromLocal8Bit(ptsname(m_master)));
        ASSERT_EQ(serialOpen(m_channel, 1), SerialStatus::Ok) << qPrintable(m_channel.lastError);
    }
    void TearDown() override
    {
        serialClose(m_channel);
        if (m_master >= 0)
            ::close(m_master);
    }
    void send(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(m_master, bytes.constData(), size_t(bytes.size())), bytes.size());
        // Let the line discipline hand it to the other end.
        pollfd p{m_channel.fd, POLLIN, 0};
        ::poll(&p, 1, 1000);
    }
    QByteArray received()
    {
        QByteArray all;
        char buffer[256];
        pollfd p{m_master, POLLIN, 0};
        while (::poll(&p, 1, 100) > 0) {
            const ssize_t n = ::read(m_master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            all.append(buffer, n);
        }
        return all;
    }
    int lineRate()
    {
        termios tio{};
        tcgetattr(m_channel.fd, &tio);
        return int(cfgetospeed(&tio));
    }

    int m_master = -1;
    SerialChannel m_channel;
};

TEST_F(SerialLine, OpenSetsRateIndexOneAndTheLineTo9600)
{
    EXPECT_EQ(m_channel.rateIndex, 1);
    EXPECT_EQ(lineRate(), int(B9600));
    EXPECT_EQ(m_channel.lineRate, 9600);
    // Not shared: a second open of the same device is refused while this one holds it (the
    // super-user is let through by the terminal layer).
    if (::geteuid() != 0) {
        SerialChannel second;
        EXPECT_EQ(serialOpen(second, 1), SerialStatus::PortFailure);
    }
}

TEST_F(SerialLine, ReadsDeliverExactlyTheCountOrAreShort)
{
    send("abcde");
    EXPECT_EQ(serialReadBytes(m_channel, 3, 50), SerialStatus::Ok);
    EXPECT_EQ(QByteArray(m_channel.receive, 3), QByteArray("abc"));
    // Two bytes are left, four are asked for: short once base + count has passed.
    EXPECT_EQ(serialReadBytes(m_channel, 4, 20), SerialStatus::Short);
    EXPECT_EQ(m_channel.timeoutMs, 24);
    EXPECT_EQ(QByteArray(m_channel.receive, 2), QByteArray("de"));
    EXPECT_EQ(serialReadBytes(m_channel, 1, 10), SerialStatus::Short);
}

TEST_F(SerialLine, WritesSendTheTransmitCount)
{
    std::memcpy(m_channel.transmit, "MPXYZ", 5);
    m_channel.transmitCount = 2;
    EXPECT_EQ(serialWrite(m_channel, 100), SerialStatus::Ok);
    EXPECT_EQ(m_channel.timeoutMs, 102);
    EXPECT_EQ(received(), QByteArray("MP"));
}

TEST_F(SerialLine, PurgeOfTheReceiveSideDropsWhatWaits)
{
    send("stale");
    EXPECT_EQ(serialBytesWaiting(m_channel), 5);
    EXPECT_EQ(serialPurge(m_channel, PurgeKind::Receive), SerialStatus::Ok);
    EXPECT_EQ(serialBytesWaiting(m_channel), 0);
    send("x");
    EXPECT_EQ(serialPurge(m_channel, PurgeKind::Transmit), SerialStatus::Ok);
    EXPECT_EQ(serialBytesWaiting(m_channel), 1);
    EXPECT_EQ(serialPurge(m_channel, PurgeKind::Both), SerialStatus::Ok);
    EXPECT_EQ(serialBytesWaiting(m_channel), 0);
}

TEST_F(SerialLine, TheRateTableAndBreak)
{
    struct Case
    {
        int index;
        SerialStatus status;
        int rate;
    };
    const Case cases[] = {
        {2, SerialStatus::Ok, 19200},     {3, SerialStatus::Ok, 38400},
        {4, SerialStatus::Ok, 57600},     {5, SerialStatus::Ok, 115200},
        {6, SerialStatus::Ok, 1200},      {0, SerialStatus::BadRate, 1200},
        {7, SerialStatus::BadRate, 1200},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.index);
        EXPECT_EQ(serialSetRate(m_channel, k.index), k.status);
        EXPECT_EQ(m_channel.lineRate, k.rate);
    }
    EXPECT_EQ(m_channel.rateIndex, 6); // a refused index changes nothing
    // A pseudo-terminal has no line to break; off still brings the line back to 9600.
    EXPECT_EQ(serialBreak(m_channel, true), SerialStatus::Ok);
    EXPECT_EQ(serialBreak(m_channel, false), SerialStatus::Ok);
    EXPECT_EQ(m_channel.rateIndex, 1);
    EXPECT_EQ(lineRate(), int(B9600));
    EXPECT_EQ(serialSetLineRate(m_channel, 115200), SerialStatus::Ok);
    EXPECT_EQ(serialSetLineRate(m_channel, 56000), SerialStatus::BadRate);
    serialSetModemLines(m_channel, true, false); // refused by the terminal, and tolerated
}

TEST_F(SerialLine, ALineThatGoesAwayFailsTheReadAtOnce)
{
    send("z");
    ::close(m_master);
    m_master = -1;
    EXPECT_EQ(serialReadBytes(m_channel, 2, 5000), SerialStatus::PortFailure);
    EXPECT_FALSE(m_channel.lastError.isEmpty());
    serialClose(m_channel);
    EXPECT_FALSE(m_channel.isOpen());
    EXPECT_EQ(serialReadBytes(m_channel, 1, 10), SerialStatus::PortFailure);
}

} // namespace
