// The album document on real database files: loading, adding, moving, removing, deleting all,
// record updates, Notify and SelectPicture, deferred requests.

#include "albumtest.h"

#include "app/progressdialog.h"
#include "database/identifiers.h"
#include "imaging/usermessage.h"
#include "store/albumpicset.h"
#include "store/picinfoset.h"
#include "store/picrecord52.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

class AlbumDocTest : public AlbumFixture
{
};

int storedImages(const QString &dbPath, const QString &picId)
{
    return countRows(dbPath,
                     QStringLiteral("SELECT COUNT(DISTINCT BLOB_IMAGE_ID) FROM VT_BLOB "
                                    "WHERE BLOB_PERSON_ID = ?"),
                     {picId});
}

int records(const QString &dbPath, const QString &picId)
{
    return countRows(dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO WHERE PICID = ?"),
                     {picId});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(AlbumDocTest, LoadsTheAlbumInKeyOrderWithItsNameAsTitle)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    CPicItem *b = addNew(QStringLiteral("b"));
    addNew(QStringLiteral("c"), 320, 240, a); // before a
    const QStringList expected = orderOfItems();
    const QString idOfB = b->picId();

    CAlbumDoc doc;
    HintLog log(&doc);
    ASSERT_EQ(statusOf(doc.openAlbum(m_dbPath, m_albumId)), S_OK);
    EXPECT_EQ(doc.title(), QStringLiteral("Holidays"));
    EXPECT_EQ(doc.albumName(), QStringLiteral("Holidays"));
    EXPECT_EQ(doc.albumId(), m_albumId);
    QStringList loaded;
    for (CPicItem *item : doc.items()) {
        loaded << item->picId() + QLatin1Char('\t') + item->orderKey();
        EXPECT_FALSE(item->hasRecord()); // read when first needed
    }
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(log.numbers(), std::vector<UpdateHint>{UpdateHint::Reloaded});
    // The record is read on first use and kept.
    ASSERT_NE(doc.itemAt(2)->record(), nullptr);
    EXPECT_EQ(doc.itemAt(2)->picId(), idOfB);
    EXPECT_EQ(doc.itemAt(2)->name(), QStringLiteral("b"));
}

TEST_F(AlbumDocTest, UnknownAlbumShowsMessage104LeavesNoneAsTitleAndFails)
{
    addNew(QStringLiteral("a"));
    MessageCapture messages;
    CAlbumDoc doc;
    EXPECT_EQ(statusOf(doc.openAlbum(m_dbPath, QStringLiteral("zzzz"))), E_FAIL);
    EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
    EXPECT_EQ(doc.albumName(), QStringLiteral("???"));
    EXPECT_EQ(doc.albumId(), QStringLiteral("zzzz"));
    EXPECT_TRUE(doc.isEmpty());
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Could not find the pictures in the album"));
    EXPECT_EQ(boxes[0].severity, Severity::Warning);
}

// The document asks its window to show itself, once an album is loaded and before the views
// reload; it never shows a window itself.
TEST_F(AlbumDocTest, OpeningAnAlbumAsksForItsWindowOnlyWhenItLoaded)
{
    struct Case
    {
        const char *what;
        QString path;
        QString albumId;
        QStringList told;
    };
    const Case cases[] = {
        {"loaded", m_dbPath, m_albumId, {QStringLiteral("show"), QStringLiteral("reloaded")}},
        {"unknown album", m_dbPath, QStringLiteral("zzzz"), {QStringLiteral("reloaded")}},
        {"no database", m_dir.filePath(QStringLiteral("nothing.mdb")), m_albumId, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MessageCapture messages;
        CAlbumDoc doc;
        QWidget window;
        doc.setMainWindow(&window);
        QStringList told;
        QObject::connect(&doc, &CAlbumDoc::showRequested, &doc,
                         [&] { told << QStringLiteral("show"); });
        QObject::connect(&doc, &CAlbumDoc::albumReloaded, &doc,
                         [&] { told << QStringLiteral("reloaded"); });
        doc.openAlbum(c.path, c.albumId);
        EXPECT_EQ(told, c.told);
        EXPECT_FALSE(window.isVisible());
        doc.setMainWindow(nullptr);
    }
}

TEST_F(AlbumDocTest, MissingDatabaseFileFailsWithTheDatabaseReport)
{
    MessageCapture messages;
    CAlbumDoc doc;
    EXPECT_EQ(statusOf(doc.openAlbum(m_dir.filePath(QStringLiteral("nothing.mdb")), m_albumId)),
              E_FAIL);
    EXPECT_FALSE(doc.isDatabaseOpen());
    EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Database error:\n")));
    // Nothing was created where the file was named.
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("nothing.mdb"))));
}

