// The picture commands on a real window over a real album: turning pictures (stored ones and
// the files of references), export to files with its names and failures, Save to File, Send
// Mail and the wallpaper with stand-in programs on the PATH, Properties and from File.
#include "album/exportpictures.h"
#include "album/picitem.h"
#include "album/picturecommands.h"
#include "album/picturepropertiesdialog.h"
#include "albumtest.h"
#include "imaging/formats.h"
#include "platform/mail.h"
#include "platform/wallpaper.h"
#include "store/picdata.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "view_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray jpegBytes(const QImage &image, int quality = 90)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// A picture whose every corner differs, so that any turn or mirror shows.
QImage cornered(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / width, y * 255 / height, 90));
    image.setPixelColor(0, 0, Qt::red);
    return image;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage decoded(const QByteArray &bytes)
{
    return QImage::fromData(bytes).convertToFormat(QImage::Format_RGB888);
}

// The mean difference of two pictures of one size, per channel (a large value for other sizes).
double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (x.width() * x.height() * 3.0);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

void writeScript(const QString &path, const QString &body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\n" + body).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList lines(const QString &path)
{
    return QString::fromUtf8(fileBytes(path)).split('\n', Qt::SkipEmptyParts);
}

class EnvGuard
{
public:
    EnvGuard(const char *name, const QByteArray &value) : m_name(name), m_old(qgetenv(name))
    {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    QByteArray m_old;
    bool m_had = false;
};

class PictureCommandsTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_albumId = addAlbum(m_dbPath, QStringLiteral("a/b:c"));
        m_doc = openDocument(m_albumId);
        m_frame = openWindow(m_doc, ButtonMediumView);
        PictureCommands::install(m_frame);
        m_view = viewOf(m_frame);
        m_files = m_dir.filePath("files");
        QDir().mkpath(m_files);
    }
    void TearDown() override
    {
        PictureCommands::setSaveDialogRunner({});
        PictureCommands::setOpenDialogRunner({});
        PictureCommands::setPropertiesRunner({});
        PictureCommands::setExportBase({});
        ViewFixture::TearDown();
    }

    CPicItem *add(const QString &name, CPicData &picture, bool thumbnail = false,
                  const QString &notes = {})
    {
        PictureRecord record;
        record.name = name;
        record.description = notes;
        record.source = QStringLiteral("test");
        record.sourceType = 1;
        CPicItem *item = nullptr;
        EXPECT_EQ(m_doc->addNewPicture(picture, record, thumbnail, nullptr, &item), DocResult::Done);
        return item;
    }
    CPicItem *addJpeg(const QString &name, const QByteArray &bytes, bool thumbnail = false,
                      const QString &notes = {})
    {
        CPicData picture;
        EXPECT_TRUE(picture.setFileBytes(bytes));
        return add(name, picture, thumbnail, notes);
    }
    CPicItem *addReference(const QString &name, const QString &path, bool thumbnail = false)
    {
        CPicData picture;
        EXPECT_TRUE(picture.referToFile(path));
        return add(name, picture, thumbnail);
    }
    CPicItem *addBitmap(const QString &name, const QImage &image)
    {
        CPicData picture;
        EngineBitmap bitmap;
        EXPECT_EQ(bitmap.setImage(image, 24), EngineSuccess);
        picture.setBitmap(std::move(bitmap));
        return add(name, picture);
    }
    CPicData stored(CPicItem *item, int image = CVTPicSet::ImagePicture)
    {
        CPicData picture;
        m_doc->vtPicSet()->read(item->picId(), image, picture);
        return picture;
    }
    QStringList texts()
    {
        QStringList out;
        for (const auto &box : m_messages->take())
            out << box.text;
        return out;
    }

    QString m_albumId;
    CAlbumDoc *m_doc = nullptr;
    CMainFrame *m_frame = nullptr;
    CAlbumBaseView *m_view = nullptr;
    QString m_files;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Export

TEST(FileNames, MakingReplacesOrDropsTheCharactersFilesCannotHave)
{
    struct Case
    {
        QString text;
        QChar replacement;
        QString name;
    };
    const Case cases[] = {
        {"a/b:c", '-', "a-b-c"},
        {"a/b:c", QChar(), "abc"},
        {"  lead and trail  ", QChar(), "lead and trail"},
        {"\"%*/:<>?\\|", '_', "__________"},
        {"\"%*/:<>?\\|", QChar(), ""},
        {"  ", '-', ""},
        {QString(300, 'x'), QChar(), QString(256, 'x')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(makeFileName(c.text, c.replacement), c.name) << c.text.toStdString();
}

TEST_F(PictureCommandsTest, ExportNamesFilesAndWritesStoredBytesAsTheyAre)
{
    const QByteArray sea = jpegBytes(cornered(64, 48));
    const QByteArray sea2 = jpegBytes(cornered(48, 64));
    const QString referenced = m_dir.filePath("files/reference.png");
    ASSERT_TRUE(cornered(30, 20).save(referenced));
    addJpeg("Sea", sea);
    addJpeg("Sea", sea2);
    addJpeg("", sea);
    addJpeg("", sea2);
    addJpeg("   ", sea);
    addJpeg("x/y?", sea);
    addReference("Linked", referenced);
    addBitmap("Plain", cornered(20, 10));
    const QString base = m_dir.filePath("Lumora");
    // A file of the second unnamed picture's name is there already.
    QDir().mkpath(base + "/a-b-c");
    ASSERT_TRUE(writeFile(base + "/a-b-c/Picture 2.jpg", "keep"));
    PictureCommands::setExportBase(base);

    const ExportOutcome outcome = PictureCommands::exportToFiles(m_frame);
    EXPECT_EQ(outcome.written, 8);
    EXPECT_EQ(outcome.failed, 0);
    const QDir folder(base + "/a-b-c");
    EXPECT_EQ(outcome.folder, folder.path());
    EXPECT_EQ(folder.entryList(QDir::Files, QDir::Name),
              (QStringList{"Linked.png", "Picture 1.jpg", "Picture 2.jpg", "Picture 3.jpg",
                           "Picture 4.jpg", "Plain.bmp", "Sea (2).jpg", "Sea.jpg", "xy.jpg"}));
    EXPECT_EQ(fileBytes(folder.filePath("Sea.jpg")), sea);
    EXPECT_EQ(fileBytes(folder.filePath("Sea (2).jpg")), sea2);
    EXPECT_EQ(fileBytes(folder.filePath("Picture 1.jpg")), sea);
    EXPECT_EQ(fileBytes(folder.filePath("Picture 2.jpg")), "keep");
    EXPECT_EQ(fileBytes(folder.filePath("Picture 3.jpg")), sea2);
    EXPECT_EQ(fileBytes(folder.filePath("Picture 4.jpg")), sea);
    EXPECT_EQ(fileBytes(folder.filePath("Linked.png")), fileBytes(referenced));
    EXPECT_EQ(QImage(folder.filePath("Plain.bmp")).convertToFormat(QImage::Format_RGB888),
              cornered(20, 10));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("8 picture files were written to the "
                                                   "directory\n%1")
                                        .arg(folder.path())}));

    // Again: every name is taken now, so each gets the next number.
    EXPECT_EQ(PictureCommands::exportToFiles(m_frame).written, 8);
    EXPECT_TRUE(folder.exists("Sea (3).jpg"));
    EXPECT_TRUE(folder.exists("Sea (4).jpg"));
    EXPECT_TRUE(folder.exists("Picture 7.jpg"));
    EXPECT_TRUE(folder.exists("Linked (2).png"));
}

