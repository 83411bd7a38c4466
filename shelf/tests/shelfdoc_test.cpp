// The shelf document on real database files: the albums' order keys and names, adding,
// moving, describing and deleting albums, copying pictures in, and opening files that are not
// sound picture databases.

#include "shelftest.h"

#include "app/progressdialog.h"
#include "database/database.h"
#include "store/albumset.h"
#include "store/picrecord52.h"

#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray fileDigest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

bool contains(const std::vector<MessageCapture::Box> &boxes, const QString &text)
{
    for (const auto &box : boxes) {
        if (box.text.contains(text))
            return true;
    }
    return false;
}

class ShelfDocument : public ShelfFixture
{
};

} // namespace

TEST_F(ShelfDocument, OrderKeysOfAppendedAndPlacedAlbums)
{
    // A new database holds only Deleted Pictures, the first book: "bbbbb".
    ASSERT_EQ(m_doc->count(), 1);
    EXPECT_EQ(m_doc->itemAt(0)->id(), QStringLiteral("000"));
    EXPECT_EQ(keys(), QStringList{QStringLiteral("bbbbb")});
    CAlbumItem *second = addAlbum(QStringLiteral("Second"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->record().orderKey, QStringLiteral("bbbbc"));
    CAlbumItem *head = addAlbum(QStringLiteral("Head"), AlbumTypeUser, m_doc->itemAt(0));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->record().orderKey, QStringLiteral("bbbbaz"));
    CAlbumItem *before = addAlbum(QStringLiteral("Before head"), AlbumTypeUser, head);
    EXPECT_EQ(before->record().orderKey, QStringLiteral("bbbbay"));
    CAlbumItem *between = addAlbum(QStringLiteral("Between"), AlbumTypeUser, second);
    EXPECT_EQ(between->record().orderKey, QStringLiteral("bbbbbb"));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Before head"), QStringLiteral("Head"),
                                    QStringLiteral("Deleted Pictures"), QStringLiteral("Between"),
                                    QStringLiteral("Second")}));
    // The rows say the same, and a new document reads the same order.
    EXPECT_EQ(
        rowsOf(m_dbPath, QStringLiteral("SELECT ORDERINDEX FROM VT_ALBUMS ORDER BY "
                                        "ORDERINDEX")),
        (QStringList{QStringLiteral("bbbbay"), QStringLiteral("bbbbaz"), QStringLiteral("bbbbb"),
                     QStringLiteral("bbbbbb"), QStringLiteral("bbbbc")}));
    CShelfDoc other;
    ASSERT_TRUE(other.open(m_dbPath));
    EXPECT_EQ(other.albumNames(), names());
}

TEST_F(ShelfDocument, DeletedPicturesIsAddedToAShelfWithoutIt)
{
    const QString path = m_dir.filePath(QStringLiteral("bare.mdb"));
    {
        Database db;
        db.create(path); // tables only
    }
    CShelfDoc doc;
    ASSERT_TRUE(doc.open(path));
    ASSERT_EQ(doc.count(), 1);
    EXPECT_EQ(doc.itemAt(0)->id(), QStringLiteral("000"));
    EXPECT_EQ(doc.itemAt(0)->name(), QStringLiteral("Deleted Pictures"));
    EXPECT_EQ(doc.itemAt(0)->type(), AlbumTypeSearch);
    EXPECT_EQ(doc.itemAt(0)->record().orderKey, QStringLiteral("bbbbb"));
    doc.clear();
    CShelfDoc again;
    ASSERT_TRUE(again.open(path));
    EXPECT_EQ(again.count(), 1) << "added once";
}

TEST_F(ShelfDocument, UniqueNamesAndRefusedDuplicates)
{
    QString name;
    ASSERT_TRUE(m_doc->makeUniqueAlbumName(QString(), name));
    EXPECT_EQ(name, QStringLiteral("Album"));
    ASSERT_NE(addAlbum(name), nullptr);
    ASSERT_TRUE(m_doc->makeUniqueAlbumName(QString(), name));
    EXPECT_EQ(name, QStringLiteral("Album 2"));
    ASSERT_NE(addAlbum(name), nullptr);
    ASSERT_TRUE(m_doc->makeUniqueAlbumName(QStringLiteral("album"), name));
    EXPECT_EQ(name, QStringLiteral("album 3")) << "names compare ignoring case";

    MessageCapture messages;
    QSignalSpy inserted(m_doc.get(), &CShelfDoc::itemInserted);
    EXPECT_EQ(addAlbum(QStringLiteral("ALBUM 2")), nullptr);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_TRUE(contains(messages.take(), QStringLiteral("There is already an album named")));
    EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMS")), 3);
}

