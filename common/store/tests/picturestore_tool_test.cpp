// lumora-db add-files and export, run as real processes on real files.
#include "store/picdata.h"
#include "store/vtpicset.h"

#include "blob_test_util.h"
#include "picdata_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include "imaging/engine.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

class LumoraDbFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_db = m_dir.filePath("Mnemo.mdb");
        m_files = m_dir.filePath("files");
        ASSERT_TRUE(QDir().mkpath(m_files + "/sub"));
        ASSERT_EQ(run({"create", m_db}).code, 0);
        m_album = run({"add-album", m_db, "Trip"}).out.trimmed();
        ASSERT_EQ(m_album.size(), 4);
    }

    Result run(const QStringList &args)
    {
        QByteArray out, err;
        const int code = runProgram(binDir() + "/lumora-db", args, &out, &err);
        return {code, QString::fromUtf8(out), QString::fromUtf8(err)};
    }

    // The album's pictures as "name<TAB>source type" lines, and their identifiers by name.
    QStringList pictures(const QString &album, std::map<QString, QString> *ids = nullptr)
    {
        const Result r = run({"pictures", m_db, album});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QStringList lines;
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            lines << f[3] + "\t" + f[2];
            if (ids)
                (*ids)[f[3]] = f[0];
        }
        lines.sort();
        return lines;
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_files;
    QString m_album;
};