TEST_F(AlbumDocTest, WithoutDatabaseEveryOperationFailsQuietly)
{
    MessageCapture messages;
    CAlbumDoc doc;
    doc.newDocument();
    EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
    CPicData picture = makePicture(10, 10);
    CPicItem *item = nullptr;
    EXPECT_FALSE(doc.loadAlbum(m_albumId));
    EXPECT_EQ(statusOf(doc.addPicture(&item, QStringLiteral("abcde"), nullptr, nullptr)), E_FAIL);
    EXPECT_EQ(statusOf(doc.addNewPicture(picture, PictureRecord(), true, nullptr, &item)), E_FAIL);
    EXPECT_EQ(item, nullptr);
    PictureRecord record;
    EXPECT_FALSE(doc.getPictureRecord(QStringLiteral("abcde"), record));
    EXPECT_EQ(doc.getCachedPicture(QStringLiteral("abcde")), nullptr);
    EXPECT_FALSE(doc.deleteAllPictures(false));
    EXPECT_FALSE(doc.prefetch(0, 8));
    // What other programs tell an album: nothing to rename, refresh, remove or select.
    HintLog hints(&doc);
    for (int code : {0, 1, 2, 3, 4})
        EXPECT_EQ(statusOf(doc.notify(code, QStringLiteral("abcde"), 0, 0)), E_FAIL) << code;
    EXPECT_EQ(statusOf(doc.selectPicture(QStringLiteral("abcde"))), E_FAIL);
    EXPECT_EQ(doc.title(), QStringLiteral("(none)"));
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_EQ(doc.pendingRefreshCount(), 0);
    EXPECT_TRUE(hints.hints.empty());
    EXPECT_TRUE(messages.take().empty());
}

TEST_F(AlbumDocTest, IdentifierInOtherLettersFindsTheAlbumAsTheDatabaseComparesText)
{
    MessageCapture messages;
    addNew(QStringLiteral("a"));
    addNew(QStringLiteral("b"));
    const QString mixed = m_albumId.left(2).toUpper() + m_albumId.mid(2);
    for (const QString &asked : {m_albumId.toUpper(), mixed}) {
        SCOPED_TRACE(asked.toStdString());
        CAlbumDoc doc;
        ASSERT_EQ(statusOf(doc.openAlbum(m_dbPath, asked)), S_OK);
        EXPECT_EQ(doc.albumId(), m_albumId) << "the album's own identifier";
        EXPECT_EQ(doc.title(), QStringLiteral("Holidays"));
        EXPECT_EQ(doc.count(), 2);
        // Changes go to the album's own link rows.
        ASSERT_EQ(statusOf(doc.addNewPicture(makePicture(40, 30), PictureRecord(), false, nullptr)),
                  S_OK);
        EXPECT_EQ(linkRows(m_albumId).size(), 3);
        ASSERT_EQ(statusOf(doc.removePicture(doc.itemAt(2), false, true)), S_OK);
    }
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(countRows(m_dbPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMPICS WHERE "
                                       "ALBUMID <> ? AND ALBUMID <> '000'"),
                        {m_albumId}),
              0);
}

// ---------------------------------------------------------------------------------------------
// Adding and order keys