TEST_F(ShelfDocument, AwkwardNamesAreStoredAndReadBackWhole)
{
    const QString names[] = {
        QString(255, QLatin1Char('n')),
        QStringLiteral("Trips/2024\\Summer"),
        QStringLiteral("Bob's \"best\" pictures; % _ *"),
        QStringLiteral("\u05D7\u05D5\u05E4\u05E9\u05D4 \u0645\u0639 2024"),
        QString(),
    };
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        CAlbumItem *item = addAlbum(name);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->name(), name);
        EXPECT_EQ(m_doc->findByName(name), item);
    }
    CShelfDoc other;
    ASSERT_TRUE(other.open(m_dbPath));
    QStringList expected{QStringLiteral("Deleted Pictures")};
    for (const QString &name : names)
        expected << name;
    EXPECT_EQ(other.albumNames(), expected);
}

TEST_F(ShelfDocument, MovingAnAlbumAndTheMovesThatChangeNothing)
{
    CAlbumItem *a = addAlbum(QStringLiteral("A"));
    CAlbumItem *b = addAlbum(QStringLiteral("B"));
    CAlbumItem *c = addAlbum(QStringLiteral("C"));
    QSignalSpy removing(m_doc.get(), &CShelfDoc::itemRemoving);
    // Onto itself, onto the album just after it, and to the end when it is last.
    EXPECT_TRUE(m_doc->moveAlbum(b, b));
    EXPECT_TRUE(m_doc->moveAlbum(b, c));
    EXPECT_TRUE(m_doc->moveAlbum(c, nullptr));
    EXPECT_EQ(removing.count(), 0);
    const QStringList before = keys();
    EXPECT_TRUE(m_doc->moveAlbum(c, a));
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Deleted Pictures"), QStringLiteral("C"),
                                    QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(removing.count(), 1);
    EXPECT_TRUE(m_doc->moveAlbum(m_doc->itemAt(0), nullptr));
    EXPECT_EQ(m_doc->itemAt(3)->id(), QStringLiteral("000"));
    CShelfDoc other;
    ASSERT_TRUE(other.open(m_dbPath));
    EXPECT_EQ(other.albumNames(), names());
    EXPECT_NE(keys(), before);
}

TEST_F(ShelfDocument, PropertiesAreStoredAndReported)
{
    CAlbumItem *item = addAlbum(QStringLiteral("Holidays"));
    QSignalSpy changed(m_doc.get(), &CShelfDoc::itemChanged);
    EXPECT_TRUE(m_doc->setAlbumProperties(item, QStringLiteral("Holidays"), QString()));
    EXPECT_EQ(changed.count(), 0) << "nothing changed";
    EXPECT_TRUE(
        m_doc->setAlbumProperties(item, QStringLiteral("Summer"), QStringLiteral("By the sea")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rowsOf(m_dbPath,
                     QStringLiteral("SELECT ALBUMNAME, Description FROM VT_ALBUMS WHERE ALBUMID=?"),
                     {item->id()}),
              QStringList{QStringLiteral("Summer\tBy the sea")});
}

TEST_F(ShelfDocument, DeletedPicturesCannotBeDeleted)
{
    CAlbumItem *deleted = m_doc->findById(QStringLiteral("000"));
    ASSERT_NE(deleted, nullptr);
    addPicture(deleted->id(), QStringLiteral("kept"));
    for (const bool keep : {true, false})
        EXPECT_EQ(m_doc->deleteAlbum(deleted, keep), CShelfDoc::DeleteResult::Refused);
    EXPECT_EQ(m_doc->count(), 1);
    EXPECT_EQ(linkRows(QStringLiteral("000")).size(), 1);
}

TEST_F(ShelfDocument, DeletingWithThePicturesKeptAppendsThemToDeletedPicturesInOrder)
{
    const QString earlier = addPicture(QStringLiteral("000"), QStringLiteral("earlier"));
    CAlbumItem *item = addAlbum(QStringLiteral("Trip"));
    CAlbumItem *other = addAlbum(QStringLiteral("Other"));
    QStringList order;
    for (int i = 0; i < 5; ++i)
        order << addPicture(item->id(), QStringLiteral("p%1").arg(i));
    const QString untouched = addPicture(other->id(), QStringLiteral("elsewhere"));
    const QString id = item->id();
    QSignalSpy removed(m_doc.get(), &CShelfDoc::itemsRemoved);
    EXPECT_EQ(m_doc->deleteAlbum(item, true), CShelfDoc::DeleteResult::Deleted);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m_doc->findById(id), nullptr);
    EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMS WHERE ALBUMID=?"),
                         {id}),
              0);
    EXPECT_EQ(linkRows(QStringLiteral("000")), QStringList{earlier} + order);
    EXPECT_EQ(linkRows(other->id()), QStringList{untouched});
    EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")), 7);
}