TEST_F(PictureCommandsTest, ExportGoesOnPastPicturesItCannotWrite)
{
    const QString gone = m_dir.filePath("files/gone.png");
    ASSERT_TRUE(cornered(30, 20).save(gone));
    addJpeg("First", jpegBytes(cornered(16, 16)));
    addReference("Gone", gone);
    addJpeg("Last", jpegBytes(cornered(16, 16)));
    ASSERT_TRUE(QFile::remove(gone));
    const QString base = m_dir.filePath("Lumora");
    PictureCommands::setExportBase(base);
    const ExportOutcome outcome = PictureCommands::exportToFiles(m_frame);
    EXPECT_EQ(outcome.written, 2);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(QDir(base + "/a-b-c").entryList(QDir::Files), (QStringList{"First.jpg", "Last.jpg"}));
    // The box shows the newest message first (the view's own message about the picture it could
    // not show may follow).
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("2 picture files were written to the "
                                                   "directory\n%1\n\n1 pictures could not be "
                                                   "written out.")
                                        .arg(base + "/a-b-c")))
        << shown[0].toStdString();
}

TEST_F(PictureCommandsTest, AFolderThatCannotBeMadeEndsTheExport)
{
    addJpeg("First", jpegBytes(cornered(16, 16)));
    // The base is a file: no folder can be made in it.
    const QString base = m_dir.filePath("Lumora");
    ASSERT_TRUE(writeFile(base, "a file"));
    PictureCommands::setExportBase(base);
    const ExportOutcome outcome = PictureCommands::exportToFiles(m_frame);
    EXPECT_TRUE(outcome.folderFailed);
    EXPECT_EQ(outcome.written, 0);
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Error writing image file %1\n\nFailed to "
                                                   "create the directory for the picture files.")
                                        .arg(base + "/a-b-c")}));
}