TEST_F(AlbumDocTest, FirstPictureGetsBbbbbAndOneDroppedInFrontBbbbaz)
{
    HintLog log(m_doc.get());
    CPicItem *first = addNew(QStringLiteral("first"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->orderKey(), QStringLiteral("bbbbb"));
    CPicItem *front = addNew(QStringLiteral("front"), 320, 240, first);
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->orderKey(), QStringLiteral("bbbbaz"));
    EXPECT_EQ(m_doc->itemAt(0), front);
    EXPECT_EQ(m_doc->itemAt(1), first);
    EXPECT_EQ(linkRows(m_albumId), QStringList({front->picId() + QStringLiteral("\tbbbbaz"),
                                                first->picId() + QStringLiteral("\tbbbbb")}));
    ASSERT_EQ(log.hints.size(), 2u);
    EXPECT_EQ(log.hints[0], std::make_pair(UpdateHint::Added, first));
    EXPECT_EQ(log.hints[1], std::make_pair(UpdateHint::Added, front));
}

TEST_F(AlbumDocTest, NewPictureIsStoredWholeWithItsRecordThumbnailAndLink)
{
    CPicItem *item = addNew(QStringLiteral("sea"), 800, 600);
    ASSERT_NE(item, nullptr);
    const QString id = item->picId();
    EXPECT_EQ(id.size(), kPictureIdLength);
    for (QChar c : id)
        EXPECT_TRUE(c >= QLatin1Char('a') && c <= QLatin1Char('z'));
    EXPECT_EQ(records(m_dbPath, id), 1);
    EXPECT_EQ(rows(m_dbPath, QStringLiteral("SELECT NAME FROM VT_PICINFO WHERE PICID = ?"), {id}),
              QStringList{QStringLiteral("sea")});
    ASSERT_NE(item->cachedRecord(), nullptr);
    EXPECT_EQ(item->cachedRecord()->id, id);

    CVTPicSet images(m_doc->database());
    CPicData thumbnail;
    ASSERT_TRUE(images.read(id, CVTPicSet::ImageThumbnail, thumbnail));
    EXPECT_EQ(thumbnail.kind(), PicKindJpeg);
    EXPECT_LE(thumbnail.width(), 200);
    EXPECT_LE(thumbnail.height(), 143);
    EXPECT_EQ(thumbnail.size(), QSize(191, 143)); // 800 x 600 kept in proportion
    CPicData picture;
    ASSERT_TRUE(images.read(id, CVTPicSet::ImagePicture, picture));
    EXPECT_EQ(picture.size(), QSize(800, 600));

    // Without the thumbnail flag only image 0 is stored.
    CPicItem *plain = addNew(QStringLiteral("plain"), 100, 80, nullptr, false);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(storedImages(m_dbPath, plain->picId()), 1);
}

TEST_F(AlbumDocTest, AddPictureLinksAnExistingPictureWithOneRow)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    CPicItem *b = addNew(QStringLiteral("b"));
    const QString other = addAlbum(m_dbPath, QStringLiteral("Other"));
    CAlbumDoc doc;
    ASSERT_EQ(statusOf(doc.openAlbum(m_dbPath, other)), S_OK);
    HintLog log(&doc);
    CPicItem *first = nullptr, *second = nullptr;
    EXPECT_EQ(statusOf(doc.addPicture(&first, a->picId(), nullptr, nullptr)), S_OK);
    EXPECT_EQ(statusOf(doc.addPicture(&second, b->picId(), a->cachedRecord(), first)), S_OK);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(doc.itemAt(0), second);
    EXPECT_EQ(second->orderKey(), QStringLiteral("bbbbaz"));
    EXPECT_EQ(second->cachedRecord()->name, QStringLiteral("a")); // the copy it was given
    EXPECT_EQ(linkRows(other).size(), 2);
    EXPECT_EQ(log.numbers(), (std::vector<UpdateHint>{UpdateHint::Added, UpdateHint::Added}));
}