TEST_F(ShelfDocument, DeletingWithThePicturesRemovesTheirRecordsImagesAndClipboard)
{
    CAlbumItem *item = addAlbum(QStringLiteral("Trip"));
    CAlbumItem *other = addAlbum(QStringLiteral("Other"));
    const QString first = addPicture(item->id(), QStringLiteral("a"), {}, {}, true);
    addPicture(item->id(), QStringLiteral("b"));
    const QString untouched = addPicture(other->id(), QStringLiteral("c"), {}, {}, true);
    auto *clip = new QMimeData;
    clip->setData(pictureRecordMimeType(),
                  encodePicRecord(kPicRecordPictureFormat, item->id(), first));
    QGuiApplication::clipboard()->setMimeData(clip);
    EXPECT_EQ(m_doc->deleteAlbum(item, false), CShelfDoc::DeleteResult::Deleted);
    EXPECT_EQ(queryCount(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")), 1);
    EXPECT_EQ(queryCount(m_dbPath,
                         QStringLiteral("SELECT COUNT(*) FROM VT_BLOB WHERE BLOB_PERSON_ID<>?"),
                         {untouched}),
              0);
    EXPECT_EQ(queryCount(m_dbPath,
                         QStringLiteral("SELECT COUNT(DISTINCT BLOB_IMAGE_ID) FROM VT_BLOB "
                                        "WHERE BLOB_PERSON_ID=?"),
                         {untouched}),
              2);
    EXPECT_TRUE(linkRows(QStringLiteral("000")).isEmpty());
    EXPECT_FALSE(pictureRecordFrom(QGuiApplication::clipboard()->mimeData()).has_value());
    // An album without pictures goes without moving anything.
    CAlbumItem *empty = addAlbum(QStringLiteral("Empty"));
    EXPECT_EQ(m_doc->deleteAlbum(empty, true), CShelfDoc::DeleteResult::Deleted);
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Deleted Pictures"), QStringLiteral("Other")}));
}

TEST_F(ShelfDocument, StopLeavesTheAlbumAndSaysSo)
{
    CAlbumItem *item = addAlbum(QStringLiteral("Trip"));
    const QString a = addPicture(item->id(), QStringLiteral("a"));
    const QString b = addPicture(item->id(), QStringLiteral("b"));
    QWidget owner;
    owner.show();
    // Stop is pressed as soon as the progress window handles its first events.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *progress = qobject_cast<ProgressDialog *>(w)) {
                if (auto *stop = progress->findChild<QPushButton *>(QStringLiteral("stop")))
                    stop->click();
            }
        }
    });
    MessageCapture messages;
    EXPECT_EQ(m_doc->deleteAlbum(item, true, &owner), CShelfDoc::DeleteResult::Stopped);
    EXPECT_TRUE(contains(messages.take(), QStringLiteral("Operation cancelled by user.")));
    ASSERT_NE(m_doc->findById(item->id()), nullptr);
    EXPECT_EQ(linkRows(item->id()), (QStringList{a, b}));
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ShelfDocument, CountingAndCopyingPictures)
{
    CAlbumItem *source = addAlbum(QStringLiteral("Source"));
    CAlbumItem *target = addAlbum(QStringLiteral("Target"));
    const QString picture =
        addPicture(source->id(), QStringLiteral("Lake"), QStringLiteral("Evening"), {}, true);
    addPicture(target->id(), QStringLiteral("first"));
    EXPECT_EQ(m_doc->countPictures(source), 1);
    EXPECT_EQ(m_doc->countPictures(target), 1);
    const QString copy = m_doc->copyPictureIntoAlbum(picture, target);
    ASSERT_EQ(copy.size(), 5);
    EXPECT_NE(copy, picture);
    EXPECT_EQ(m_doc->countPictures(target), 2);
    EXPECT_EQ(linkRows(target->id()).value(1), copy) << "appended";
    const QString columns = QStringLiteral("SELECT NAME, DESCRIPTION, SOURCE, SOURCETYPE, "
                                           "DATECREATED FROM VT_PICINFO WHERE PICID=?");
    EXPECT_EQ(rowsOf(m_dbPath, columns, {copy}), rowsOf(m_dbPath, columns, {picture}));
    const QString images = QStringLiteral(
        "SELECT BLOB_IMAGE_ID, BLOB_SEGMENT_NO, BLOB_FORMAT, hex(BLOB_SEGMENT) FROM VT_BLOB "
        "WHERE BLOB_PERSON_ID=? ORDER BY 1, CAST(BLOB_SEGMENT_NO AS INTEGER)");
    const QStringList original = rowsOf(m_dbPath, images, {picture});
    EXPECT_EQ(rowsOf(m_dbPath, images, {copy}), original);
    EXPECT_TRUE(original.first().startsWith(QStringLiteral("0\t")));
    EXPECT_TRUE(original.last().startsWith(QStringLiteral("2\t")));
    // A picture that is not there copies nothing.
    EXPECT_TRUE(m_doc->copyPictureIntoAlbum(QStringLiteral("zzzzz"), target).isEmpty());
    EXPECT_EQ(m_doc->countPictures(target), 2);
}