// The export run by a child on a small file system of its own that fills up (see
// FullDiskLeavesNoPartialFile). It reports what it wrote and whether a file was left short.
TEST(ExportChild, OnTheScratchFileSystem)
{
    const QString db = qEnvironmentVariable("LUMORA_EXPORT_DB");
    if (db.isEmpty())
        GTEST_SKIP() << "run by FullDiskLeavesNoPartialFile";
    useAlbumStrings();
    MessageCapture messages;
    CAlbumDoc doc;
    ASSERT_EQ(doc.openAlbum(db, qEnvironmentVariable("LUMORA_EXPORT_ALBUM")), DocResult::Done);
    const QString base = qEnvironmentVariable("LUMORA_EXPORT_BASE");
    const ExportOutcome outcome = exportPictures(doc, nullptr, base);
    std::printf("written %d failed %d\n", outcome.written, outcome.failed);
    // Every file left is a whole picture: the bytes of one that is stored.
    QSet<QByteArray> storedBytes;
    for (CPicItem *item : doc.items()) {
        CPicData picture;
        doc.readStoredPicture(item->picId(), picture);
        storedBytes.insert(picture.memory());
    }
    const QDir folder(outcome.folder);
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (!storedBytes.contains(fileBytes(folder.filePath(name))))
            std::printf("partial %s\n", qPrintable(name));
    }
    for (const auto &box : messages.take())
        std::printf("message %s\n", qPrintable(QString(box.text).replace('\n', ' ')));
}

