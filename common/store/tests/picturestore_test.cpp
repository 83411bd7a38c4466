// Storing new pictures and adding picture files, on real files and a real database.
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/vtpicset.h"

#include "platform/volume.h"

#include "blob_test_util.h"
#include "picdata_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <thread>

using namespace lumora;
using namespace lumora::test;

namespace {

class PictureStoreTest : public BlobDatabaseTest
{
protected:
    void SetUp() override
    {
        BlobDatabaseTest::SetUp();
        CAlbumSet albums(&m_db);
        AlbumRecord album;
        album.name = QStringLiteral("Holidays");
        ASSERT_TRUE(albums.appendAlbum(album, m_album));
        ASSERT_TRUE(m_files.isValid());
    }

    QString file(const QString &name) { return writeSampleFile(m_files.path(), name); }

    CPicData readImage(const QString &picId, int image)
    {
        CPicData data;
        CVTPicSet images(&m_db);
        EXPECT_TRUE(images.read(picId, image, data));
        return data;
    }

    QStringList links() const
    {
        return rowsOf(m_path,
                      "SELECT PICID, ORDERINDEX FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                      "ORDER BY ORDERINDEX",
                      {m_album});
    }

    // Everything a failed add must leave as it was.
    QString contents() const
    {
        return QStringLiteral("%1 records, %2 segments, %3 links")
            .arg(countRows(m_path, "VT_PICINFO"))
            .arg(countRows(m_path, "VT_BLOB"))
            .arg(countRows(m_path, "VT_ALBUMPICS"));
    }