TEST_F(ShelfDocument, AddingPictureFilesAsReferences)
{
    CAlbumItem *target = addAlbum(QStringLiteral("Target"));
    const QString id = m_doc->addPictureFileToAlbum(photographPath(), target);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(
        rowsOf(m_dbPath, QStringLiteral("SELECT NAME, SOURCE, SOURCETYPE FROM VT_PICINFO"), {}),
        QStringList{QStringLiteral("Aqua\t%1\t1").arg(photographPath())});
    EXPECT_EQ(rowsOf(m_dbPath, QStringLiteral("SELECT BLOB_FORMAT FROM VT_BLOB")).size(), 1);
    QFile text(m_dir.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();
    for (const QString &path :
         {text.fileName(), m_dir.filePath(QStringLiteral("missing.jpg")), m_dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(m_doc->addPictureFileToAlbum(path, target).isEmpty());
    }
    EXPECT_EQ(m_doc->countPictures(target), 1);
}

TEST_F(ShelfDocument, RepairGivesAlbumsWithoutKeysKeysAfterTheLargest)
{
    addAlbum(QStringLiteral("A"));
    addAlbum(QStringLiteral("B"));
    m_doc->clear();
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("UPDATE VT_ALBUMS SET ORDERINDEX = NULL WHERE ALBUMNAME = 'A'"));
    }
    ASSERT_TRUE(m_doc->open(m_dbPath));
    EXPECT_EQ(names().first(), QStringLiteral("A")) << "an album without a key comes first";
    EXPECT_TRUE(m_doc->repairOrderKeys());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("Deleted Pictures"), QStringLiteral("B"),
                                    QStringLiteral("A")}));
    EXPECT_EQ(keys().last(), QStringLiteral("bbbbe")) << "after B's bbbbd";
}