TEST_F(AlbumDocTest, KeysThatLeaveNoRoomAreSpreadOutInsteadOfLeftEmpty)
{
    // Two neighbours with no key between them within 20 letters.
    CPicItem *a = addNew(QStringLiteral("a"));
    CPicItem *b = addNew(QStringLiteral("b"));
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("UPDATE VT_ALBUMPICS SET ORDERINDEX = ? WHERE PICID = ?"),
                {QStringLiteral("aaaaaaaaaaaaaaaaaaaa"), a->picId()});
        db.exec(QStringLiteral("UPDATE VT_ALBUMPICS SET ORDERINDEX = ? WHERE PICID = ?"),
                {QStringLiteral("aaaaaaaaaaaaaaaaaaab"), b->picId()});
    }
    openDocument(m_albumId);
    CPicItem *newB = m_doc->itemAt(1);
    CPicItem *between = addNew(QStringLiteral("between"), 320, 240, newB);
    ASSERT_NE(between, nullptr);
    const QStringList links = linkRows(m_albumId);
    ASSERT_EQ(links.size(), 3);
    EXPECT_TRUE(links[1].startsWith(between->picId()));
    // The keys in memory are the ones in the file, all non-empty and in order.
    EXPECT_EQ(orderOfItems(), links);
    for (const QString &row : links)
        EXPECT_FALSE(row.section(QLatin1Char('\t'), 1).isEmpty());

    // Moving into a gap that has no room either.
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("UPDATE VT_ALBUMPICS SET ORDERINDEX = 'aaaaaaaaaaaaaaaaaaaa' "
                               "WHERE PICID = ?"),
                {m_doc->itemAt(0)->picId()});
        db.exec(QStringLiteral("UPDATE VT_ALBUMPICS SET ORDERINDEX = 'aaaaaaaaaaaaaaaaaaab' "
                               "WHERE PICID = ?"),
                {m_doc->itemAt(1)->picId()});
    }
    openDocument(m_albumId);
    CPicItem *last = m_doc->itemAt(2);
    EXPECT_EQ(statusOf(m_doc->movePicture(last, m_doc->itemAt(1))), S_OK);
    EXPECT_EQ(m_doc->itemAt(1), last);
    EXPECT_EQ(orderOfItems(), linkRows(m_albumId));
}

// ---------------------------------------------------------------------------------------------
// Moving

TEST_F(AlbumDocTest, MovingBeforeItselfOrToTheEndWhenLastChangesNothing)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    CPicItem *b = addNew(QStringLiteral("b"));
    const QStringList before = linkRows(m_albumId);
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->movePicture(a, a)), S_OK);
    EXPECT_EQ(statusOf(m_doc->movePicture(b, nullptr)), S_OK);
    EXPECT_EQ(linkRows(m_albumId), before);
    EXPECT_EQ(orderOfItems(), before);
    EXPECT_TRUE(log.hints.empty());
}

TEST_F(AlbumDocTest, MovingRewritesOneLinkRowAndTellsTheViewsLeaveThenArrive)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    CPicItem *b = addNew(QStringLiteral("b"));
    CPicItem *c = addNew(QStringLiteral("c"));
    const QStringList before = linkRows(m_albumId);
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->movePicture(c, a)), S_OK);
    EXPECT_EQ(m_doc->items(), (QList<CPicItem *>{c, a, b}));
    const QStringList after = linkRows(m_albumId);
    EXPECT_EQ(after, orderOfItems());
    // Only c's row changed.
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(log.hints, (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Removing, c},
                                                                         {UpdateHint::Added, c}}));
    // To the end.
    EXPECT_EQ(statusOf(m_doc->movePicture(c, nullptr)), S_OK);
    EXPECT_EQ(m_doc->items(), (QList<CPicItem *>{a, b, c}));
    EXPECT_EQ(linkRows(m_albumId), orderOfItems());
}

// ---------------------------------------------------------------------------------------------
// Removing

struct RemoveCase
{
    const char *name;
    bool inDeletedAlbum;
    bool keep;
    bool pictureSurvives; // record and images stay
    bool linkInDeleted;   // a link row in "000" afterwards
};

class RemoveTest : public AlbumFixture, public ::testing::WithParamInterface<RemoveCase>
{
};

