// add-files on every core, run as a real process on real photographs: the album holds the
// pictures in the order the files were given, bad files are named and skipped, and a process
// killed in the middle leaves only whole pictures.
#include "dbrows.h"
#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace lumora;

namespace {

const char kPhotograph[] = "/usr/share/backgrounds/mate/nature/Storm.jpg";

class ParallelImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("Mnemo.mdb");
        ASSERT_EQ(run({"create", m_db}), 0);
        QByteArray out;
        ASSERT_EQ(run({"add-album", m_db, "Imported"}, &out), 0);
        m_album = QString::fromUtf8(out).trimmed();
    }

    static QString tool() { return test::binDir() + "/lumora-db"; }

    int run(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
    {
        return test::runProgram(tool(), args, out, err);
    }

    // `count` photographs named so that neither their names nor the folder list them in the
    // order returned (the order they are given in).
    QStringList photographs(int count, const QString &kind = QStringLiteral("jpg"))
    {
        const QString folder = m_dir.filePath(QStringLiteral("photos-%1").arg(kind));
        EXPECT_TRUE(QDir().mkpath(folder));
        QImage small;
        if (kind != QLatin1String("jpg"))
            small = QImage(QString::fromLatin1(kPhotograph)).scaledToWidth(480);
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString path =
                QStringLiteral("%1/%2-%3.%4").arg(folder).arg((i * 7) % count).arg(i).arg(kind);
            if (kind == QLatin1String("jpg"))
                EXPECT_TRUE(QFile::copy(QString::fromLatin1(kPhotograph), path));
            else
                EXPECT_TRUE(small.save(path));
            files << path;
        }
        return files;
    }

    QStringList storedSources() const
    {
        return test::rowsOf(m_db,
                            "SELECT p.SOURCE FROM VT_ALBUMPICS l JOIN VT_PICINFO p ON "
                            "p.PICID = l.PICID WHERE l.ALBUMID = ? ORDER BY l.ORDERINDEX",
                            {m_album});
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_album;
};

TEST_F(ParallelImport, TheAlbumHoldsTheFilesInTheOrderGivenAndBadOnesAreNamed)
{
    QStringList files = photographs(24);
    files += photographs(8, QStringLiteral("png"));
    std::reverse(files.begin(), files.end());
    const QString cut = m_dir.filePath("cut.jpg");
    const QString text = m_dir.filePath("notes.png");
    QFile whole(QString::fromLatin1(kPhotograph));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cutFile(cut), textFile(text);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    cutFile.write(whole.read(whole.size() / 2));
    cutFile.close();
    ASSERT_TRUE(textFile.open(QIODevice::WriteOnly));
    textFile.write("not a picture");
    textFile.close();
    QStringList given = files;
    given.insert(3, cut);
    given.insert(10, text);

    for (const QStringList &flags : {QStringList{}, QStringList{"--copy", "--thumbnails"}}) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        QByteArray added;
        ASSERT_EQ(run({"add-album", m_db, QStringLiteral("Run %1").arg(flags.size())}, &added), 0);
        m_album = QString::fromUtf8(added).trimmed();
        QByteArray out, err;
        EXPECT_EQ(run(QStringList{"add-files", m_db, m_album} + flags + given, &out, &err), 0)
            << err.toStdString();
        EXPECT_EQ(out, QByteArray::number(files.size()) + "\n");
        EXPECT_EQ(storedSources(), files);
        const QString errors = QString::fromUtf8(err);
        EXPECT_TRUE(errors.contains(cut + ": skipped")) << errors.toStdString();
        EXPECT_TRUE(errors.contains(text + ": skipped: not a picture file"))
            << errors.toStdString();
        EXPECT_TRUE(errors.contains("2 of 34 files skipped")) << errors.toStdString();
    }
}

TEST_F(ParallelImport, KilledInTheMiddleItLeavesOnlyWholePictures)
{
    const QStringList files = photographs(160);
    QProcess import;
    import.setProgram(tool());
    import.setArguments(QStringList{"add-files", m_db, m_album, "--copy", "--thumbnails"} + files);
    import.start();
    ASSERT_TRUE(import.waitForStarted());

    // Killed once a few pictures are in, while the workers hold more and the writer is at
    // work on the next.
    QElapsedTimer waited;
    waited.start();
    int stored = 0;
    while (import.state() == QProcess::Running && waited.elapsed() < 120000) {
        stored = test::queryCount(m_db, "SELECT COUNT(*) FROM VT_ALBUMPICS WHERE ALBUMID = ?",
                                  {m_album});
        if (stored >= 8)
            break;
        QThread::msleep(2);
    }
    ASSERT_EQ(import.state(), QProcess::Running)
        << "the import ended before it could be killed (" << stored << " pictures)";
    ASSERT_EQ(::kill(pid_t(import.processId()), SIGKILL), 0);
    import.waitForFinished();
    EXPECT_EQ(import.exitStatus(), QProcess::CrashExit);

    QByteArray out, err;
    EXPECT_EQ(run({"check", m_db}, &out, &err), 0) << out.toStdString() << err.toStdString();
    EXPECT_EQ(out, "ok\n");
    // Every picture there is whole: record, link, image and thumbnail; and they are the first
    // files given, in their order.
    const QStringList sources = storedSources();
    ASSERT_GE(sources.size(), 8);
    ASSERT_LT(sources.size(), files.size());
    EXPECT_EQ(sources, files.mid(0, sources.size()));
    EXPECT_EQ(test::queryCount(m_db, "SELECT COUNT(*) FROM VT_PICINFO"), sources.size());
    for (int image : {0, 2}) {
        EXPECT_EQ(test::queryCount(m_db,
                                   "SELECT COUNT(DISTINCT BLOB_PERSON_ID) FROM VT_BLOB WHERE "
                                   "BLOB_IMAGE_ID = ?",
                                   {QString::number(image)}),
                  sources.size())
            << "image " << image;
    }
    // What was left off is added by a second run, after the pictures already there.
    EXPECT_EQ(run(QStringList{"add-files", m_db, m_album, "--copy"} + files.mid(sources.size())),
              0);
    EXPECT_EQ(storedSources(), files);
}

} // namespace