TEST_F(LumoraDbFilesTest, AddFilesWalksFoldersAndNamedFiles)
{
    writeSampleFile(m_files, "photo.jpg");
    writeSampleFile(m_files, "bmp24.bmp");
    writeSampleFile(m_files + "/sub", "photo.png");
    writeFile(m_files + "/readme.txt", "not a picture");
    writeFile(m_files + "/sub/noextension", fileBytes(baselineJpeg()));

    Result r = run({"add-files", m_db, m_album, m_files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2\n");
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString(); // other files are passed over
    EXPECT_EQ(pictures(m_album), QStringList({"bmp24\t1", "photo\t1"}));

    const QString second = run({"add-album", m_db, "All"}).out.trimmed();
    r = run({"add-files", m_db, second, "--recursive", m_files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "3\n");
    EXPECT_EQ(pictures(second), QStringList({"bmp24\t1", "photo\t1", "photo\t1"}));

    // A file named on the command line is taken whatever its name; one that is no picture is
    // named and skipped.
    r = run({"add-files", m_db, second, m_files + "/readme.txt", m_files + "/missing.jpg",
             m_files + "/photo.jpg"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "1\n");
    EXPECT_TRUE(r.err.contains(m_files + "/readme.txt: skipped: not a picture file"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(m_files + "/missing.jpg: no such file or folder"));

    // Usage and failures.
    EXPECT_EQ(run({"add-files", m_db, second}).code, 2);
    EXPECT_EQ(run({"add-files", m_db, second, "--bogus", m_files}).code, 2);
    r = run({"add-files", m_db, "zzzz", m_files});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("has no album zzzz")) << r.err.toStdString();
    EXPECT_EQ(run({"add-files", m_dir.filePath("none.mdb"), second, m_files}).code, 1);
}

TEST_F(LumoraDbFilesTest, BadFilesAreSkippedByNameAndTheOthersAdded)
{
    writeSampleFile(m_files, "photo.jpg");
    writeSampleFile(m_files, "photo.png");
    for (const QString &name : badFileNames())
        writeBadFile(m_files, name);
    writeSampleFile(m_files, "bmp32.bmp");

    for (const QStringList &flags : {QStringList{"--copy"}, QStringList{"--copy", "--thumbnails"},
                                     QStringList{"--thumbnails"}}) {
        SCOPED_TRACE(flags.join(' ').toStdString());
        const QString album = run({"add-album", m_db, "Mixed " + flags.join(' ')}).out.trimmed();
        const Result r = run(QStringList{"add-files", m_db, album} + flags + QStringList{m_files});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, "2\n") << r.err.toStdString();
        EXPECT_EQ(pictures(album), QStringList({"photo\t1", "photo\t1"}));
        for (const char *name : {"empty.jpg", "cut.jpg", "cutprogressive.jpg", "badcrc.png",
                                 "huge.png", "bmp32.bmp"}) {
            EXPECT_TRUE(r.err.contains(m_files + "/" + name + ": skipped")) << name << "\n"
                                                                            << r.err.toStdString();
        }
        EXPECT_TRUE(r.err.contains("a 32-bit Windows bitmap"));
        EXPECT_FALSE(r.err.contains("folder.jpg")); // a folder, not entered without --recursive
        EXPECT_TRUE(r.err.contains("6 of 8 files skipped")) << r.err.toStdString();
    }
    const Result check = run({"check", m_db});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
}

TEST_F(LumoraDbFilesTest, ManyFilesShowProgress)
{
    writeSampleFile(m_files, "photo.png");
    for (int i = 0; i < 24; ++i)
        ASSERT_TRUE(
            QFile::copy(m_files + "/photo.png", m_files + QStringLiteral("/p%1.png").arg(i)));
    const Result r = run({"add-files", m_db, m_album, "--thumbnails", m_files});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "25\n");
    EXPECT_TRUE(r.err.endsWith("25 of 25 files, 25 pictures added\n")) << r.err.toStdString();
}

TEST_F(LumoraDbFilesTest, ExportWritesStoredImages)
{
    for (const char *name : {"photo.jpg", "photo.png", "bmp24.bmp", "mono.tif"})
        writeSampleFile(m_files, name);
    ASSERT_EQ(run({"add-files", m_db, m_album, "--copy", "--thumbnails", m_files}).code, 0);
    const QString referenced = run({"add-album", m_db, "Referenced"}).out.trimmed();
    ASSERT_EQ(run({"add-files", m_db, referenced, m_files + "/photo.jpg"}).code, 0);
    std::map<QString, QString> ids, refIds;
    pictures(m_album, &ids);
    pictures(referenced, &refIds);
    ASSERT_EQ(ids.size(), 3u); // photo.jpg and photo.png share a name
    const QString out = m_dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));

    // Bytes kept as they are come back as they were.
    struct Exact
    {
        QString picId;
        QString target;
        QByteArray expected;
    };
    const std::vector<Exact> exact = {
        {ids["bmp24"], "a.bmp", fileBytes(m_files + "/bmp24.bmp")},
        {ids["mono"], "b.tif", fileBytes(m_files + "/mono.tif")},
        {refIds["photo"], "c.jpg", fileBytes(m_files + "/photo.jpg")},
    };
    for (const Exact &e : exact) {
        SCOPED_TRACE(e.target.toStdString());
        const Result r = run({"export", m_db, e.picId, out + "/" + e.target});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(fileBytes(out + "/" + e.target), e.expected);
    }
    // "photo" is one of photo.jpg and photo.png: exported in its own format it is the file
    // itself, in the other it is decoded and written anew.
    {
        const QString jpg = out + "/photo.jpg", png = out + "/photo.png";
        ASSERT_EQ(run({"export", m_db, ids["photo"], jpg}).code, 0);
        ASSERT_EQ(run({"export", m_db, ids["photo"], png}).code, 0);
        const bool wasJpeg = fileBytes(jpg) == fileBytes(m_files + "/photo.jpg");
        const bool wasPng = fileBytes(png) == fileBytes(m_files + "/photo.png");
        EXPECT_NE(wasJpeg, wasPng);
        const QImage a(jpg), b(png);
        EXPECT_FALSE(a.isNull());
        EXPECT_EQ(a.size(), b.size());
    }

    // The thumbnail, decoded and written as a bitmap.
    Result r = run({"export", m_db, ids["bmp24"], "--image", "2", out + "/thumb.bmp"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(out + "/thumb.bmp").size(), QSize(200, 133));

    r = run({"export", m_db, ids["bmp24"], "--image", "5", out + "/none.bmp"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no stored image 5")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out + "/none.bmp"));
    EXPECT_EQ(run({"export", m_db, "zzzzz", out + "/z.jpg"}).code, 1);
    EXPECT_EQ(run({"export", m_db, ids["bmp24"], out + "/noextension"}).code, 2);
    EXPECT_EQ(run({"export", m_db, ids["bmp24"], "--image", "x", out + "/x.jpg"}).code, 2);
}

} // namespace