TEST_F(ShelfDocument, FilesThatAreNoSoundDatabaseAreRefusedUntouched)
{
    QFile corrupt(m_dir.filePath(QStringLiteral("corrupt.mdb")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write(QByteArray(8192, '\x5a'));
    corrupt.close();
    const QString readOnly = m_dir.filePath(QStringLiteral("readonly.mdb"));
    createDatabase(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    const QString folder = m_dir.filePath(QStringLiteral("folder.mdb"));
    QDir().mkpath(folder);
    const QString missing = m_dir.filePath(QStringLiteral("missing.mdb"));
    // The open database is locked by another connection holding a write transaction.
    const QString locked = m_dir.filePath(QStringLiteral("locked.mdb"));
    {
        Database db;
        db.create(locked); // without Deleted Pictures: opening must write
    }
    Database holder;
    holder.open(locked);
    holder.setBusyTimeout(0);
    holder.exec(QStringLiteral("BEGIN IMMEDIATE"));

    struct Case
    {
        const char *what;
        QString path;
    };
    const Case cases[] = {
        {"corrupt", corrupt.fileName()},
        {"read-only", readOnly},
        {"folder", folder},
        {"missing", missing},
        {"locked", locked},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.path == readOnly && QFileInfo(readOnly).isWritable())
            continue; // the superuser writes whatever the permissions say
        const QByteArray digest = fileDigest(c.path);
        MessageCapture messages;
        CShelfDoc doc;
        ASSERT_FALSE(doc.open(c.path));
        EXPECT_FALSE(doc.isOpen());
        EXPECT_EQ(doc.count(), 0);
        EXPECT_TRUE(contains(messages.take(), QStringLiteral("Failed to open the picture album")));
        EXPECT_EQ(fileDigest(c.path), digest) << "the file was changed";
        EXPECT_FALSE(QFile::exists(c.path + QStringLiteral("-wal")) && c.path != locked);
    }
    EXPECT_FALSE(QFile::exists(missing));
    holder.exec(QStringLiteral("ROLLBACK"));
}

TEST_F(ShelfDocument, OperationsWithoutADatabaseFail)
{
    CShelfDoc doc;
    AlbumRecord record;
    record.name = QStringLiteral("x");
    EXPECT_EQ(doc.addAlbum(record), nullptr);
    QString name;
    EXPECT_FALSE(doc.makeUniqueAlbumName(QString(), name));
    EXPECT_FALSE(doc.repairOrderKeys());
    EXPECT_EQ(doc.countPictures(nullptr), -1);
    // An item of another document is not this one's.
    CAlbumItem *foreign = m_doc->itemAt(0);
    EXPECT_EQ(doc.deleteAlbum(foreign, true), CShelfDoc::DeleteResult::Refused);
    EXPECT_TRUE(doc.copyPictureIntoAlbum(QStringLiteral("abcde"), foreign).isEmpty());
}

TEST_F(ShelfDocument, AlbumsForNewPicturesHaveTheirKindsNamesAndDescriptions)
{
    QString name;
    ASSERT_TRUE(m_doc->makeUniqueAlbumName(
        CShelfDoc::baseNameFor(CShelfDoc::NewPictures::FileSearch), name));
    CAlbumItem *files = m_doc->albumForFileSearch(QStringLiteral("/home/me/Pictures"), name, true);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->name(), QStringLiteral("File Search Results"));
    EXPECT_EQ(files->type(), AlbumTypeSearch);
    EXPECT_EQ(files->record().description,
              QStringLiteral("Picture files found in /home/me/Pictures"));
    CAlbumItem *web = m_doc->albumForInternetSearch(
        QStringLiteral("red \"old car\""),
        CShelfDoc::baseNameFor(CShelfDoc::NewPictures::InternetSearch), true);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->name(), QStringLiteral("Internet Search Results"));
    EXPECT_EQ(web->record().description,
              QStringLiteral("Results of Internet search for \"red \"old car\"\""));
    CAlbumItem *camera = m_doc->albumForDevicePictures(QString(), true);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->type(), AlbumTypeDevice);
    EXPECT_TRUE(camera->name().startsWith(QStringLiteral("New Pictures ")));
    EXPECT_TRUE(camera->record().description.startsWith(QStringLiteral("Pictures loaded on ")));
    EXPECT_EQ(m_doc->indexOf(camera), m_doc->count() - 1) << "at the end of the shelf";
    // An existing album is found by name, ignoring case; nothing is made.
    EXPECT_EQ(m_doc->albumForFileSearch(QStringLiteral("/x"),
                                        QStringLiteral("file search "
                                                       "RESULTS"),
                                        false),
              files);
    EXPECT_EQ(m_doc->albumForDevicePictures(QStringLiteral("nosuch"), false), nullptr);
    EXPECT_EQ(m_doc->count(), 4);
}
