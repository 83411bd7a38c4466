// Files that change or misbehave while the engine reads them: a picture file cut short during
// its decode, and PostScript that loops, asks for a huge page or outlives its caller.
#include "imaging/engine.h"

#include "engine_testutil.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <iostream>

#include <unistd.h>

using namespace lumora;

namespace {

QString child()
{
    return test::binDir() + QStringLiteral("/engine_test_child");
}

// The processes whose parent is pid, from /proc (zombies left out: they have ended).
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 candidate = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold blanks, so read after its ")".
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[0] != "Z" && rest[1].toLongLong() == pid)
            out << candidate;
    }
    return out;
}

bool isRunning(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// A 24-bit picture of noise, so that no coder can make it small.
EngineBitmap noise(int width, int height)
{
    EngineBitmap b;
    if (b.initialize(width, height, 24) != EngineSuccess)
        return b;
    QRandomGenerator random(7);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<quint32 *>(b.scanLine(y));
        random.fillRange(row, width * 3 / 4);
    }
    return b;
}

QByteArray eps(const QByteArray &boundingBox, const QByteArray &body)
{
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: " + boundingBox + "\n%%EndComments\n" + body +
           "\n%%EOF\n";
}

} // namespace

TEST(EngineFileSafety, AFileCutShortWhileItIsDecodedGivesTheReadErrorNeverASignal)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const EngineBitmap picture = noise(3000, 2000);
    ASSERT_TRUE(picture.isAllocated());
    const struct
    {
        const char *name;
        int format;
        int quality;
    } formats[] = {{"tif", FormatTif, 0}, {"jpg", FormatJpeg, 2}, {"png", FormatPng, 0}};
    constexpr int kRunsPerFormat = 10;
    int runs = 0, withoutSignal = 0, readErrors = 0;
    for (const auto &f : formats) {
        const QString master = dir.filePath(QStringLiteral("master.") + f.name);
        ASSERT_EQ(engine::saveFile(picture, master, f.format, 24, f.quality), EngineSuccess);
        for (int i = 0; i < kRunsPerFormat; ++i) {
            // Cut at different moments of the decode: before it reads, while it reads, after.
            const QString path = dir.filePath(QStringLiteral("run%1.%2").arg(i).arg(f.name));
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(master, path));
            QProcess p;
            p.start(child(), {QStringLiteral("shrink"), path, QString::number(1000 + 1500 * i)});
            ASSERT_TRUE(p.waitForFinished(120'000)) << f.name;
            ++runs;
            const bool signalled = p.exitStatus() != QProcess::NormalExit;
            if (!signalled)
                ++withoutSignal;
            EXPECT_FALSE(signalled) << f.name << " run " << i << ": ended by a signal";
            if (signalled)
                continue;
            EXPECT_EQ(p.exitCode(), 0);
            // Read before the cut (the picture) or after it (the read error): nothing else.
            const int rc = p.readAllStandardOutput().trimmed().toInt();
            readErrors += rc == EngineErrorFileRead;
            EXPECT_TRUE(rc == EngineSuccess || rc == EngineErrorFileRead)
                << f.name << " run " << i << ": " << rc;
        }
    }
    std::cout << "runs without a signal: " << withoutSignal << " of " << runs << " (" << readErrors
              << " ended with the read error)" << std::endl;
    RecordProperty("runs_without_signal", withoutSignal);
    RecordProperty("runs", runs);
}

TEST(EngineFileSafety, FileInformationOfLargeFilesMatchesTheWholeFile)
{
    // JPEG and PNG answer from their first bytes; the answer is the whole file's all the same.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const EngineBitmap picture = noise(700, 500);
    for (int format : {FormatJpeg, FormatPng, FormatTif, FormatBmp}) {
        const QString path = dir.filePath(QStringLiteral("large%1").arg(format));
        ASSERT_EQ(engine::saveFile(picture, path, format, 24, 2), EngineSuccess);
        const QByteArray bytes = test::readAll(path);
        ASSERT_GT(bytes.size(), 256 * 1024) << format;
        FileInfo fromPath, fromBytes;
        ASSERT_EQ(engine::fileInfo(path, &fromPath), EngineSuccess) << format;
        ASSERT_EQ(engine::fileInfo(bytes, &fromBytes), EngineSuccess) << format;
        EXPECT_EQ(fromPath.sizeOnDisk, bytes.size()) << format;
        EXPECT_EQ(QSize(fromPath.width, fromPath.height), QSize(700, 500)) << format;
        EXPECT_EQ(fromPath.format, fromBytes.format) << format;
        EXPECT_EQ(fromPath.bitsPerPixel, fromBytes.bitsPerPixel) << format;
        EXPECT_EQ(fromPath.compression, fromBytes.compression) << format;
        // Cut short, the picture gives the read error.
        QFile::resize(path, 200 * 1024);
        EngineBitmap b;
        EXPECT_EQ(engine::loadFile(path, &b), EngineErrorFileRead) << format;
    }
}

class EnginePostScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        engine::setPostScriptTimeLimit(kLimitMs);
    }
    void TearDown() override { engine::setPostScriptTimeLimit(0); }

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(test::writeAll(path, bytes));
        return path;
    }

    static constexpr int kLimitMs = 3000;
    QTemporaryDir m_dir;
};

TEST_F(EnginePostScript, ProgramsThatMisbehaveEndWithinTheLimitAndLeaveNoProcess)
{
    if (!test::haveTool(QStringLiteral("gs")))
        GTEST_SKIP() << "Ghostscript is not installed";
    // A filled 60 × 40 rectangle at the bounding box's lower left corner.
    auto square = [](const char *corner) {
        return QByteArray(corner) +
               " moveto 60 0 rlineto 0 40 rlineto -60 0 rlineto closepath fill showpage";
    };
    const struct
    {
        const char *name;
        QByteArray bytes;
        int infoResult;
        int loadResult;
        QSize size; // of the loaded picture
    } cases[] = {
        {"loops for ever", eps("0 0 100 50", "{ } loop"), EngineSuccess, EngineErrorFileRead, {}},
        {"loops after its page", eps("0 0 100 50", square("0 0") + " { } loop"), EngineSuccess,
         EngineSuccess, QSize(100, 50)},
        {"a huge bounding box",
         eps("0 0 2000000 2000000", "{ } loop"),
         EngineErrorTooLarge,
         EngineErrorTooLarge,
         {}},
        {"just above the pixel limits",
         eps("0 0 10001 10000", "{ } loop"),
         EngineErrorTooLarge,
         EngineErrorTooLarge,
         {}},
        {"asks for a huge page",
         eps("10 20 110 70", "<< /PageSize [4000000 4000000] >> "
                             "setpagedevice " +
                                 square("10 20")),
         EngineSuccess, EngineSuccess, QSize(100, 50)},
        {"prints on standard output",
         eps("0 0 100 50", "(P6 1 1 255 noise) print flush " + square("0 0")), EngineSuccess,
         EngineSuccess, QSize(100, 50)},
        {"fails", eps("0 0 100 50", "nosuchoperator"), EngineSuccess, EngineErrorFileRead, {}},
        {"no bounding box",
         "%!PS-Adobe-3.0 EPSF-3.0\n{ } loop\n",
         EngineErrorFileRead,
         EngineErrorFileRead,
         {}},
    };
    for (const auto &c : cases) {
        const QString path = write(QStringLiteral("picture.eps"), c.bytes);
        FileInfo info;
        EXPECT_EQ(engine::fileInfo(path, &info), c.infoResult) << c.name;
        EngineBitmap b;
        EXPECT_EQ(engine::loadFile(path, &b), c.loadResult) << c.name;
        if (c.loadResult == EngineSuccess) {
            EXPECT_EQ(b.size(), c.size) << c.name;
            EXPECT_EQ(info.width, c.size.width()) << c.name;
            EXPECT_EQ(info.height, c.size.height()) << c.name;
            // The square is drawn where the bounding box puts it: black at the left.
            EXPECT_EQ(qGray(b.pixel(5, 25)), 0) << c.name;
            EXPECT_EQ(qGray(b.pixel(90, 25)), 255) << c.name;
        } else {
            EXPECT_FALSE(b.isAllocated()) << c.name;
        }
        EXPECT_TRUE(childrenOf(QCoreApplication::applicationPid()).isEmpty()) << c.name;
    }
}

TEST_F(EnginePostScript, TheRendererDiesWithTheProgramThatStartedIt)
{
    if (!test::haveTool(QStringLiteral("gs")))
        GTEST_SKIP() << "Ghostscript is not installed";
    const QString path = write(QStringLiteral("loop.eps"), eps("0 0 100 50", "{ } loop"));
    QProcess p;
    p.start(child(), {QStringLiteral("load"), path, QStringLiteral("600000")});
    ASSERT_TRUE(p.waitForStarted());
    QList<qint64> renderers;
    for (QDeadlineTimer wait(60'000); renderers.isEmpty() && !wait.hasExpired();) {
        QThread::msleep(20);
        renderers = childrenOf(p.processId());
    }
    ASSERT_EQ(renderers.size(), 1) << "the renderer never started";
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished());
    bool gone = false;
    for (QDeadlineTimer wait(60'000); !gone && !wait.hasExpired();) {
        gone = !isRunning(renderers.first());
        if (!gone)
            QThread::msleep(20);
    }
    EXPECT_TRUE(gone) << "the renderer outlived the program";
    if (!gone)
        ::kill(pid_t(renderers.first()), SIGKILL);
}
