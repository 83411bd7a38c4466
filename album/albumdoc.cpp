#include "album/albumdoc.h"

#include "album/deletealldialog.h"
#include "album/picturemove.h"
#include "album/refreshqueue.h"
#include "app/progressdialog.h"
#include "database/database.h"
#include "database/identifiers.h"
#include "database/orderkey.h"
#include "display/picturecache.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picrecord52.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

constexpr int kStringNone = 103;             // "(none)"
constexpr int kStringAlbumNotFound = 104;    // "Could not find the pictures in the album"
constexpr int kStringDeletingAll = 109;      // "Deleting all pictures from the album "%1""
constexpr int kStringDeleteAllCaption = 110; // "Delete All Pictures"

// A wait cursor for the length of an operation, when there is a screen to show it on.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Life

CAlbumDoc::CAlbumDoc(QObject *parent) : QObject(parent), m_source(std::make_unique<PictureSource>())
{
    m_refreshQueue = new RefreshQueue(*this);
    connect(m_refreshQueue, &RefreshQueue::refreshed, this, &CAlbumDoc::pictureChanged);
    m_source->setClock(m_refreshQueue->clock());
    connect(m_source.get(), &PictureSource::picturesRestored, this, &CAlbumDoc::picturesRestored);
}

CAlbumDoc::~CAlbumDoc()
{
    m_refreshQueue->clear();
    flushClipboardSource();
    deleteItems();
    closeDatabase();
    m_slideShow.release();
    m_spare.release();
    m_controller.release();
}

bool CAlbumDoc::isDeletedAlbum() const
{
    return m_albumId == deletedAlbumId();
}

void CAlbumDoc::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

void CAlbumDoc::setAlbumName(const QString &name)
{
    m_albumName = name;
    setTitle(name);
}

bool CAlbumDoc::newDocument()
{
    clear();
    setTitle(str(kStringNone));
    return true;
}

void CAlbumDoc::clear()
{
    flushClipboardSource();
    m_refreshQueue->clear();
    const bool hadItems = !m_items.empty();
    deleteItems();
    m_albumId.clear();
    m_albumName.clear();
    m_albumType = 0;
    setTitle(QString());
    closeDatabase();
    // Views must not keep pointers to the items just deleted.
    if (hadItems)
        emit albumReloaded();
}

void CAlbumDoc::deleteItems()
{
    m_draggedItem = nullptr;
    // Out of the list before they go, so that nothing reached from an item's destructor finds
    // it there.
    const std::vector<std::unique_ptr<CPicItem>> items = std::exchange(m_items, {});
    m_itemListStale = true;
}

// ---------------------------------------------------------------------------------------------
// The list

const QList<CPicItem *> &CAlbumDoc::items() const
{
    if (m_itemListStale) {
        m_itemList.clear();
        m_itemList.reserve(qsizetype(m_items.size()));
        for (const std::unique_ptr<CPicItem> &item : m_items)
            m_itemList.append(item.get());
        m_itemListStale = false;
    }
    return m_itemList;
}

CPicItem *CAlbumDoc::itemAt(int index) const
{
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].get() : nullptr;
}