TEST_P(RemoveTest, RemovesLinkAndWhereDeletedRecordAndImages)
{
    const RemoveCase &c = GetParam();
    if (c.inDeletedAlbum)
        openDocument(deletedAlbumId());
    CPicItem *stay = addNew(QStringLiteral("stay"));
    CPicItem *item = addNew(QStringLiteral("gone"));
    const QString id = item->picId();
    const QString album = m_doc->albumId();
    ASSERT_EQ(storedImages(m_dbPath, id), 2);
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->removePicture(item, c.keep, true)), S_OK);
    EXPECT_EQ(m_doc->items(), QList<CPicItem *>{stay});
    EXPECT_EQ(log.hints,
              (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Removing, item}}));
    EXPECT_EQ(countRows(m_dbPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMPICS WHERE ALBUMID = ? AND "
                                       "PICID = ?"),
                        {album, id}),
              c.inDeletedAlbum && c.linkInDeleted ? 1 : 0);
    EXPECT_EQ(records(m_dbPath, id), c.pictureSurvives ? 1 : 0);
    EXPECT_EQ(storedImages(m_dbPath, id), c.pictureSurvives ? 2 : 0);
    const QStringList deleted = linkRows(deletedAlbumId());
    const bool inDeleted = std::any_of(deleted.begin(), deleted.end(),
                                       [&](const QString &r) { return r.startsWith(id); });
    EXPECT_EQ(inDeleted, c.linkInDeleted);
    if (c.linkInDeleted) {
        EXPECT_TRUE(deleted.last().startsWith(id)); // at the end of "Deleted Pictures"
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveTest,
    ::testing::Values(RemoveCase{"KeepMovesToDeletedPictures", false, true, true, true},
                      RemoveCase{"WithoutKeepDeletes", false, false, false, false},
                      RemoveCase{"InDeletedPicturesKeepStillDeletes", true, true, false, false},
                      RemoveCase{"InDeletedPicturesDeletes", true, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AlbumDocTest, DeletingThePictureOnTheClipboardEmptiesItMovingDoesNot)
{
    CPicItem *moved = addNew(QStringLiteral("moved"));
    CPicItem *deleted = addNew(QStringLiteral("deleted"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto put = [&](CPicItem *item) {
        auto *data = new QMimeData;
        data->setData(pictureRecordMimeType(),
                      encodePicRecord(kPicRecordPictureFormat, m_albumId, item->picId()));
        clipboard->setMimeData(data);
    };
    put(moved);
    m_doc->removePicture(moved, true, true);
    ASSERT_NE(clipboard->mimeData(), nullptr);
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(pictureRecordMimeType()));

    // Another picture's record stays too.
    put(deleted);
    CPicItem *other = addNew(QStringLiteral("other"));
    m_doc->removePicture(other, false, true);
    EXPECT_TRUE(clipboard->mimeData()->hasFormat(pictureRecordMimeType()));

    m_doc->removePicture(deleted, false, true);
    EXPECT_FALSE(clipboard->mimeData() &&
                 clipboard->mimeData()->hasFormat(pictureRecordMimeType()));
}

// ---------------------------------------------------------------------------------------------
// Deleting all

TEST_F(AlbumDocTest, DeleteAllInDeletedPicturesDeletesEveryPicture)
{
    openDocument(deletedAlbumId());
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << addNew(QStringLiteral("p%1").arg(i))->picId();
    bool offeredMove = true;
    m_doc->setDeleteAllChooser([&](bool inDeleted, bool &keep) {
        offeredMove = !inDeleted;
        keep = true; // asked to keep: there is nowhere to keep them
        return true;
    });
    HintLog log(m_doc.get());
    EXPECT_TRUE(m_doc->deleteAll());
    EXPECT_FALSE(offeredMove);
    EXPECT_TRUE(m_doc->isEmpty());
    EXPECT_TRUE(linkRows(deletedAlbumId()).isEmpty());
    for (const QString &id : ids) {
        EXPECT_EQ(records(m_dbPath, id), 0);
        EXPECT_EQ(storedImages(m_dbPath, id), 0);
    }
    EXPECT_EQ(log.numbers(), std::vector<UpdateHint>{UpdateHint::Reloaded});
}

TEST_F(AlbumDocTest, DeleteAllWithMoveKeepsThePicturesInDeletedPictures)
{
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << addNew(QStringLiteral("p%1").arg(i))->picId();
    m_doc->setDeleteAllChooser([](bool, bool &keep) {
        keep = true;
        return true;
    });
    EXPECT_TRUE(m_doc->deleteAll());
    EXPECT_TRUE(linkRows(m_albumId).isEmpty());
    QStringList inDeleted;
    for (const QString &row : linkRows(deletedAlbumId()))
        inDeleted << row.section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(inDeleted, ids); // in their order, at the end
    for (const QString &id : ids)
        EXPECT_EQ(records(m_dbPath, id), 1);
}

TEST_F(AlbumDocTest, DeleteAllAnsweredNoChangesNothing)
{
    addNew(QStringLiteral("a"));
    m_doc->setDeleteAllChooser([](bool, bool &) { return false; });
    EXPECT_FALSE(m_doc->deleteAll());
    EXPECT_EQ(m_doc->count(), 1);
    EXPECT_EQ(linkRows(m_albumId).size(), 1);
}

TEST_F(AlbumDocTest, DeleteAllThroughItsDialogAndStoppedFromTheProgressDialog)
{
    for (int i = 0; i < 6; ++i)
        addNew(QStringLiteral("p%1").arg(i), 64, 48);
    QWidget owner;
    owner.show();
    m_doc->setMainWindow(&owner);
    QString shownText, shownCaption;
    bool ownerDisabled = false;
    int animationFrames = 0;
    // Answer the dialog with "Delete", then press Stop once two pictures are gone.
    QTimer driver;
    driver.setInterval(0);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() == QLatin1String("deleteAllDialog") && w->isVisible()) {
                w->findChild<QAbstractButton *>(QStringLiteral("delete"))->click();
                w->findChild<QPushButton *>(QStringLiteral("yes"))->click();
            }
            auto *progress = qobject_cast<ProgressDialog *>(w);
            if (progress && progress->isVisible() && progress->position() >= 2) {
                shownText = progress->text();
                shownCaption = progress->windowTitle();
                ownerDisabled = !owner.isEnabled();
                animationFrames = progress->animationFrameCount();
                progress->findChild<QPushButton *>(QStringLiteral("stop"))->click();
            }
        }
    });
    driver.start();
    EXPECT_FALSE(m_doc->deleteAll());
    driver.stop();
    EXPECT_EQ(m_doc->count(), 4);
    EXPECT_EQ(linkRows(m_albumId).size(), 4);
    EXPECT_TRUE(linkRows(deletedAlbumId()).isEmpty()); // deleted, not moved
    EXPECT_EQ(shownCaption, QStringLiteral("Delete All Pictures"));
    EXPECT_EQ(shownText, QStringLiteral("Deleting all pictures from the album \"Holidays\""));
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(animationFrames, 20);
    EXPECT_TRUE(owner.isEnabled());
    m_doc->setMainWindow(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Records

TEST_F(AlbumDocTest, UpdatePictureRecordWritesItAndTellsTheViews)
{
    CPicItem *item = addNew(QStringLiteral("old"));
    openDocument(m_albumId);
    item = m_doc->itemAt(0);
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->updatePictureRecord(item)), S_FALSE); // nothing read yet
    PictureRecord *record = item->editableRecord();
    ASSERT_NE(record, nullptr);
    record->name = QStringLiteral("new name");
    record->description = QStringLiteral("by the sea");
    EXPECT_EQ(statusOf(m_doc->updatePictureRecord(item)), S_OK);
    EXPECT_EQ(rows(m_dbPath,
                   QStringLiteral("SELECT NAME, DESCRIPTION FROM VT_PICINFO WHERE PICID = ?"),
                   {item->picId()}),
              QStringList{QStringLiteral("new name\tby the sea")});
    EXPECT_EQ(log.hints,
              (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Changed, item}}));
}

