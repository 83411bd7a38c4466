#pragma once

// CAlbumDoc: the album shown by one album window. It owns the ordered list of the album's
// pictures and the picture source they come from (the database connection, the record sets on
// it and the picture cache); the refresh queue and the deferred requests are units of their
// own that it owns. Every change to the album goes through it: it writes the database first and
// then tells the views with one signal per kind of change (albumReloaded(), pictureAdded(), ...).
// It needs no window: tests and tools drive it headless.
//
// Everything runs on the user-interface thread. Operations that show messages (database
// failures) may run the event loop while a message box is open: do not hold list indexes
// across a call.

#include "album/commands.h"
#include "album/deferredrequests.h"
#include "album/docresult.h"
#include "album/picitem.h"
#include "album/refreshqueue.h"
#include "display/picturecache.h"
#include "display/picturedecoder.h"
#include "display/picturesource.h"
#include "platform/automation.h"
#include "platform/statuscodes.h"

#include <QByteArray>
#include <QList>
#include <QMimeData>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace lumora {

class CAlbumPicSet;
class Database;
class CPicData;
class CPicInfoSet;
class CVTPicSet;
struct PicturePlacement;
struct PreparedPictureFile;
struct StoreOptions;
struct StoreSets;
struct StoredPicture;

class CAlbumDoc : public QObject
{
    Q_OBJECT
public:
    // Refresh after another program changed a picture: tries every 250 ms, for up to 10 s.
    static constexpr qint64 kRefreshRetryMs = RefreshQueue::kRetryMs;
    static constexpr qint64 kRefreshGiveUpMs = RefreshQueue::kGiveUpMs;
    // The largest thumbnail kept as stored image 2.
    static constexpr int kThumbnailWidth = 200;
    static constexpr int kThumbnailHeight = 143;

    explicit CAlbumDoc(QObject *parent = nullptr);
    ~CAlbumDoc() override;

    // ---- The album ----
    const QString &albumId() const { return m_albumId; }
    const QString &albumName() const { return m_albumName; }
    qint16 albumType() const { return m_albumType; }
    // The album "Deleted Pictures" (identifier "000").
    bool isDeletedAlbum() const;
    // The window title: the album name, "(none)" for a new document, empty once cleared.
    const QString &title() const { return m_title; }
    // Notify code 0: the album was renamed.
    void setAlbumName(const QString &name);

    // ---- The picture list, in order-key order (the order on screen) ----
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    // The items the document owns, as a list of their pointers (valid until the list changes).
    const QList<CPicItem *> &items() const;
    CPicItem *itemAt(int index) const;
    int indexOf(const CPicItem *item) const;
    // Exact comparison of identifiers.
    CPicItem *findItem(const QString &picId) const;

    // ---- Database ----
    // Closes the open database first; true when the new one is open with its record sets.
    bool openDatabase(const QString &path);
    void closeDatabase();
    bool isDatabaseOpen() const;
    const QString &databasePath() const { return m_source->path(); }
    // Where the album's pictures come from: views ask it for the pictures of their page and
    // receive them from it (requestPictures(), pictureArrived()).
    PictureSource &pictureSource() const { return *m_source; }
    Database *database() const { return m_source->database(); }
    CPicInfoSet *picInfoSet() const { return m_source->picInfoSet(); }
    CAlbumPicSet *albumPicSet() const { return m_source->albumPicSet(); }
    CVTPicSet *vtPicSet() const { return m_source->vtPicSet(); }
    PictureCache *pictureCache() const { return m_source->cache(); }

    // ---- Document life ----
    // The new-document step: clears the document and titles it "(none)".
    bool newDocument();
    // Deletes every item, empties identifier, name, type and title, closes the database.
    void clear();

    // Loads the album from the open database (albumReloaded() is the caller's). The identifier is
    // compared ignoring case; the document then holds the album's own spelling of it.
    bool loadAlbum(const QString &albumId);
    // LoadAlbum: new document, open the database, load the album, showRequested() once it is
    // loaded, albumReloaded(). Done; Failed when the database or the album cannot be read;
    // Unexpected when the document cannot be cleared.
    DocResult openAlbum(const QString &databasePath, const QString &albumId);
    // The developer commands Ctrl+1..3 (which: 1..3): an album of ../Mnemo.mdb.
    DocResult openDeveloperAlbum(int which);
    // Ctrl+I: repairs the album's order keys and loads it again from the same database.
    bool repairKeysAndReload();