TEST_F(PictureCommandsTest, FullDiskLeavesNoPartialFile)
{
    // Pictures of about 100 KB each on a file system with room for two or three of them.
    for (int i = 0; i < 6; ++i) {
        QImage noise(300, 300, QImage::Format_RGB888);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y,
                               qRgb((x * 7 + y * 13 + i * 31) * 2654435761u % 256,
                                    (x * y + i) % 256, (x ^ y) % 256));
        addJpeg(QStringLiteral("Noise %1").arg(i), jpegBytes(noise, 100));
    }
    const QString mount = m_dir.filePath("scratch");
    QDir().mkpath(mount);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMORA_EXPORT_DB", m_dbPath);
    env.insert("LUMORA_EXPORT_ALBUM", m_albumId);
    env.insert("LUMORA_EXPORT_BASE", mount + "/Lumora");
    child.setProcessEnvironment(env);
    child.start(binDir() + "/lumoradb_scratch_mount",
                {mount, "1024", "260", "rw", "-", binDir() + "/album_picturecommands_test",
                 "--gtest_filter=ExportChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    if (child.exitCode() == 77)
        GTEST_SKIP() << "no mount namespace here: " << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    const QRegularExpressionMatch counts =
        QRegularExpression("written (\\d+) failed (\\d+)").match(out);
    ASSERT_TRUE(counts.hasMatch()) << out.toStdString();
    EXPECT_GE(counts.captured(1).toInt(), 1) << out.toStdString();
    EXPECT_GE(counts.captured(2).toInt(), 1) << out.toStdString();
    EXPECT_EQ(counts.captured(1).toInt() + counts.captured(2).toInt(), 6);
    EXPECT_FALSE(out.contains("partial")) << out.toStdString();
    EXPECT_TRUE(out.contains("pictures could not be written out")) << out.toStdString();
    EXPECT_TRUE(out.contains("Error writing image file")) << out.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Rotation

TEST_F(PictureCommandsTest, TurningAReferencedJpegRewritesItAndFourTurnsGiveItsPixelsBack)
{
    const QString path = m_dir.filePath("files/turn.jpg");
    ASSERT_TRUE(writeFile(path, jpegBytes(cornered(64, 32))));
    const QImage original = decoded(fileBytes(path));
    CPicItem *item = addReference("Turn", path);
    m_view->selectItem(item);
    HintLog hints(m_doc);
    ASSERT_TRUE(PictureCommands::rotate(m_view, 90));
    const QImage once = decoded(fileBytes(path));
    EXPECT_EQ(once.size(), QSize(32, 64));
    // Clockwise (the blocks are turned, so only the decoder's rounding differs).
    EXPECT_LT(meanDifference(once, original.transformed(QTransform().rotate(90))), 1.0);
    EXPECT_EQ(hints.numbers(), std::vector<UpdateHint>{UpdateHint::Changed});
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PictureCommands::rotate(m_view, 90));
    EXPECT_EQ(decoded(fileBytes(path)), original);
    ASSERT_TRUE(PictureCommands::rotate(m_view, -90));
    ASSERT_TRUE(PictureCommands::rotate(m_view, 90));
    EXPECT_EQ(decoded(fileBytes(path)), original);
    EXPECT_EQ(stored(item).kind(), PicKindFile);
}

TEST_F(PictureCommandsTest, TurningFilesOfOtherShapesAndFormatsDecodesThem)
{
    struct Case
    {
        const char *file;
        QSize size; // a JPEG of a size that is no whole number of its blocks
    };
    for (const Case &c : {Case{"odd.jpg", QSize(37, 21)}, Case{"turn.png", QSize(37, 21)},
                          Case{"turn.bmp", QSize(8, 5)}}) {
        SCOPED_TRACE(c.file);
        const QString path = m_dir.filePath(QStringLiteral("files/") + c.file);
        ASSERT_TRUE(cornered(c.size.width(), c.size.height()).save(path));
        const QImage original = decoded(fileBytes(path));
        const int format = engine::fileFormat(path);
        CPicItem *item = addReference(c.file, path);
        m_view->selectItem(item);
        ASSERT_TRUE(PictureCommands::rotate(m_view, -90));
        const QImage turned = decoded(fileBytes(path));
        EXPECT_EQ(turned.size(), c.size.transposed());
        EXPECT_EQ(engine::fileFormat(path), format);
        if (QByteArray(c.file).endsWith(".jpg")) {
            // Decoded and encoded again: close, not exact.
            EXPECT_LT(meanDifference(turned, original.transformed(QTransform().rotate(-90))), 6);
        } else {
            EXPECT_EQ(turned, original.transformed(QTransform().rotate(-90)));
        }
    }
}

TEST_F(PictureCommandsTest, StoredPicturesAreStoredAgainInTheirKindAndOnlyKeptThumbnailsRemade)
{
    const QByteArray jpeg = jpegBytes(cornered(64, 48));
    CPicItem *withThumbnail = addJpeg("Jpeg", jpeg, true);
    CPicItem *bitmap = addBitmap("Bitmap", cornered(20, 10));
    ASSERT_TRUE(m_doc->vtPicSet()->hasImage(withThumbnail->picId(), CVTPicSet::ImageThumbnail));
    ASSERT_FALSE(m_doc->vtPicSet()->hasImage(bitmap->picId(), CVTPicSet::ImageThumbnail));

    m_view->selectItem(withThumbnail);
    ASSERT_TRUE(PictureCommands::rotate(m_view, 90));
    CPicData turned = stored(withThumbnail);
    EXPECT_EQ(turned.kind(), PicKindJpeg);
    EXPECT_LT(meanDifference(decoded(turned.memory()),
                             decoded(jpeg).transformed(QTransform().rotate(90))),
              1.0);
    CPicData thumbnail = stored(withThumbnail, CVTPicSet::ImageThumbnail);
    EXPECT_EQ(thumbnail.size(), QSize(48, 64));
    // The stored bytes are turned without decoding: four turns give the same pixels back.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(PictureCommands::rotate(m_view, 90));
    EXPECT_EQ(decoded(stored(withThumbnail).memory()), decoded(jpeg));

    m_view->selectItem(bitmap);
    ASSERT_TRUE(PictureCommands::rotate(m_view, -90));
    CPicData turnedBitmap = stored(bitmap);
    EXPECT_EQ(turnedBitmap.kind(), PicKindDib);
    ASSERT_TRUE(turnedBitmap.makeBitmap());
    EXPECT_EQ(turnedBitmap.bitmap().image().convertToFormat(QImage::Format_RGB888),
              cornered(20, 10).transformed(QTransform().rotate(-90)));
    EXPECT_FALSE(m_doc->vtPicSet()->hasImage(bitmap->picId(), CVTPicSet::ImageThumbnail));
}

// Turning a referenced file on read-only media, run by a child (see
// AFileThatCannotBeWrittenLosesOnlyItsThumbnail).
TEST(RotateChild, OnReadOnlyMedia)
{
    const QString db = qEnvironmentVariable("LUMORA_ROTATE_DB");
    if (db.isEmpty())
        GTEST_SKIP() << "run by AFileThatCannotBeWrittenLosesOnlyItsThumbnail";
    useAlbumStrings();
    MessageCapture messages;
    CAlbumDoc doc;
    ASSERT_EQ(doc.openAlbum(db, qEnvironmentVariable("LUMORA_ROTATE_ALBUM")), DocResult::Done);
    ASSERT_EQ(doc.count(), 1);
    CPicItem *item = doc.itemAt(0);
    CPicData before;
    ASSERT_TRUE(doc.readStoredPicture(item->picId(), before));
    const QByteArray bytes = fileBytes(before.filePath());
    std::printf("failed %d\n", int(doc.rotatePicture(item, 90) == DocResult::Failed));
    std::printf("unchanged %d\n", int(fileBytes(before.filePath()) == bytes));
    std::printf("thumbnail %d\n",
                int(doc.vtPicSet()->hasImage(item->picId(), CVTPicSet::ImageThumbnail)));
    for (const auto &box : messages.take())
        std::printf("message %s\n", qPrintable(QString(box.text).replace('\n', ' ')));
}

TEST_F(PictureCommandsTest, AFileThatCannotBeWrittenLosesOnlyItsThumbnail)
{
    // The file lies where the read-only file system will be; the child sees its copy there.
    const QString mount = m_dir.filePath("media");
    const QString source = m_dir.filePath("media-source");
    QDir().mkpath(mount);
    QDir().mkpath(source);
    const QByteArray bytes = jpegBytes(cornered(64, 32));
    ASSERT_TRUE(writeFile(mount + "/turn.jpg", bytes));
    ASSERT_TRUE(writeFile(source + "/turn.jpg", bytes));
    CPicItem *item = addReference("Turn", mount + "/turn.jpg", true);
    ASSERT_TRUE(m_doc->vtPicSet()->hasImage(item->picId(), CVTPicSet::ImageThumbnail));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LUMORA_ROTATE_DB", m_dbPath);
    env.insert("LUMORA_ROTATE_ALBUM", m_albumId);
    child.setProcessEnvironment(env);
    child.start(binDir() + "/lumoradb_scratch_mount",
                {mount, "1024", "-", "ro", source, binDir() + "/album_picturecommands_test",
                 "--gtest_filter=RotateChild.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    if (child.exitCode() == 77)
        GTEST_SKIP() << "no mount namespace here: " << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("failed 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("unchanged 1")) << out.toStdString();
    EXPECT_TRUE(out.contains("thumbnail 0")) << out.toStdString();
    EXPECT_TRUE(out.contains("message Error writing image file " + mount + "/turn.jpg"))
        << out.toStdString();
}

TEST_F(PictureCommandsTest, AGoneFileIsReportedAndChangesNothing)
{
    const QString path = m_dir.filePath("files/gone.png");
    ASSERT_TRUE(cornered(30, 20).save(path));
    CPicItem *item = addReference("Gone", path, true);
    ASSERT_TRUE(QFile::remove(path));
    m_view->selectItem(item);
    EXPECT_FALSE(PictureCommands::rotate(m_view, 90));
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Error reading image file %1").arg(path)}));
    EXPECT_TRUE(m_doc->vtPicSet()->hasImage(item->picId(), CVTPicSet::ImageThumbnail));
    EXPECT_FALSE(QFile::exists(path));
}

// ---------------------------------------------------------------------------------------------
// Save to File, Send Mail, wallpaper

TEST_F(PictureCommandsTest, SaveToFileStartsFromThePicturesOwnNameAndFormat)
{
    CPicItem *jpeg = addJpeg("Beach: day 1", jpegBytes(cornered(40, 30)));
    CPicItem *bitmap = addBitmap("Plain", cornered(20, 10));
    struct Offer
    {
        QString name;
        int format = 0, bits = 0, quality = 0;
    } offer;
    const QString target = m_dir.filePath("saved.png");
    PictureCommands::setSaveDialogRunner(
        [&](QWidget *, QString *path, int *format, int *bits, int *quality) {
            offer = {QFileInfo(*path).fileName(), *format, *bits, *quality};
            *path = target;
            *format = FormatPng;
            return true;
        });
    m_view->selectItem(jpeg);
    ASSERT_TRUE(PictureCommands::saveToFile(m_view));
    EXPECT_EQ(offer.name, "Beach day 1");
    EXPECT_EQ(offer.format, FormatJpeg420);
    EXPECT_EQ(offer.bits, 24);
    EXPECT_EQ(offer.quality, 15);
    EXPECT_EQ(QImage(target).size(), QSize(40, 30));

    m_view->selectItem(bitmap);
    ASSERT_TRUE(PictureCommands::saveToFile(m_view));
    EXPECT_EQ(offer.format, FormatBmp);
    EXPECT_EQ(QImage(target).convertToFormat(QImage::Format_RGB888), cornered(20, 10));

    // A picture without a stored image cannot be opened.
    ASSERT_TRUE(m_doc->vtPicSet()->deleteImage(bitmap->picId(), CVTPicSet::ImagePicture));
    EXPECT_FALSE(PictureCommands::saveToFile(m_view));
    EXPECT_EQ(texts(), QStringList{"Failed to open the picture"});
}

TEST_F(PictureCommandsTest, SendMailAttachesTheStoredBytesOrTheReferencedFile)
{
    QTemporaryDir bin;
    const QString log = bin.filePath("args.txt");
    writeScript(
        bin.filePath("xdg-email"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n").arg(log));
    EnvGuard path("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");
    MailClient::resetForTest();
    const QByteArray bytes = jpegBytes(cornered(40, 30));
    CPicItem *jpeg = addJpeg("Harbour", bytes, false, "Morning light");
    const QString file = m_dir.filePath("files/linked.png");
    ASSERT_TRUE(cornered(30, 20).save(file));
    CPicItem *linked = addReference("Linked", file);

    m_view->selectItem(jpeg);
    ASSERT_TRUE(PictureCommands::sendMail(m_view));
    QStringList args = lines(log);
    const qsizetype attach = args.indexOf("--attach");
    ASSERT_GE(attach, 0) << args.join('|').toStdString();
    const QString attachment = args.value(attach + 1);
    EXPECT_EQ(QFileInfo(attachment).fileName(), "Harbour.jpg");
    EXPECT_EQ(fileBytes(attachment), bytes);
    EXPECT_EQ(args.value(args.indexOf("--subject") + 1), "Harbour");
    const QString all = QString::fromUtf8(fileBytes(log));
    EXPECT_TRUE(all.contains("--body\n \nHarbour\nMorning light\n")) << all.toStdString();

    m_view->selectItem(linked);
    ASSERT_TRUE(PictureCommands::sendMail(m_view));
    args = lines(log);
    EXPECT_EQ(args.value(args.indexOf("--attach") + 1), file);
    MailClient::resetForTest();
}

TEST_F(PictureCommandsTest, WallpaperIsOneFileToldToTheDesktopEachTime)
{
    QTemporaryDir bin;
    QTemporaryDir data;
    const QString log = bin.filePath("args.txt");
    writeScript(
        bin.filePath("gsettings"),
        QStringLiteral("for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'\n").arg(log));
    EnvGuard path("PATH", bin.path().toLocal8Bit() + ":/usr/bin:/bin");
    EnvGuard desktop("XDG_CURRENT_DESKTOP", "GNOME");
    EnvGuard dataHome("XDG_DATA_HOME", data.path().toLocal8Bit());
    CPicItem *first = addJpeg("First", jpegBytes(cornered(40, 30)));
    CPicItem *second = addBitmap("Second", cornered(20, 10));
    m_view->selectItem(first);
    ASSERT_TRUE(PictureCommands::setWallpaper(m_view));
    const QString file = Wallpaper::filePath();
    EXPECT_TRUE(file.startsWith(data.path()));
    EXPECT_EQ(QFileInfo(file).fileName(), "Lumora Wallpaper.bmp");
    EXPECT_EQ(QImage(file).size(), QSize(40, 30));
    m_view->selectItem(second);
    ASSERT_TRUE(PictureCommands::setWallpaper(m_view));
    EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB888), cornered(20, 10));
    const QString uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
    const QStringList once{"set", "org.gnome.desktop.background", "picture-uri",      uri,
                           "set", "org.gnome.desktop.background", "picture-uri-dark", uri};
    EXPECT_EQ(lines(log), once + once);
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(texts().isEmpty());

    // A stored picture that does not decode ends the command without a word.
    CPicData broken;
    ASSERT_TRUE(
        broken.setMemory(QByteArrayLiteral("\xff\xd8\xff\xe0 not really a JPEG"), PicKindJpeg));
    CPicItem *third = add("Broken", broken);
    m_view->selectItem(third);
    texts();
    EXPECT_FALSE(PictureCommands::setWallpaper(m_view));
    EXPECT_TRUE(texts().isEmpty());
    EXPECT_EQ(lines(log), once + once);
}

// ---------------------------------------------------------------------------------------------
// Properties, from File

TEST_F(PictureCommandsTest, PropertiesWriteOnlyWhatChanged)
{
    CPicItem *item = addJpeg("Harbour", jpegBytes(cornered(16, 16)), false, "Old notes");
    m_view->selectItem(item);
    HintLog hints(m_doc);
    QString shownSource;
    PictureCommands::setPropertiesRunner([&](CPicturePropertiesDialog &dialog) {
        shownSource = dialog.sourceField()->text();
        EXPECT_TRUE(dialog.sourceField()->isReadOnly());
        EXPECT_EQ(dialog.nameEdit()->maxLength(), 50);
        dialog.notesEdit()->setPlainText("New notes");
        return true;
    });
    ASSERT_TRUE(PictureCommands::properties(m_view));
    EXPECT_EQ(shownSource, "test");
    EXPECT_EQ(
        rows(m_dbPath, "SELECT NAME, DESCRIPTION FROM VT_PICINFO WHERE PICID = ?", {item->picId()}),
        QStringList{"Harbour\tNew notes"});
    EXPECT_EQ(hints.numbers(), std::vector<UpdateHint>{UpdateHint::Changed});

    // Save Changes without a change, and Cancel after one, write nothing.
    hints.clear();
    PictureCommands::setPropertiesRunner([](CPicturePropertiesDialog &) { return true; });
    EXPECT_FALSE(PictureCommands::properties(m_view));
    EXPECT_EQ(m_doc->setPictureInfo(item, "Harbour", "New notes"), DocResult::NothingToDo);
    PictureCommands::setPropertiesRunner([](CPicturePropertiesDialog &dialog) {
        dialog.nameEdit()->setText("Other");
        return false;
    });
    EXPECT_FALSE(PictureCommands::properties(m_view));
    EXPECT_TRUE(hints.numbers().empty());
    EXPECT_EQ(rows(m_dbPath, "SELECT NAME FROM VT_PICINFO WHERE PICID = ?", {item->picId()}),
              QStringList{"Harbour"});
}

TEST_F(PictureCommandsTest, FromFileInsertsBeforeTheSelectionAndSelectsIt)
{
    CPicItem *first = addJpeg("First", jpegBytes(cornered(16, 16)));
    CPicItem *second = addJpeg("Second", jpegBytes(cornered(16, 16)));
    const QString file = m_dir.filePath("files/Added picture.png");
    ASSERT_TRUE(cornered(30, 20).save(file));
    struct Case
    {
        bool copy;
        bool thumbnail;
        int kind;
    };
    for (const Case c : {Case{false, false, PicKindFile}, Case{true, true, PicKindCompressed}}) {
        SCOPED_TRACE(c.copy);
        PictureCommands::setOpenDialogRunner(
            [&](QWidget *, QString *path, bool *, bool *copy, bool *thumbnail) {
                EXPECT_FALSE(*copy);
                EXPECT_FALSE(*thumbnail);
                *path = file;
                *copy = c.copy;
                *thumbnail = c.thumbnail;
                return true;
            });
        m_view->selectItem(second);
        ASSERT_TRUE(PictureCommands::addFromFile(m_view));
        CPicItem *added = m_view->selectedItem();
        ASSERT_NE(added, second);
        EXPECT_EQ(m_doc->indexOf(added), m_doc->indexOf(second) - 1);
        EXPECT_EQ(added->name(), "Added picture");
        EXPECT_EQ(added->source(), file);
        EXPECT_EQ(stored(added).kind(), c.kind);
        EXPECT_EQ(m_doc->vtPicSet()->hasImage(added->picId(), CVTPicSet::ImageThumbnail),
                  c.thumbnail);
    }
    EXPECT_EQ(m_doc->indexOf(first), 0);
    // Cancel changes nothing.
    PictureCommands::setOpenDialogRunner(
        [](QWidget *, QString *, bool *, bool *, bool *) { return false; });
    const int count = m_doc->count();
    EXPECT_FALSE(PictureCommands::addFromFile(m_view));
    EXPECT_EQ(m_doc->count(), count);
}