TEST_F(AlbumDocTest, ItemWithoutRecordRowIsNotAskedAgainAndShowsEmptyCaption)
{
    CPicItem *item = addNew(QStringLiteral("x"));
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("DELETE FROM VT_PICINFO WHERE PICID = ?"), {item->picId()});
    }
    openDocument(m_albumId);
    item = m_doc->itemAt(0);
    MessageCapture messages;
    EXPECT_EQ(item->record(), nullptr);
    const int runs = m_doc->picInfoSet()->queryRuns();
    EXPECT_EQ(item->name(), QString());
    EXPECT_EQ(m_doc->picInfoSet()->queryRuns(), runs);
    EXPECT_TRUE(messages.take().empty());
}

// ---------------------------------------------------------------------------------------------
// Notify and SelectPicture

TEST_F(AlbumDocTest, NotifyAddedAppendsAMissingPictureWithoutWritingALinkRow)
{
    addNew(QStringLiteral("a"));
    // Another program stores a picture in this album.
    StoredPicture stored;
    {
        Database db;
        db.open(m_dbPath);
        PictureRecord record;
        record.name = QStringLiteral("from elsewhere");
        CPicData picture = makePicture(40, 30, 7);
        ASSERT_TRUE(storeNewPicture(db, m_albumId, record, picture, StoreOptions(), true, &stored));
    }
    const QStringList links = linkRows(m_albumId);
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->notify(1, stored.picId, 0, 0)), S_OK);
    ASSERT_EQ(m_doc->count(), 2);
    CPicItem *added = m_doc->itemAt(1);
    EXPECT_EQ(added->picId(), stored.picId);
    EXPECT_EQ(linkRows(m_albumId), links); // nothing written
    ASSERT_FALSE(log.hints.empty());
    EXPECT_EQ(log.hints[0], std::make_pair(UpdateHint::Added, added));
    // The refresh reads the record at the first try and is done.
    EXPECT_FALSE(m_doc->processRefreshQueue());
    EXPECT_EQ(m_doc->pendingRefreshCount(), 0);
    ASSERT_NE(added->cachedRecord(), nullptr);
    EXPECT_EQ(added->cachedRecord()->name, QStringLiteral("from elsewhere"));

    // Told again: not added twice.
    EXPECT_EQ(statusOf(m_doc->notify(1, stored.picId, 0, 0)), S_OK);
    EXPECT_EQ(m_doc->count(), 2);
}