    // ---- Changes (Done, or what failed; Failed at once without a database) ----
    // Links an existing picture into the album before `before` (or at the end); pictureAdded().
    DocResult addPicture(CPicItem **newItem, const QString &picId, const PictureRecord *record,
                         CPicItem *before);
    // Stores a new picture (identifier, record, stored image 0, thumbnail as image 2 when asked,
    // link row; one transaction) and adds it to the list before `before` or at the end.
    // options: how image 0 is stored (none: as it is; a dropped file: wanted kind 9).
    DocResult addNewPicture(const CPicData &picture, const PictureRecord &record,
                            bool storeThumbnail, CPicItem *before, CPicItem **newItem = nullptr,
                            const StoreOptions *options = nullptr);
    // Stores a picture file made ready by preparePictureFile() at the end of the album, as
    // addNewPicture() does; NothingToDo (nothing stored) when the file is not a picture after all.
    DocResult addPictureFile(const PreparedPictureFile &prepared);
    // Moves the item before `before` (or to the end); nothing to do when it is there already.
    DocResult movePicture(CPicItem *item, CPicItem *before);
    // keep: to the end of "Deleted Pictures" (deleted outright in that album). notify:
    // pictureRemoving() before the item leaves the list. The item is deleted; always Done.
    DocResult removePicture(CPicItem *item, bool keep, bool notify);
    // Writes the item's record; pictureChanged(). NothingToDo when the item holds no record.
    DocResult updatePictureRecord(CPicItem *item);
    // The command "Delete All...": the dialog, then deleteAllPictures().
    bool deleteAll();
    // Removes every picture (keep: move them to "Deleted Pictures") under the progress dialog;
    // albumReloaded(). False when stopped or when a picture could not be removed.
    bool deleteAllPictures(bool keep);

    // ---- Changes a drop or a paste makes (albumdoc_drop.cpp) ----
    // Copies a picture of this database (record, stored image 0 and its thumbnail as stored)
    // under a new identifier into the album before `before` (or at the end), as addNewPicture()
    // does. Done with the new item; Failed when the picture cannot be read or stored, or when
    // the document was deleted while a message was shown (the caller's QPointer tells).
    DocResult copyPicture(const QString &picId, CPicItem *before, CPicItem **newItem);
    // Stores dropped picture files as references to them (wanted kind 9), in order before
    // `before` or at the end; files the engine cannot read are passed over. Returns the item of
    // the last file stored, or none when nothing was stored.
    CPicItem *addDroppedFiles(const QStringList &paths, CPicItem *before);
    // Stores a picture that came as a bitmap (source type 3, created now) before `before` or at
    // the end. Done with the new item, else the failure of addNewPicture().
    DocResult addDroppedBitmap(const CPicData &picture, CPicItem *before, CPicItem **newItem);
    // Stored image 0 of a picture, as it is stored; false without a database or image.
    bool readStoredPicture(const QString &picId, CPicData &picture);

    // ---- Reading ----
    // False without a database, when the record cannot be read, or while the database does
    // not answer (no message then).
    bool getPictureRecord(const QString &picId, PictureRecord &record);
    enum class RecordResult
    {
        Found,
        Missing, // the database answered: no such record
        Failed,  // no database, or it did not answer (reported once)
    };
    RecordResult readPictureRecord(const QString &picId, PictureRecord &record);
    // From the picture cache, loading on a miss; the placeholder for unreadable pictures.
    // Valid until the cache next changes (see picturecache.h).
    CPicData *getCachedPicture(const QString &picId);
    // The active view's display mode (DisplayFlag bits and target size).
    void setDisplayMode(int flags, int width, int height);
    void emptyCache();
    // Idle work of the active view: the first picture not yet cached among `count` items from
    // `firstIndex` goes into the cache, decoded on the source's threads; true when one was
    // loaded or is on its way (call again once it has arrived: the source's pictureDecoded()),
    // false when done or full. One is on its way at a time: the source's finishDecoding() waits
    // for it.
    bool prefetch(int firstIndex, int count);

    // ---- Other programs' changes (Notify) ----
    // Refreshes the picture once its stored image carries the expected CRC-32 (0 = any) of
    // image 0 / image 2. addIfMissing: a picture not in the list is appended (no link row).
    void queueRefresh(const QString &picId, quint32 crcImage0, quint32 crcImage2,
                      bool addIfMissing);
    int pendingRefreshCount() const;
    // One step of the refresh queue (run from the event loop by the document's own timer);
    // true while entries remain.
    bool processRefreshQueue();
    // Milliseconds for the refresh queue's times (tests replace it).
    void setClock(std::function<qint64()> clock);
    qint64 now() const;

    // The whole Notify method: 0 renamed, 1 added, 2 removed, 3 changed; InvalidArgument else.
    // Failed at once, changing nothing, without a database.
    DocResult notify(int code, const QString &text, quint32 crcImage0, quint32 crcImage2);
    // SelectPicture: selectionRequested() for the item; Failed when it is not in the list or
    // without a database.
    DocResult selectPicture(const QString &picId);

    // ---- Deferred requests ----
    using RequestHandler = DeferredRequests::Handler;
    // The acquisition and printing parts register what runs a request kind.
    void setRequestHandler(DeferredRequestKind kind, RequestHandler handler);
    // Posts the request; it runs once the event loop is back.
    void postDeferredRequest(DeferredRequestKind kind, const QVariantMap &parameters = {});
    // Runs a request now. Kind 4 posts the print command to the main window. Unknown kinds and
    // kinds without a handler: NotSupported.
    DocResult runDeferredRequest(DeferredRequestKind kind, const QVariantMap &parameters);

