// The Casio QV-10A driver against a camera emulator on a pseudo-terminal: handshake,
// profiling, block transfer with its checks, and what a misbehaving camera does to a download.
#include "grabber/casiodecode.h"
#include "grabbertest.h"
#include "platform/settings.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class CasioProtocol : public ::testing::Test
{
protected:
    void SetUp() override { useGrabberIdentity(); }

    std::unique_ptr<CCasioCamera> camera(int port = 1)
    {
        auto c = std::make_unique<CCasioCamera>(port);
        c->setTimings(fastTimings());
        c->setProfilingPrompt([this] {
            ++m_prompts;
            if (m_emulator)
                m_emulator->powerCycle();
        });
        return c;
    }

    int storedSpeed(const CCasioCamera &c) const
    {
        return Settings::value(c.name(), QStringLiteral("ComSpeed"), 0).toInt();
    }

    static QByteArray expectedThumbnail(const QByteArray &planes)
    {
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        writeCasioThumbnail(planes, &b);
        return b.data();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    CameraEmulator *m_emulator = nullptr; // the one the prompt turns off and on
    int m_prompts = 0;
};

TEST_F(CasioProtocol, ACameraThatAnswersEnqOnlyAfterSeveralTriesIsReached)
{
    CameraConfig config;
    config.enqUnanswered = 3;
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    CCasioCamera c(1); // the camera's own waits: each unanswered ENQ is waited for 301 ms
    ASSERT_TRUE(c.openLine());
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(c.handshake());
    EXPECT_EQ(emulator->counters().enq, 4);
    std::printf("handshake after 3 unanswered ENQ: %lld ms\n", static_cast<long long>(t.elapsed()));
}

TEST_F(CasioProtocol, NoCameraGivesNoPicturesAfterAHundredAttempts)
{
    CameraConfig config;
    config.off = true;
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    CCasioCamera c(1);
    CasioTimings t;
    t.handshakeMs = 0; // nothing will answer: only the count of tries matters here
    t.commandMs = 0;
    c.setTimings(t);
    ASSERT_TRUE(c.openLine());
    EXPECT_EQ(c.pictureCount(), 0);
    // 100 attempts of 100 ENQ each, and never an "MP".
    EXPECT_EQ(emulator->counters().bytesIn, 100 * 100);
}

TEST_F(CasioProtocol, ProfilingTakesTheFastestSpeedThatWorksAndStoresIt)
{
    struct Case
    {
        QSet<int> failing;
        int stored;
        int prompts;
    };
    const Case cases[] = {{{}, 5, 0}, {{3}, 2, 1}, {{2}, 1, 1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.stored);
        useGrabberIdentity();
        m_prompts = 0;
        CameraConfig config = casioWithPictures(1);
        config.failingSpeeds = k.failing;
        auto emulator = startCamera(config);
        ASSERT_TRUE(emulator);
        m_emulator = emulator.get();
        auto c = camera();
        ASSERT_TRUE(c->open());
        EXPECT_EQ(c->speedIndex(), k.stored);
        EXPECT_EQ(storedSpeed(*c), k.stored);
        EXPECT_EQ(m_prompts, k.prompts);
        // The line works at the speed it settled on.
        EXPECT_EQ(emulator->speedIndex(), k.stored);
        const QString path = m_dir.filePath(QStringLiteral("thumb.bmp"));
        EXPECT_TRUE(c->savePicture(1, false, 0, path));
        EXPECT_EQ(fileBytes(path), expectedThumbnail(config.thumbnails[0]));
        m_emulator = nullptr;
    }
}

TEST_F(CasioProtocol, AStoredSpeedThatNoLongerWorksPromptsOnceAndProfilesFrom9600)
{
    CameraConfig config = casioWithPictures(1);
    config.failingSpeeds = {5};
    config.speedFailures = 1; // once, then the camera copes again
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    m_emulator = emulator.get();
    auto c = camera();
    Settings::setValue(c->name(), QStringLiteral("ComSpeed"), 5);
    ASSERT_TRUE(c->open());
    EXPECT_EQ(m_prompts, 1);
    // The failed change to 5, then 1, 2, 3, 4, 5 again from 9600.
    EXPECT_EQ(emulator->counters().speedChanges, 6);
    EXPECT_EQ(c->speedIndex(), 5);
    EXPECT_EQ(storedSpeed(*c), 5);
}

TEST_F(CasioProtocol, CloseLeavesTheCameraAt9600SoTheNextOpenUsesTheStoredSpeedAtOnce)
{
    CameraConfig config = casioWithPictures(1);
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    m_emulator = emulator.get();
    auto c = camera();
    ASSERT_TRUE(c->open());
    ASSERT_EQ(emulator->speedIndex(), 5);
    // Opened again while open (a second client): the line stays at the camera's speed.
    const int profiled = emulator->counters().speedChanges;
    EXPECT_TRUE(c->open());
    EXPECT_EQ(emulator->counters().speedChanges, profiled);
    EXPECT_EQ(c->pictureCount(), 1);
    EXPECT_TRUE(c->close());
    EXPECT_EQ(emulator->speedIndex(), 1);
    EXPECT_FALSE(c->channel().isOpen());

    const int changes = emulator->counters().speedChanges;
    auto again = camera();
    ASSERT_TRUE(again->open());
    EXPECT_EQ(emulator->counters().speedChanges, changes + 1); // straight to the stored 5
    EXPECT_EQ(m_prompts, 0);
}

TEST_F(CasioProtocol, ACameraSlowToAnswerWithinTheTimeOutsIsServed)
{
    CameraConfig config = casioWithPictures(1);
    config.replyDelayMs = 15; // before every answer and every block
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    auto c = camera();
    ASSERT_TRUE(c->open());
    EXPECT_EQ(c->pictureCount(), 1);
    const QString path = m_dir.filePath(QStringLiteral("slow.bmp"));
    ASSERT_TRUE(c->savePicture(1, false, 0, path)) << qPrintable(c->lastError());
    EXPECT_EQ(fileBytes(path), expectedThumbnail(config.thumbnails[0]));
    EXPECT_EQ(emulator->counters().naks, 0);
}

TEST_F(CasioProtocol, AWrongCheckByteIsRefusedAndTheResentBlockTakenWithoutUsingARetry)
{
    CameraConfig config = casioWithPictures(1);
    config.blockSize = 16; // 176 blocks
    for (int i = 0; i < 176; ++i)
        config.corruptBlocks << i; // more refusals than the 100 retries
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    auto c = camera();
    ASSERT_TRUE(c->open());
    const QString path = m_dir.filePath(QStringLiteral("thumb.bmp"));
    ASSERT_TRUE(c->savePicture(1, false, 0, path)) << qPrintable(c->lastError());
    EXPECT_EQ(c->lastStream().naks, 176);
    EXPECT_EQ(c->lastStream().data.left(kCasioThumbStreamSize), config.thumbnails[0]);
    EXPECT_EQ(fileBytes(path), expectedThumbnail(config.thumbnails[0]));
}

TEST_F(CasioProtocol, ABlockRepeatedAfterALostAcknowledgementIsAcknowledgedButNotAppended)
{
    CameraConfig config = casioWithPictures(1);
    config.blockSize = 256;
    config.lostAcks = {2, 5};
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    auto c = camera();
    ASSERT_TRUE(c->open());
    const QString path = m_dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(c->savePicture(1, true, 0, path)) << qPrintable(c->lastError());
    EXPECT_EQ(c->lastStream().repeatsDropped, 2);
    EXPECT_EQ(c->lastStream().data, config.pictures[0]);
}

TEST_F(CasioProtocol, EqualBlocksOfAFlatPictureAllArrive)
{
    // A flat thumbnail: every 16-byte block equals the one before it. Only a block sent again
    // after a lost acknowledgement is a repeat.
    const QByteArray flat = casioThumbnailPlanes(90, 0, 0);
    struct Case
    {
        QSet<int> lost;
        int dropped;
    };
    for (const Case &k : {Case{{}, 0}, Case{{7}, 1}}) {
        SCOPED_TRACE(k.dropped);
        useGrabberIdentity();
        CameraConfig config;
        config.thumbnails = {flat};
        config.blockSize = 16;
        config.lostAcks = k.lost;
        auto emulator = startCamera(config);
        ASSERT_TRUE(emulator);
        auto c = camera();
        ASSERT_TRUE(c->open());
        const QString path = m_dir.filePath(QStringLiteral("flat.bmp"));
        ASSERT_TRUE(c->savePicture(1, false, 0, path)) << qPrintable(c->lastError());
        EXPECT_EQ(c->lastStream().data.size(), flat.size());
        EXPECT_EQ(c->lastStream().repeatsDropped, k.dropped);
        EXPECT_EQ(QFileInfo(path).size(), kCasioThumbFileSize);
    }
}

TEST_F(CasioProtocol, BrokenBlocksStepTheSpeedDownUntilTheyArriveWhole)
{
    CameraConfig config = casioWithPictures(1);
    config.blocksBreakAbove = 3; // the cable carries no long block above 38400
    auto emulator = startCamera(config);
    ASSERT_TRUE(emulator);
    auto c = camera();
    ASSERT_TRUE(c->open());
    ASSERT_EQ(c->speedIndex(), 5);
    const QString path = m_dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(c->savePicture(1, true, 0, path)) << qPrintable(c->lastError());
    EXPECT_EQ(c->speedIndex(), 3);
    EXPECT_EQ(emulator->speedIndex(), 3);
    EXPECT_EQ(c->lastStream().data, config.pictures[0]);
    EXPECT_EQ(emulator->counters().transfers, 3); // at 5, at 4, then whole at 3
}

TEST_F(CasioProtocol, AMisbehavingCameraFailsTheDownloadAndTheLineIsClosed)
{
    struct Case
    {
        const char *name;
        StreamFault fault;
        CasioStreamEnd end;
    };
    const Case cases[] = {
        {"garbage", StreamFault::Garbage, CasioStreamEnd::GaveUp},
        {"stops mid-block", StreamFault::StopMidBlock, CasioStreamEnd::Broken},
        {"floods", StreamFault::Flood, CasioStreamEnd::Overflow},
        {"disconnects", StreamFault::Disconnect, CasioStreamEnd::PortFailed},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        useGrabberIdentity();
        CameraConfig config = casioWithPictures(1);
        config.fault = k.fault;
        config.faultBlock = 2;
        auto emulator = startCamera(config);
        ASSERT_TRUE(emulator);
        auto c = camera();
        CasioTimings t = fastTimings();
        t.commandMs = 20;
        c->setTimings(t);
        ASSERT_TRUE(c->open());
        const QString path = m_dir.filePath(QStringLiteral("fault.bmp"));
        EXPECT_FALSE(c->savePicture(1, false, 0, path));
        EXPECT_EQ(c->lastStream().end, k.end);
        EXPECT_FALSE(c->isOpen());
        EXPECT_FALSE(c->channel().isOpen());
        EXPECT_FALSE(c->lastError().isEmpty());
        // A closed camera downloads nothing until it is opened again.
        EXPECT_FALSE(c->savePicture(1, false, 0, path));
    }
}

} // namespace