TEST_F(AlbumDocTest, NotifyCodesRenameRemoveAndRefuse)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    const QString id = a->picId();
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->notify(0, QStringLiteral("Summer"), 0, 0)), S_OK);
    EXPECT_EQ(m_doc->albumName(), QStringLiteral("Summer"));
    EXPECT_EQ(m_doc->title(), QStringLiteral("Summer"));
    EXPECT_EQ(statusOf(m_doc->notify(2, QStringLiteral("nopic"), 0, 0)), S_FALSE);
    EXPECT_EQ(m_doc->count(), 1);
    EXPECT_EQ(statusOf(m_doc->notify(2, id, 0, 0)), S_OK);
    EXPECT_TRUE(m_doc->isEmpty());
    EXPECT_EQ(log.hints,
              (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Removing, a}}));
    EXPECT_EQ(records(m_dbPath, id), 1); // the other program owns the database change
    EXPECT_EQ(statusOf(m_doc->notify(4, id, 0, 0)), E_INVALIDARG);
    EXPECT_EQ(statusOf(m_doc->notify(-1, id, 0, 0)), E_INVALIDARG);
}

TEST_F(AlbumDocTest, SelectPictureComparesExactlyAndFailsForUnknownOrEmpty)
{
    CPicItem *a = addNew(QStringLiteral("a"));
    HintLog log(m_doc.get());
    EXPECT_EQ(statusOf(m_doc->selectPicture(a->picId().toUpper())), E_FAIL);
    EXPECT_EQ(statusOf(m_doc->selectPicture(QString())), E_FAIL);
    EXPECT_TRUE(log.hints.empty());
    EXPECT_EQ(statusOf(m_doc->selectPicture(a->picId())), S_OK);
    EXPECT_EQ(log.hints, (std::vector<std::pair<UpdateHint, CPicItem *>>{{UpdateHint::Select, a}}));
}