    QString m_album;
    QTemporaryDir m_files;
};

TEST_F(PictureStoreTest, NewPictureStoresRecordImagesAndLinkTogether)
{
    const QByteArray jpeg = encodeImage(gradientImage(1600, 1200), "JPEG", 90);
    CPicData image;
    ASSERT_TRUE(image.setMemory(jpeg, PicKindJpeg));
    PictureRecord record;
    record.name = QStringLiteral("Harbour");
    record.description = QStringLiteral("Evening");
    record.source = QStringLiteral("Camera");
    record.sourceType = SourceCamera;
    record.dateCreated = QDateTime(QDate(2021, 6, 5), QTime(18, 30, 1));

    StoredPicture first;
    ASSERT_TRUE(storeNewPicture(m_db, m_album, record, image, StoreOptions(), true, &first));
    EXPECT_EQ(first.picId.size(), 5);
    EXPECT_EQ(first.orderKey, "bbbbb");
    EXPECT_TRUE(first.thumbnailStored);
    EXPECT_EQ(rowsOf(m_path, "SELECT PICID, DATECREATED, NAME, DESCRIPTION, SOURCE, SOURCETYPE "
                             "FROM VT_PICINFO"),
              QStringList{first.picId + "\t2021-06-05 18:30:01\tHarbour\tEvening\tCamera\t2"});
    const CPicData stored = readImage(first.picId, 0);
    EXPECT_EQ(stored.kind(), PicKindJpeg);
    EXPECT_EQ(stored.memory(), jpeg);
    const CPicData thumbnail = readImage(first.picId, 2);
    EXPECT_EQ(thumbnail.kind(), PicKindJpeg);
    EXPECT_EQ(thumbnail.size(), QSize(191, 143));

    // The next pictures: at the end, before a picture, under the caller's key.
    StoredPicture second, before, keyed;
    ASSERT_TRUE(storeNewPicture(m_db, m_album, record, image, StoreOptions(), false, &second));
    EXPECT_EQ(second.orderKey, "bbbbc");
    EXPECT_FALSE(second.thumbnailStored);
    EXPECT_TRUE(segmentRows(m_path, second.picId, 2).isEmpty());
    PicturePlacement placement;
    placement.beforePicId = first.picId;
    ASSERT_TRUE(
        storeNewPicture(m_db, m_album, record, image, StoreOptions(), false, &before, placement));
    placement = {};
    placement.orderKey = QStringLiteral("zzz");
    ASSERT_TRUE(
        storeNewPicture(m_db, m_album, record, image, StoreOptions(), false, &keyed, placement));
    EXPECT_EQ(links(), QStringList({before.picId + "\t" + before.orderKey, first.picId + "\tbbbbb",
                                    second.picId + "\tbbbbc", keyed.picId + "\tzzz"}));
    EXPECT_LT(before.orderKey, QString("bbbbb"));
}

TEST_F(PictureStoreTest, NewPictureIsAllOrNothing)
{
    CPicData image;
    image.setBitmap(bitmapOf(gradientImage(300, 200)));
    m_db.exec("CREATE TRIGGER refuse BEFORE INSERT ON VT_ALBUMPICS "
              "BEGIN SELECT RAISE(ABORT, 'no room'); END");
    MessageCapture messages;
    EXPECT_FALSE(storeNewPicture(m_db, m_album, PictureRecord(), image, StoreOptions(), true));
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Database error:\nno room");
    EXPECT_EQ(contents(), "0 records, 0 segments, 0 links");
    m_db.exec("DROP TRIGGER refuse");

    // An image that cannot be prepared stores nothing either.
    StoreOptions impossible;
    impossible.wantedKind = PicKindUnused8;
    EXPECT_FALSE(storeNewPicture(m_db, m_album, PictureRecord(), image, impossible, false));
    EXPECT_EQ(messages.take().at(0).text, "Unable to save image.");
    EXPECT_EQ(contents(), "0 records, 0 segments, 0 links");
}

TEST_F(PictureStoreTest, ThumbnailThatCannotBeMadeIsLeftOut)
{
    CPicData reference;
    ASSERT_TRUE(reference.referToFile(m_files.filePath("gone.jpg")));
    MessageCapture messages;
    StoredPicture stored;
    ASSERT_TRUE(
        storeNewPicture(m_db, m_album, PictureRecord(), reference, StoreOptions(), true, &stored));
    EXPECT_FALSE(stored.thumbnailStored);
    EXPECT_EQ(readImage(stored.picId, 0).filePath(), m_files.filePath("gone.jpg"));
    EXPECT_TRUE(segmentRows(m_path, stored.picId, 2).isEmpty());
    EXPECT_EQ(contents(), "1 records, 1 segments, 1 links");
}

TEST_F(PictureStoreTest, PictureFileExtensionsAndEngineTest)
{
    EXPECT_EQ(pictureFileExtensions().size(), 29);
    for (const QString &e : pictureFileExtensions()) {
        EXPECT_TRUE(hasPictureExtension("/a/b." + e)) << e.toStdString();
        EXPECT_TRUE(hasPictureExtension("/a/B." + e.toUpper())) << e.toStdString();
    }
    for (const char *path : {"/a/noextension", "/a/photo.jpg.txt", "/a/photo.jpe", "/a/jpg",
                             "/a/photo.", "/a.jpg/photo"})
        EXPECT_FALSE(hasPictureExtension(path)) << path;

    struct Case
    {
        QString path;
        PictureFileCheck check;
    };
    const QString text = writeFile(m_files.filePath("notes.png"), "just some words\n");
    const std::vector<Case> cases = {
        {file("bmp1.bmp"), PictureFileCheck::Picture},
        {file("bmp8.bmp"), PictureFileCheck::Picture},
        {file("bmp24.bmp"), PictureFileCheck::Picture},
        {file("bmp16.bmp"), PictureFileCheck::UnsupportedDepth},
        {file("bmp32.bmp"), PictureFileCheck::UnsupportedDepth},
        {file("photo.jpg"), PictureFileCheck::Picture},
        {text, PictureFileCheck::Unreadable},
        {writeBadFile(m_files.path(), "empty.jpg"), PictureFileCheck::Unreadable},
        {writeBadFile(m_files.path(), "folder.jpg"), PictureFileCheck::Unreadable},
        {writeFile(m_files.filePath("photo"), fileBytes(baselineJpeg())),
         PictureFileCheck::WrongExtension},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(checkPictureFile(c.path, true), c.check);
        // Without the contents only the extension counts.
        EXPECT_EQ(isPictureFile(c.path, false), c.check != PictureFileCheck::WrongExtension);
    }

    // Refused bitmaps are not added; the 24-bit one is.
    EXPECT_EQ(addPictureFile(m_db, m_album, file("bmp32.bmp"), {}), AddFileResult::NotPicture);
    EXPECT_EQ(addPictureFile(m_db, m_album, file("bmp16.bmp"), {}), AddFileResult::NotPicture);
    EXPECT_EQ(addPictureFile(m_db, m_album, file("bmp24.bmp"), {}), AddFileResult::Added);
    EXPECT_EQ(contents(), "1 records, 1 segments, 1 links");
}

TEST_F(PictureStoreTest, RecordForAFile)
{
    const QString longName = QString(60, QChar(u'é')) + ".tif";
    struct Case
    {
        QString fileName;
        QString name;
    };
    const std::vector<Case> cases = {
        {"Beach.jpg", "Beach"},
        {"two.dots.JPG", "two.dots"},
        {longName, QString(50, QChar(u'é'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileName.toStdString());
        const QString path = m_files.filePath(c.fileName);
        ASSERT_TRUE(QFile::copy(baselineJpeg(), path));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QDateTime when(QDate(2019, 12, 31), QTime(23, 59, 58, 700));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        f.close();

        const PictureRecord record = pictureRecordForFile(m_files.path() + "/./" + c.fileName);
        EXPECT_EQ(record.name, c.name);
        EXPECT_EQ(record.source, QFileInfo(path).absoluteFilePath());
        EXPECT_EQ(record.sourceType, SourceFile);
        EXPECT_EQ(record.dateCreated, QDateTime(QDate(2019, 12, 31), QTime(23, 59, 58)));
        EXPECT_TRUE(record.description.isEmpty());
    }
}

// A copy keeps the file's own bytes wherever stored data can be decoded from them.
TEST_F(PictureStoreTest, CopiesAndReferencesRoundTrip)
{
    struct Case
    {
        QString name;
        int kind;
        enum
        {
            Exact,
            FileWithoutHeader,
            SamePixels
        } bytes;
    };
    const std::vector<Case> cases = {
        {"photo.jpg", PicKindJpeg, Case::Exact},
        {"progressive.jpg", PicKindJpeg, Case::Exact},
        {"photo.png", PicKindCompressed, Case::Exact},
        {"palette.gif", PicKindCompressed, Case::Exact},
        {"lzw.tif", PicKindCompressed, Case::Exact},
        {"mono.tif", PicKindMono, Case::Exact},
        {"bmp24.bmp", PicKindDib, Case::FileWithoutHeader},
        {"bmp8.bmp", PicKindDib, Case::FileWithoutHeader},
        {"bmp1.bmp", PicKindDib, Case::FileWithoutHeader},
        {"longtail.pcx", PicKindDib, Case::SamePixels},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const QString path = file(c.name);
        EngineBitmap original;
        ASSERT_EQ(engine::loadFile(path, &original), EngineSuccess);

        AddFileOptions options;
        options.copy = true;
        options.thumbnail = true;
        StoredPicture stored;
        MessageCapture messages;
        ASSERT_EQ(addPictureFile(m_db, m_album, path, options, &stored), AddFileResult::Added);
        EXPECT_TRUE(messages.take().empty());

        CPicData image = readImage(stored.picId, 0);
        EXPECT_EQ(image.kind(), c.kind);
        const QByteArray bytes = fileBytes(path);
        if (c.bytes == Case::Exact) {
            EXPECT_EQ(image.memory(), bytes);
        } else if (c.bytes == Case::FileWithoutHeader) {
            EXPECT_EQ(image.memory(), bytes.mid(14));
        }
        ASSERT_TRUE(image.decompress());
        ASSERT_TRUE(image.makeBitmap());
        EXPECT_EQ(image.bitmap().image().convertToFormat(QImage::Format_RGB32),
                  original.image().convertToFormat(QImage::Format_RGB32));

        const CPicData thumbnail = readImage(stored.picId, 2);
        EXPECT_EQ(thumbnail.kind(), PicKindJpeg);
        const QSize expected = original.width() <= 200 && original.height() <= 143
                                   ? original.size()
                                   : fitSize(QSize(200, 143), original.size());
        EXPECT_EQ(thumbnail.size(), expected);

        // A reference names the file and decodes to the same picture.
        StoredPicture referred;
        ASSERT_EQ(addPictureFile(m_db, m_album, path, {}, &referred), AddFileResult::Added);
        CPicData reference = readImage(referred.picId, 0);
        EXPECT_EQ(reference.kind(), PicKindFile);
        EXPECT_EQ(reference.filePath(), QFileInfo(path).absoluteFilePath());
        EXPECT_TRUE(segmentRows(m_path, referred.picId, 2).isEmpty());
    }
}

TEST_F(PictureStoreTest, AReferenceWhoseDiskMustBeAskedForIsPreparedAgainByTheAddStep)
{
    // A file search on a removable disk: the disk in the drive changes between making the
    // reference and decoding its thumbnail on the decoding thread. That thread must not answer
    // for the user; the add step, on the user-interface thread, prepares the file again.
    const QString path = file(QStringLiteral("photo.jpg"));
    constexpr quint32 kFound = 0x1234abcd;
    constexpr quint32 kOther = 0x5555aaaa;
    auto lookups = std::make_shared<int>(0);
    const QString mount = m_files.path();
    setVolumeLookup([lookups, mount](const QString &p) {
        VolumeInfo v;
        v.found = true;
        v.pathExists = QFileInfo::exists(p);
        v.mountPoint = mount;
        v.serial = (*lookups)++ == 0 ? kFound : kOther;
        v.removable = true;
        return v;
    });
    int asked = 0;
    CPicData::forgetDeclinedVolumes();
    CPicData::setInsertDiskPrompt([&](const QString &, const QString &) {
        ++asked;
        return false;
    });
    struct Restore
    {
        ~Restore()
        {
            CPicData::resetInsertDiskPrompt();
            CPicData::forgetDeclinedVolumes();
            resetVolumeLookup();
        }
    } restore;

    AddFileOptions options;
    options.thumbnail = true;
    PreparedPictureFile prepared;
    std::thread worker([&] { preparePictureFile(path, options, prepared); });
    worker.join();
    ASSERT_GE(*lookups, 2) << "the reference was made and then checked";
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(CPicData::isVolumeDeclined(kFound));
    EXPECT_FALSE(prepared.matches(path, options));

    options.prepared = &prepared;
    StoredPicture stored;
    MessageCapture messages;
    ASSERT_EQ(addPictureFile(m_db, m_album, path, options, &stored), AddFileResult::Added);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(readImage(stored.picId, 0).volumeSerial(), kOther);
    EXPECT_EQ(readImage(stored.picId, 2).kind(), PicKindJpeg);
}

TEST_F(PictureStoreTest, BadFilesAreRefusedAndWriteNothing)
{
    struct Mode
    {
        const char *name;
        AddFileOptions options;
    };
    AddFileOptions copy, copyThumb, referThumb;
    copy.copy = true;
    copyThumb.copy = true;
    copyThumb.thumbnail = true;
    referThumb.thumbnail = true;
    const std::vector<Mode> modes = {{"copy", copy},
                                     {"copy with thumbnail", copyThumb},
                                     {"reference with thumbnail", referThumb}};
    for (const QString &name : badFileNames()) {
        const QString path = writeBadFile(m_files.path(), name);
        for (const Mode &mode : modes) {
            SCOPED_TRACE(name.toStdString() + ", " + mode.name);
            MessageCapture messages;
            const QString before = contents();
            const AddFileResult result = addPictureFile(m_db, m_album, path, mode.options);
            EXPECT_NE(result, AddFileResult::Added);
            EXPECT_NE(result, AddFileResult::DatabaseFailed);
            EXPECT_EQ(contents(), before);
            const auto boxes = messages.take();
            if (result == AddFileResult::Unreadable) {
                // Named, so that the user knows which file it was.
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
                EXPECT_TRUE(boxes[0].text.contains("Error reading image file"));
            } else {
                EXPECT_TRUE(boxes.empty());
            }
        }
    }
    EXPECT_EQ(contents(), "0 records, 0 segments, 0 links");

    // The good files are still added afterwards.
    EXPECT_EQ(addPictureFile(m_db, m_album, file("photo.jpg"), copyThumb), AddFileResult::Added);
    const qsizetype segments = (fileBytes(baselineJpeg()).size() + 65535) / 65536 + 1;
    EXPECT_EQ(contents(), QStringLiteral("1 records, %1 segments, 1 links").arg(segments));
}

TEST_F(PictureStoreTest, CutJpegIsRefusedAlikeAsCopyAndAsReference)
{
    // Files that libjpeg still decodes with a warning ("Premature end of JPEG file"): the
    // missing rows would come out grey, and the engine decodes none of them whole.
    struct Sample
    {
        const char *name;
        QByteArray bytes;
    };
    const QByteArray baseline = fileBytes(baselineJpeg());
    const QByteArray progressive = fileBytes(progressiveJpeg());
    const std::vector<Sample> samples = {
        {"no-end-marker.jpg", baseline.left(baseline.size() - 2)},
        {"cut-baseline.jpg", baseline.left(baseline.size() * 3 / 4)},
        {"cut-progressive.jpg", progressive.left(progressive.size() * 3 / 4)},
    };
    AddFileOptions copy, copyThumb, refer, referThumb;
    copy.copy = true;
    copyThumb.copy = true;
    copyThumb.thumbnail = true;
    referThumb.thumbnail = true;
    const std::vector<std::pair<const char *, AddFileOptions>> modes = {
        {"copy", copy},
        {"copy with thumbnail", copyThumb},
        {"reference", refer},
        {"reference with thumbnail", referThumb}};
    for (const Sample &sample : samples) {
        const QString path = writeFile(m_files.filePath(sample.name), sample.bytes);
        for (const auto &[mode, options] : modes) {
            SCOPED_TRACE(std::string(sample.name) + ", " + mode);
            MessageCapture messages;
            EXPECT_EQ(addPictureFile(m_db, m_album, path, options), AddFileResult::Unreadable);
            const auto boxes = messages.take();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("Error reading image file %1\n\nThe JPEG data "
                                                    "ends before the picture is complete: the "
                                                    "file is cut short or damaged.")
                                         .arg(path));
        }
    }
    EXPECT_EQ(contents(), "0 records, 0 segments, 0 links");
}

TEST_F(PictureStoreTest, VeryWideAndTallPicturesKeepAThumbnail)
{
    struct Case
    {
        QSize picture, thumbnail;
    };
    const Case cases[] = {
        {{1000, 2}, {200, 1}},
        {{16584, 2}, {200, 1}},
        {{2, 16584}, {1, 143}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1x%2").arg(c.picture.width()).arg(c.picture.height()).toStdString());
        QImage image(c.picture, QImage::Format_RGB888);
        image.fill(QColor(200, 40, 10));
        const QString path = m_files.filePath(
            QStringLiteral("strip-%1x%2.png").arg(c.picture.width()).arg(c.picture.height()));
        ASSERT_TRUE(image.save(path, "PNG"));
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(copy ? "copy" : "reference");
            AddFileOptions options;
            options.copy = copy;
            options.thumbnail = true;
            StoredPicture stored;
            MessageCapture messages;
            ASSERT_EQ(addPictureFile(m_db, m_album, path, options, &stored), AddFileResult::Added);
            EXPECT_TRUE(messages.take().empty());
            EXPECT_TRUE(stored.thumbnailStored);
            const CPicData thumbnail = readImage(stored.picId, 2);
            EXPECT_EQ(thumbnail.kind(), PicKindJpeg);
            EXPECT_EQ(thumbnail.size(), c.thumbnail);
        }
    }
}

} // namespace