    // ---- The acquisition busy flag ----
    bool isBusy() const;
    // Sets the flag unless it is set; false when an acquisition runs already.
    bool beginBusy();
    void endBusy();

    // ---- Windows and other programs ----
    // The main window: owner of the progress and delete-all dialogs, receiver of deferred
    // requests. It shows itself when asked (showRequested()); the document never shows it.
    void setMainWindow(QWidget *window);
    QWidget *mainWindow() const { return m_mainWindow; }
    // The picture dragged out of this document (the views set and clear it).
    CPicItem *draggedItem() const { return m_draggedItem; }
    void setDraggedItem(CPicItem *item) { m_draggedItem = item; }
    // The data last placed on the clipboard by Cut/Copy: when the document is cleared while it
    // still is on the clipboard, every format is rendered so that the data outlives it.
    void setClipboardSource(QMimeData *data);
    // Automation connections.
    AutomationObject &slideShow() { return m_slideShow; }
    AutomationObject &spareConnection() { return m_spare; }
    const AutomationObject &controller() const { return m_controller; }
    void setController(const AutomationObject &controller);
    // Close: the main window is asked to close; without one the event loop ends.
    void requestClose();

    // Chooses the Delete All answer without a dialog (tests): returns false for "No", else
    // sets keep. Empty: the dialog is shown.
    using DeleteAllChooser = std::function<bool(bool inDeletedAlbum, bool &keep)>;
    void setDeleteAllChooser(DeleteAllChooser chooser) { m_deleteAllChooser = std::move(chooser); }

signals:
    // Every change of the list or of a picture, for every view; one signal per kind of change
    // (connectToChanges() connects to all of them).
    // The whole album was (re)loaded or emptied: no item held before is valid any more.
    void albumReloaded();
    // The item was added (it is in the list).
    void pictureAdded(lumora::CPicItem *item);
    // The item is about to leave the list (it is still in it).
    void pictureRemoving(lumora::CPicItem *item);
    // The item's image or record changed.
    void pictureChanged(lumora::CPicItem *item);
    // Select the item; none: go to the last page.
    void selectionRequested(lumora::CPicItem *item);
    void titleChanged(const QString &title);
    // An album was loaded: its window should show itself and come to the front.
    void showRequested();
    // The pictures can be read again after the database did not answer: repaint them.
    void picturesRestored();
    // A command for the main window (print album), posted from a deferred request.
    void commandPosted(Command command);

protected:
    bool event(QEvent *event) override;

private:
    // The shared part of adding a new picture: its place in the album, the store's write, the
    // item in the list and pictureAdded().
    DocResult storeAndInsert(const PictureRecord &record, CPicItem *before, CPicItem **newItem,
                             const std::function<bool(const StoreSets &, const PicturePlacement &,
                                                      StoredPicture &)> &store);

    void setTitle(const QString &title);
    QString keyForPlace(CPicItem *before, bool *ok);
    QString makeKey(CPicItem *before, bool *ok);
    bool reloadKeys();
    void insertItem(std::unique_ptr<CPicItem> item, CPicItem *before);
    std::unique_ptr<CPicItem> takeItem(CPicItem *item);
    void deleteItems();
    bool removeFromDatabase(const QString &picId, bool keep);
    void emptyClipboardIfNaming(const QString &picId);
    void flushClipboardSource();
    bool databaseAnswers();
    bool databaseFileIsThere();

    QString m_albumId;
    QString m_albumName;
    qint16 m_albumType = 0;
    QString m_title;
    std::vector<std::unique_ptr<CPicItem>> m_items;
    // items(): the pointers of m_items, made again when the list has changed.
    mutable QList<CPicItem *> m_itemList;
    mutable bool m_itemListStale = false;

    std::unique_ptr<PictureSource> m_source;

    mutable QMutex m_busyLock;
    bool m_busy = false;

    QPointer<QMimeData> m_clipboardSource;
    CPicItem *m_draggedItem = nullptr;
    AutomationObject m_slideShow;
    AutomationObject m_spare;
    AutomationObject m_controller;
    QPointer<QWidget> m_mainWindow;

    RefreshQueue *m_refreshQueue = nullptr; // a child
    DeferredRequests m_requests;
    DeleteAllChooser m_deleteAllChooser;
};

// Calls `slot` in `context` after every change the document reports, whatever its kind (for
// what depends on the whole album, such as whether a command is enabled).
template <typename Slot>
void connectToChanges(const CAlbumDoc *document, const QObject *context, Slot slot)
{
    QObject::connect(document, &CAlbumDoc::albumReloaded, context, slot);
    QObject::connect(document, &CAlbumDoc::pictureAdded, context, slot);
    QObject::connect(document, &CAlbumDoc::pictureRemoving, context, slot);
    QObject::connect(document, &CAlbumDoc::pictureChanged, context, slot);
    QObject::connect(document, &CAlbumDoc::selectionRequested, context, slot);
}

} // namespace lumora