int CAlbumDoc::indexOf(const CPicItem *item) const
{
    if (!item)
        return -1;
    const auto it =
        std::find_if(m_items.begin(), m_items.end(),
                     [item](const std::unique_ptr<CPicItem> &p) { return p.get() == item; });
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

CPicItem *CAlbumDoc::findItem(const QString &picId) const
{
    if (picId.isEmpty())
        return nullptr;
    for (const std::unique_ptr<CPicItem> &item : m_items) {
        if (item->picId() == picId)
            return item.get();
    }
    return nullptr;
}

void CAlbumDoc::insertItem(std::unique_ptr<CPicItem> item, CPicItem *before)
{
    const int at = indexOf(before);
    if (at >= 0)
        m_items.insert(m_items.begin() + at, std::move(item));
    else
        m_items.push_back(std::move(item));
    m_itemListStale = true;
}

std::unique_ptr<CPicItem> CAlbumDoc::takeItem(CPicItem *item)
{
    const int at = indexOf(item);
    if (at < 0)
        return nullptr;
    std::unique_ptr<CPicItem> taken = std::move(m_items[size_t(at)]);
    m_items.erase(m_items.begin() + at);
    m_itemListStale = true;
    if (m_draggedItem == item)
        m_draggedItem = nullptr;
    m_refreshQueue->drop(item);
    return taken;
}

// ---------------------------------------------------------------------------------------------
// Database

bool CAlbumDoc::openDatabase(const QString &path)
{
    return m_source->open(path);
}

void CAlbumDoc::closeDatabase()
{
    m_source->close();
}

bool CAlbumDoc::isDatabaseOpen() const
{
    return m_source->isOpen();
}

bool CAlbumDoc::databaseFileIsThere()
{
    // A file removed or renamed while it is open still takes writes, which would then be lost
    // with the file: refuse them instead.
    Database *db = database();
    if (!db)
        return true;
    try {
        db->requireNotMoved();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    return true;
}

bool CAlbumDoc::databaseAnswers()
{
    PictureCache *cache = pictureCache();
    return cache && cache->recheckSource();
}

// ---------------------------------------------------------------------------------------------
// Loading

bool CAlbumDoc::loadAlbum(const QString &albumId)
{
    if (!isDatabaseOpen())
        return false;
    m_albumId = albumId;
    m_albumName = QStringLiteral("???");
    m_albumType = 0;
    try {
        // Compared as the database compares text, ignoring case, the way running album windows
        // are found by their identifier; a row spelt exactly as asked is taken first.
        CAlbumSet albums(database(), CAlbumSet::Binding::NamesOnly);
        albums.setFilter(QStringLiteral("[ALBUMID] = ? COLLATE LUMORA_NOCASE"));
        albums.setSort(QString());
        albums.setParameters({albumId});
        albums.openOrRequery();
        if (albums.isEOF()) {
            albums.close();
            UserMessage::post(kStringAlbumNotFound, Severity::Warning);
            return false;
        }
        while (!albums.isEOF() && albums.albumId() != albumId)
            albums.moveNext();
        if (albums.isEOF())
            albums.moveFirst();
        m_albumId = albums.albumId();
        m_albumName = albums.albumName();
        m_albumType = albums.albumType();
        albums.close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    setTitle(m_albumName);

    // One ordered query over the album's link rows; the picture records are read when a view
    // first needs them.
    try {
        CAlbumPicSet *links = albumPicSet();
        links->doOpenAlbum(m_albumId);
        m_items.reserve(size_t(links->recordCount()));
        for (; !links->isEOF(); links->moveNext()) {
            auto item = std::make_unique<CPicItem>(this, links->picId());
            item->setOrderKey(links->orderIndex());
            m_items.push_back(std::move(item));
        }
        m_itemListStale = true;
        links->close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    return true;
}

DocResult CAlbumDoc::openAlbum(const QString &databasePath, const QString &albumId)
{
    WaitCursor wait;
    if (!newDocument())
        return DocResult::Unexpected;
    if (!openDatabase(databasePath))
        return DocResult::Failed;
    const bool loaded = loadAlbum(albumId);
    if (loaded)
        emit showRequested();
    // The views show what is there, also the part of an album whose reading failed.
    emit albumReloaded();
    return loaded ? DocResult::Done : DocResult::Failed;
}

DocResult CAlbumDoc::openDeveloperAlbum(int which)
{
    static const char *const ids[] = {"000", "c", "sjny"};
    if (which < 1 || which > 3)
        return DocResult::InvalidArgument;
    const QString path =
        QDir::current().absoluteFilePath(QStringLiteral("../") + Database::defaultFileName());
    return openAlbum(QDir::cleanPath(path), QString::fromLatin1(ids[which - 1]));
}

bool CAlbumDoc::repairKeysAndReload()
{
    if (!isDatabaseOpen())
        return false;
    const QString path = databasePath();
    const QString id = m_albumId;
    albumPicSet()->repairKeys(id);
    return openAlbum(path, id) == DocResult::Done;
}

// ---------------------------------------------------------------------------------------------
// Order keys

QString CAlbumDoc::keyForPlace(CPicItem *before, bool *ok)
{
    QString key;
    const int at = indexOf(before);
    if (at > 0)
        *ok = orderKeyBetween(m_items[size_t(at - 1)]->orderKey(), before->orderKey(),
                              kOrderKeyMaxLength, key);
    else if (at == 0)
        *ok = orderKeyBefore(before->orderKey(), kOrderKeyMaxLength, key);
    else
        *ok = orderKeyAfter(m_items.empty() ? QString() : m_items.back()->orderKey(),
                            kOrderKeyMaxLength, key);
    return key;
}

bool CAlbumDoc::reloadKeys()
{
    // The keys as the database now has them, by picture.
    QHash<QString, QString> keys;
    try {
        albumPicSet()->doOpenAlbum(m_albumId);
        for (; !albumPicSet()->isEOF(); albumPicSet()->moveNext())
            keys.insert(albumPicSet()->picId(), albumPicSet()->orderIndex());
        albumPicSet()->close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    for (const std::unique_ptr<CPicItem> &item : m_items) {
        auto it = keys.constFind(item->picId());
        if (it != keys.cend())
            item->setOrderKey(*it);
    }
    return true;
}

QString CAlbumDoc::makeKey(CPicItem *before, bool *ok)
{
    QString key = keyForPlace(before, ok);
    if (*ok)
        return key;
    // The neighbours leave no room within the length: spread the album's keys out, then make
    // the key from the new neighbours.
    if (!albumPicSet()->respaceKeys(m_albumId) || !reloadKeys())
        return key;
    return keyForPlace(before, ok);
}

// ---------------------------------------------------------------------------------------------
// Changes

DocResult CAlbumDoc::addPicture(CPicItem **newItem, const QString &picId,
                                const PictureRecord *record, CPicItem *before)
{
    if (newItem)
        *newItem = nullptr;
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (!databaseFileIsThere())
        return DocResult::Failed;
    try {
        bool ok = false;
        const QString key = makeKey(before, &ok);
        if (!albumPicSet()->addPicture(m_albumId, picId, key))
            return DocResult::Failed;
        auto item = std::make_unique<CPicItem>(this, picId, record);
        item->setOrderKey(key);
        CPicItem *added = item.get();
        insertItem(std::move(item), before);
        emit pictureAdded(added);
        if (newItem)
            *newItem = added;
        return DocResult::Done;
    } catch (...) {
        return DocResult::Unexpected;
    }
}

DocResult CAlbumDoc::addNewPicture(const CPicData &picture, const PictureRecord &record,
                                   bool storeThumbnail, CPicItem *before, CPicItem **newItem,
                                   const StoreOptions *options)
{
    return storeAndInsert(
        record, before, newItem,
        [&](const StoreSets &sets, const PicturePlacement &placement, StoredPicture &stored) {
            return storeNewPicture(sets, m_albumId, record, picture,
                                   options ? *options : StoreOptions(), storeThumbnail, &stored,
                                   placement);
        });
}

DocResult CAlbumDoc::addPictureFile(const PreparedPictureFile &prepared)
{
    if (prepared.result != AddFileResult::Added) {
        prepared.queueMessages();
        return prepared.result == AddFileResult::NotPicture ? DocResult::NothingToDo
                                                            : DocResult::Failed;
    }
    return storeAndInsert(
        prepared.record, nullptr, nullptr,
        [&](const StoreSets &sets, const PicturePlacement &placement, StoredPicture &stored) {
            return storePictureFile(sets, m_albumId, prepared, placement, &stored) ==
                   AddFileResult::Added;
        });
}

DocResult CAlbumDoc::storeAndInsert(
    const PictureRecord &record, CPicItem *before, CPicItem **newItem,
    const std::function<bool(const StoreSets &, const PicturePlacement &, StoredPicture &)> &store)
{
    if (newItem)
        *newItem = nullptr;
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (!databaseFileIsThere())
        return DocResult::Failed;
    try {
        PicturePlacement placement;
        bool ok = false;
        placement.orderKey = keyForPlace(before, &ok);
        if (!ok) {
            // The store spreads the album's keys out and places the picture itself.
            placement.orderKey.clear();
            if (indexOf(before) >= 0)
                placement.beforePicId = before->picId();
        }
        StoredPicture stored;
        const StoreSets sets{*picInfoSet(), *vtPicSet(), *albumPicSet()};
        if (!store(sets, placement, stored))
            return DocResult::Failed;
        if (stored.keysRespaced)
            reloadKeys();
        PictureRecord kept = record;
        kept.id = stored.picId;
        auto item = std::make_unique<CPicItem>(this, stored.picId, &kept);
        item->setOrderKey(stored.orderKey);
        CPicItem *added = item.get();
        insertItem(std::move(item), before);
        emit pictureAdded(added);
        if (newItem)
            *newItem = added;
        return DocResult::Done;
    } catch (...) {
        return DocResult::Unexpected;
    }
}

DocResult CAlbumDoc::movePicture(CPicItem *item, CPicItem *before)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (indexOf(item) < 0)
        return DocResult::InvalidArgument;
    if (indexOf(before) < 0)
        before = nullptr;
    CPicItem *target = before ? before : (m_items.empty() ? nullptr : m_items.back().get());
    if (before == item || target == item)
        return DocResult::Done;
    if (!databaseFileIsThere())
        return DocResult::Failed;
    try {
        bool ok = false;
        const QString key = makeKey(before, &ok);
        if (!albumPicSet()->setPictureKey(m_albumId, item->picId(), key))
            return DocResult::Failed;
        emit pictureRemoving(item);
        // The views may have run the event loop; the item may be gone by now.
        const int at = indexOf(item);
        if (at < 0)
            return DocResult::Done;
        std::unique_ptr<CPicItem> moving = std::move(m_items[size_t(at)]);
        m_items.erase(m_items.begin() + at);
        moving->setOrderKey(key);
        insertItem(std::move(moving), before);
        emit pictureAdded(item);
        return DocResult::Done;
    } catch (...) {
        return DocResult::Unexpected;
    }
}

bool CAlbumDoc::removeFromDatabase(const QString &picId, bool keep)
{
    if (!databaseFileIsThere())
        return false;
    // Link row, images and record go together: a crash leaves the picture whole or gone.
    std::optional<Transaction> transaction;
    try {
        transaction.emplace(*database());
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    bool deleted = false;
    if (!albumPicSet()->removePicture(m_albumId, picId, keep, deleted) && !databaseAnswers())
        return false;
    if (deleted) {
        vtPicSet()->deletePicture(picId);
        picInfoSet()->remove(picId);
    }
    try {
        transaction->commit();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    if (deleted) {
        if (PictureCache *cache = pictureCache())
            cache->remove(picId);
        emptyClipboardIfNaming(picId);
    }
    return true;
}

DocResult CAlbumDoc::removePicture(CPicItem *item, bool keep, bool notify)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (indexOf(item) < 0)
        return DocResult::InvalidArgument;
    removeFromDatabase(item->picId(), keep);
    if (notify)
        emit pictureRemoving(item);
    takeItem(item); // deleted here
    return DocResult::Done;
}

DocResult CAlbumDoc::updatePictureRecord(CPicItem *item)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (indexOf(item) < 0)
        return DocResult::InvalidArgument;
    const PictureRecord *record = item->cachedRecord();
    if (!record)
        return DocResult::NothingToDo;
    if (!databaseFileIsThere())
        return DocResult::Failed;
    if (!picInfoSet()->put(item->picId(), *record))
        return DocResult::Failed;
    emit pictureChanged(item);
    return DocResult::Done;
}

bool CAlbumDoc::deleteAll()
{
    if (!isDatabaseOpen() || m_items.empty())
        return false;
    bool keep = false;
    if (m_deleteAllChooser) {
        if (!m_deleteAllChooser(isDeletedAlbum(), keep))
            return false;
    } else {
        DeleteAllDialog dialog(isDeletedAlbum(), m_mainWindow);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        keep = dialog.moveChosen();
    }
    return deleteAllPictures(keep);
}

bool CAlbumDoc::deleteAllPictures(bool keep)
{
    if (!isDatabaseOpen())
        return false;
    keep = keep && !isDeletedAlbum();
    std::unique_ptr<ProgressDialog> progress;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        progress = std::make_unique<ProgressDialog>(
            m_mainWindow, str(kStringDeleteAllCaption),
            keep ? ProgressDialog::kAnimationMove : ProgressDialog::kAnimationDelete, true);
        progress->setText(str(kStringDeletingAll).arg(m_albumName));
        progress->setRange(0, int(m_items.size()));
        progress->setStep(1);
    }
    bool complete = true;
    while (!m_items.empty()) {
        if (progress && progress->checkCancelButton()) {
            complete = false;
            break;
        }
        CPicItem *first = m_items.front().get();
        // A database that has stopped answering ends the run after its one report; the
        // pictures not reached stay in the album.
        const bool removed = removeFromDatabase(first->picId(), keep);
        takeItem(first);
        if (!removed) {
            complete = false;
            break;
        }
        if (progress)
            progress->stepIt();
        if (!isDatabaseOpen())
            break; // cleared while the events were handled
    }
    emit albumReloaded();
    if (progress)
        progress->finish();
    return complete && m_items.empty();
}

// ---------------------------------------------------------------------------------------------
// Reading

CAlbumDoc::RecordResult CAlbumDoc::readPictureRecord(const QString &picId, PictureRecord &record)
{
    CPicInfoSet *records = picInfoSet();
    PictureCache *cache = pictureCache();
    if (!isDatabaseOpen() || !records || !cache)
        return RecordResult::Failed;
    if (cache->sourceBlocked())
        return RecordResult::Failed;
    try {
        records->doFind(picId);
        cache->noteSourceSuccess();
        if (!records->isCurrent(picId))
            return RecordResult::Missing;
        records->getRecord(record);
        return RecordResult::Found;
    } catch (...) {
        // Said once: until the database answers again nothing more is asked of it.
        cache->reportSourceFailure(std::current_exception());
        cache->markSourceUnavailable();
        return RecordResult::Failed;
    }
}

bool CAlbumDoc::getPictureRecord(const QString &picId, PictureRecord &record)
{
    return readPictureRecord(picId, record) == RecordResult::Found;
}

CPicData *CAlbumDoc::getCachedPicture(const QString &picId)
{
    return m_source->getCachedPicture(picId);
}

void CAlbumDoc::setDisplayMode(int flags, int width, int height)
{
    m_source->setDisplayMode(flags, width, height);
}

void CAlbumDoc::emptyCache()
{
    m_source->emptyCache();
}

bool CAlbumDoc::prefetch(int firstIndex, int count)
{
    PictureCache *cache = pictureCache();
    if (!cache || firstIndex < 0 || count <= 0)
        return false;
    // One at a time, as the page's pictures come first: come back when it has arrived.
    if (m_source->isPrefetching())
        return true;
    int walked = 0;
    for (int i = firstIndex; i < int(m_items.size()) && walked < count; ++i) {
        ++walked;
        if (cache->isNearlyFull() && cache->count() <= count + walked)
            return false;
        const QString picId = m_items[size_t(i)]->picId();
        if (cache->contains(picId) || m_source->isPictureRequested(picId))
            continue;
        switch (m_source->prefetchPicture(picId)) {
        case PictureDecoder::Prefetch::Started:
            UserMessage::flush();
            return true;
        case PictureDecoder::Prefetch::Busy:
            return true;
        case PictureDecoder::Prefetch::Stopped:
            return false; // the database does not answer, or a load is running
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Refreshing pictures that other programs changed

void CAlbumDoc::setClock(std::function<qint64()> clock)
{
    m_refreshQueue->setClock(std::move(clock));
    m_source->setClock(m_refreshQueue->clock());
}

qint64 CAlbumDoc::now() const
{
    return m_refreshQueue->now();
}

int CAlbumDoc::pendingRefreshCount() const
{
    return m_refreshQueue->size();
}

bool CAlbumDoc::processRefreshQueue()
{
    return m_refreshQueue->process();
}

void CAlbumDoc::queueRefresh(const QString &picId, quint32 crcImage0, quint32 crcImage2,
                             bool addIfMissing)
{
    if (picId.isEmpty())
        return;
    CPicItem *item = findItem(picId);
    if (!item) {
        if (!addIfMissing)
            return;
        // The program that told us has written the link row; only the list changes here.
        bool ok = false;
        auto added = std::make_unique<CPicItem>(this, picId);
        added->setOrderKey(keyForPlace(nullptr, &ok));
        item = added.get();
        insertItem(std::move(added), nullptr);
        emit pictureAdded(item);
        if (indexOf(item) < 0)
            return;
    }
    m_refreshQueue->add(item, crcImage0, crcImage2);
}

// ---------------------------------------------------------------------------------------------
// Notify and SelectPicture

DocResult CAlbumDoc::notify(int code, const QString &text, quint32 crcImage0, quint32 crcImage2)
{
    // Without an album there is nothing to rename, refresh or remove.
    if (!isDatabaseOpen())
        return DocResult::Failed;
    switch (code) {
    case 0:
        setAlbumName(text);
        return DocResult::Done;
    case 1:
        queueRefresh(text, 0, 0, true);
        return DocResult::Done;
    case 2: {
        CPicItem *item = findItem(text);
        if (!item)
            return DocResult::NothingToDo;
        // The other program has changed the database; only the list changes here.
        emit pictureRemoving(item);
        takeItem(item);
        return DocResult::Done;
    }
    case 3:
        queueRefresh(text, crcImage0, crcImage2, false);
        return DocResult::Done;
    default:
        return DocResult::InvalidArgument;
    }
}

DocResult CAlbumDoc::selectPicture(const QString &picId)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    CPicItem *item = findItem(picId);
    if (!item)
        return DocResult::Failed;
    emit selectionRequested(item);
    return DocResult::Done;
}

// ---------------------------------------------------------------------------------------------
// Deferred requests

void CAlbumDoc::setRequestHandler(DeferredRequestKind kind, RequestHandler handler)
{
    m_requests.setHandler(kind, std::move(handler));
}

void CAlbumDoc::postDeferredRequest(DeferredRequestKind kind, const QVariantMap &parameters)
{
    QObject *receiver = m_mainWindow ? static_cast<QObject *>(m_mainWindow.data()) : this;
    DeferredRequests::post(receiver, kind, parameters);
}

DocResult CAlbumDoc::runDeferredRequest(DeferredRequestKind kind, const QVariantMap &parameters)
{
    if (kind == DeferredRequestKind::PrintAlbum) {
        QMetaObject::invokeMethod(
            this, [this] { emit commandPosted(Command::PrintAlbum); }, Qt::QueuedConnection);
        return DocResult::Done;
    }
    return m_requests.run(*this, kind, parameters);
}

bool CAlbumDoc::event(QEvent *event)
{
    if (event->type() == DeferredRequestEvent::eventType()) {
        auto *request = static_cast<DeferredRequestEvent *>(event);
        runDeferredRequest(request->kind(), request->parameters());
        return true;
    }
    return QObject::event(event);
}

// ---------------------------------------------------------------------------------------------
// Busy flag

bool CAlbumDoc::isBusy() const
{
    QMutexLocker lock(&m_busyLock);
    return m_busy;
}

bool CAlbumDoc::beginBusy()
{
    QMutexLocker lock(&m_busyLock);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void CAlbumDoc::endBusy()
{
    QMutexLocker lock(&m_busyLock);
    m_busy = false;
}

// ---------------------------------------------------------------------------------------------
// Windows, clipboard, other programs

void CAlbumDoc::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

void CAlbumDoc::setController(const AutomationObject &controller)
{
    m_controller.release();
    m_controller = controller;
}

void CAlbumDoc::requestClose()
{
    if (m_mainWindow) {
        QMetaObject::invokeMethod(m_mainWindow.data(), "close", Qt::QueuedConnection);
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

void CAlbumDoc::setClipboardSource(QMimeData *data)
{
    m_clipboardSource = data;
}

void CAlbumDoc::emptyClipboardIfNaming(const QString &picId)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const std::optional<PicRecord> record = pictureRecordFrom(clipboard->mimeData());
    // The same identifier in another database names another picture.
    if (record && record->picId == picId && namesPicturesOf(clipboard->mimeData(), databasePath()))
        clipboard->clear();
}

void CAlbumDoc::flushClipboardSource()
{
    QMimeData *source = m_clipboardSource;
    m_clipboardSource = nullptr;
    if (!source || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard->mimeData() != source)
        return;
    // Render every format now: the formats made on demand read this document's database.
    auto *copy = new QMimeData;
    for (const QString &format : source->formats()) {
        if (format == QLatin1String("application/x-qt-image"))
            continue;
        copy->setData(format, source->data(format));
    }
    if (source->hasImage())
        copy->setImageData(source->imageData());
    clipboard->setMimeData(copy);
}

} // namespace lumora
