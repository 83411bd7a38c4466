// The command-line tool exporting a picture that refers to a file another program cuts short
// while the tool decodes it: a real process, a real file, truncated from here meanwhile.
#include "imaging/engine.h"

#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <iostream>

#include <unistd.h>

using namespace lumora;

namespace {

// Whether the process holds the file open (its descriptors in /proc).
bool hasOpen(qint64 pid, const QString &path)
{
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString &fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == path)
            return true;
    }
    return false;
}

} // namespace

TEST(LumoraDbShrink, ExportingAFileCutShortEndsWithTheReadErrorNamingTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = test::binDir() + QStringLiteral("/lumora-db");
    const QString db = dir.filePath(QStringLiteral("Mnemo.mdb"));
    const QString photo = dir.filePath(QStringLiteral("photo.png"));
    const QString master = dir.filePath(QStringLiteral("master.png"));

    // Noise: a large file that takes the decoder a while, read from start to end.
    EngineBitmap picture;
    ASSERT_EQ(picture.initialize(3000, 2000, 24), EngineSuccess);
    QRandomGenerator random(11);
    for (int y = 0; y < picture.height(); ++y)
        random.fillRange(reinterpret_cast<quint32 *>(picture.scanLine(y)), picture.width() * 3 / 4);
    ASSERT_EQ(engine::saveFile(picture, master, FormatPng, 24), EngineSuccess);
    ASSERT_TRUE(QFile::copy(master, photo));

    QByteArray out, err;
    ASSERT_EQ(test::runProgram(tool, {QStringLiteral("create"), db}, &out, &err), 0) << err.data();
    ASSERT_EQ(test::runProgram(tool, {QStringLiteral("add-album"), db, QStringLiteral("Trip")},
                               &out, &err),
              0)
        << err.data();
    const QString album = QString::fromUtf8(out).trimmed();
    ASSERT_EQ(test::runProgram(tool, {QStringLiteral("add-files"), db, album, photo}, &out, &err),
              0)
        << err.data();
    ASSERT_EQ(test::runProgram(tool, {QStringLiteral("pictures"), db, album}, &out, &err), 0);
    const QString picture9 = QString::fromUtf8(out).section(QLatin1Char('\t'), 0, 0);
    ASSERT_FALSE(picture9.isEmpty());

    constexpr int kRuns = 15;
    int withoutSignal = 0, readErrors = 0;
    for (int i = 0; i < kRuns; ++i) {
        QFile::remove(photo);
        ASSERT_TRUE(QFile::copy(master, photo));
        const QString target = dir.filePath(QStringLiteral("out%1.bmp").arg(i));
        QProcess p;
        p.start(tool, {QStringLiteral("export"), db, picture9, target});
        ASSERT_TRUE(p.waitForStarted());
        // Every other run cuts the file before the tool reaches it; the others once the tool
        // has it open, a little later each time: as it reads, while it decodes, after.
        if (i % 2 == 1) {
            while (!hasOpen(p.processId(), photo) && !p.waitForFinished(0))
                QThread::usleep(100);
            QThread::usleep(300 * i);
        }
        ASSERT_EQ(::truncate(QFile::encodeName(photo).constData(), QFile(master).size() / 2), 0);
        ASSERT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(120'000));
        const QString errors = QString::fromUtf8(p.readAllStandardError());
        const bool signalled = p.exitStatus() != QProcess::NormalExit;
        EXPECT_FALSE(signalled) << "run " << i << ": ended by a signal";
        if (signalled)
            continue;
        ++withoutSignal;
        if (p.exitCode() == 0)
            continue; // read before the cut: the whole picture was exported
        ++readErrors;
        EXPECT_EQ(p.exitCode(), 1) << errors.toStdString();
        EXPECT_TRUE(errors.contains(photo)) << "run " << i << ": " << errors.toStdString();
    }
    std::cout << "lumora-db export runs without a signal: " << withoutSignal << " of " << kRuns
              << " (" << readErrors << " ended with the read error)" << std::endl;
}