// ---------------------------------------------------------------------------------------------
// Deferred requests and the busy flag

TEST_F(AlbumDocTest, DeferredRequestsRunFromTheEventLoopOnceTheCallHasReturned)
{
    QVariantMap seen;
    int runs = 0;
    m_doc->setRequestHandler(DeferredRequestKind::CameraImport,
                             [&](CAlbumDoc &, const QVariantMap &p) {
                                 seen = p;
                                 ++runs;
                                 return DocResult::Done;
                             });
    int printed = 0;
    QObject::connect(m_doc.get(), &CAlbumDoc::commandPosted, [&](Command id) {
        EXPECT_EQ(id, Command::PrintAlbum);
        ++printed;
    });
    m_doc->postDeferredRequest(DeferredRequestKind::CameraImport, {{QStringLiteral("kind"), 1}});
    m_doc->postDeferredRequest(DeferredRequestKind::PrintAlbum);
    EXPECT_EQ(runs, 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen.value(QStringLiteral("kind")).toInt(), 1);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(statusOf(m_doc->runDeferredRequest(DeferredRequestKind::FileSearch, {})),
              E_NOTIMPL); // no handler
    EXPECT_EQ(statusOf(m_doc->runDeferredRequest(DeferredRequestKind(5), {})), E_NOTIMPL);
    EXPECT_EQ(statusOf(m_doc->runDeferredRequest(DeferredRequestKind(-1), {})), E_NOTIMPL);
}

TEST_F(AlbumDocTest, BusyFlagRefusesASecondAcquisition)
{
    EXPECT_FALSE(m_doc->isBusy());
    EXPECT_TRUE(m_doc->beginBusy());
    EXPECT_FALSE(m_doc->beginBusy());
    EXPECT_TRUE(m_doc->isBusy());
    m_doc->endBusy();
    EXPECT_TRUE(m_doc->beginBusy());
}

// ---------------------------------------------------------------------------------------------
// Clearing

class LazyData : public QMimeData
{
public:
    explicit LazyData(int *renders) : m_renders(renders) {}
    QStringList formats() const override { return {QStringLiteral("application/x-lumora-lazy")}; }
    bool hasFormat(const QString &f) const override { return formats().contains(f); }

protected:
    QVariant retrieveData(const QString &, QMetaType) const override
    {
        ++*m_renders;
        return QByteArray("rendered");
    }

private:
    int *m_renders;
};

TEST_F(AlbumDocTest, ClearingRendersTheCutPictureSoTheClipboardOutlivesTheDocument)
{
    addNew(QStringLiteral("a"));
    int renders = 0;
    auto *data = new LazyData(&renders);
    QGuiApplication::clipboard()->setMimeData(data);
    m_doc->setClipboardSource(data);
    HintLog log(m_doc.get());
    m_doc->clear();
    EXPECT_EQ(renders, 1);
    const QMimeData *now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->data(QStringLiteral("application/x-lumora-lazy")), QByteArray("rendered"));
    EXPECT_TRUE(m_doc->isEmpty());
    EXPECT_EQ(m_doc->title(), QString());
    EXPECT_FALSE(m_doc->isDatabaseOpen());
    EXPECT_EQ(log.numbers(), std::vector<UpdateHint>{UpdateHint::Reloaded});
}

TEST_F(AlbumDocTest, RepairKeysGivesKeylessLinksKeysAndLoadsAgain)
{
    const QString idA = addNew(QStringLiteral("a"))->picId();
    addNew(QStringLiteral("b"));
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("UPDATE VT_ALBUMPICS SET ORDERINDEX = NULL WHERE PICID = ?"), {idA});
    }
    openDocument(m_albumId);
    EXPECT_TRUE(m_doc->repairKeysAndReload());
    EXPECT_EQ(m_doc->count(), 2);
    for (CPicItem *item : m_doc->items())
        EXPECT_FALSE(item->orderKey().isEmpty());
    EXPECT_EQ(m_doc->itemAt(1)->picId(), idA); // the keyless one follows
}
