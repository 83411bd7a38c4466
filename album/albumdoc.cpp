#include "album/albumdoc.h"

#include "album/deletealldialog.h"
#include "app/progressdialog.h"
#include "display/picturecache.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/database.h"
#include "store/dbexception.h"
#include "store/dbreport.h"
#include "store/identifiers.h"
#include "store/orderkey.h"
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
#include <QTimer>

#include <sqlite3.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

namespace lumora {

namespace {

constexpr int kStringNone = 103;             // "(none)"
constexpr int kStringAlbumNotFound = 104;    // "Could not find the pictures in the album"
constexpr int kStringDeletingAll = 109;      // "Deleting all pictures from the album "%1""
constexpr int kStringDeleteAllCaption = 110; // "Delete All Pictures"

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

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
// Deferred requests

CDeferredRequestEvent::CDeferredRequestEvent(int kind, QVariantMap parameters)
    : QEvent(eventType()), m_kind(kind), m_parameters(std::move(parameters))
{}

QEvent::Type CDeferredRequestEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// ---------------------------------------------------------------------------------------------
// Life

CAlbumDoc::CAlbumDoc(QObject *parent) : QObject(parent), m_clock(monotonicMs)
{
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setSingleShot(true);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { processRefreshQueue(); });
}

CAlbumDoc::~CAlbumDoc()
{
    m_refreshQueue.clear();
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
    m_refreshQueue.clear();
    m_refreshTimer->stop();
    const bool hadItems = !m_items.isEmpty();
    deleteItems();
    m_albumId.clear();
    m_albumName.clear();
    m_albumType = 0;
    setTitle(QString());
    closeDatabase();
    // Views must not keep pointers to the items just deleted.
    if (hadItems)
        emit updateViews(HintReloaded, nullptr);
}

void CAlbumDoc::deleteItems()
{
    m_draggedItem = nullptr;
    const QList<CPicItem *> items = std::exchange(m_items, {});
    qDeleteAll(items);
}

// ---------------------------------------------------------------------------------------------
// The list

CPicItem *CAlbumDoc::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

int CAlbumDoc::indexOf(const CPicItem *item) const
{
    if (!item)
        return -1;
    return int(m_items.indexOf(const_cast<CPicItem *>(item)));
}

CPicItem *CAlbumDoc::findItem(const QString &picId) const
{
    if (picId.isEmpty())
        return nullptr;
    for (CPicItem *item : m_items) {
        if (item->picId() == picId)
            return item;
    }
    return nullptr;
}

void CAlbumDoc::insertItem(std::unique_ptr<CPicItem> item, CPicItem *before)
{
    const int at = indexOf(before);
    if (at >= 0)
        m_items.insert(at, item.release());
    else
        m_items.append(item.release());
}

std::unique_ptr<CPicItem> CAlbumDoc::takeItem(CPicItem *item)
{
    const int at = indexOf(item);
    if (at < 0)
        return nullptr;
    m_items.removeAt(at);
    if (m_draggedItem == item)
        m_draggedItem = nullptr;
    dropRefreshEntries(item);
    return std::unique_ptr<CPicItem>(item);
}

// ---------------------------------------------------------------------------------------------
// Database

bool CAlbumDoc::openDatabase(const QString &path)
{
    closeDatabase();
    m_databasePath = path;
    auto db = std::make_unique<CDatabase>();
    try {
        db->open(path);
    } catch (...) {
        reportDatabaseError(std::current_exception());
        m_databasePath.clear();
        return false;
    }
    m_db = std::move(db);
    m_vtPics = std::make_unique<CVTPicSet>(m_db.get());
    m_picInfo = std::make_unique<CPicInfoSet>(m_db.get());
    m_albumPics = std::make_unique<CAlbumPicSet>(m_db.get());
    m_cache = std::make_unique<CPictureCache>(m_db.get(), m_vtPics.get());
    m_cache->setDisplayMode(m_displayMode.flags, m_displayMode.width, m_displayMode.height);
    m_cache->setClock(m_clock);
    m_cache->setSourceRestoredCallback([this] { emit picturesRestored(); });
    m_decoder = std::make_unique<CPictureDecoder>(m_cache.get());
    connect(m_decoder.get(), &CPictureDecoder::decoded, this, &CAlbumDoc::pictureDecoded);
    return true;
}

void CAlbumDoc::closeDatabase()
{
    m_decoder.reset();
    m_cache.reset();
    m_picInfo.reset();
    m_albumPics.reset();
    m_vtPics.reset();
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    m_databasePath.clear();
}

bool CAlbumDoc::isDatabaseOpen() const
{
    return m_db && m_db->isOpen();
}

bool CAlbumDoc::databaseFileIsThere()
{
    // A file removed or renamed while it is open still takes writes, which would then be lost
    // with the file: refuse them instead.
    int moved = 0;
    if (m_db &&
        sqlite3_file_control(m_db->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved) {
        reportDatabaseError(CDbException(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY_DBMOVED)),
                                         SQLITE_READONLY_DBMOVED));
        return false;
    }
    return true;
}

bool CAlbumDoc::databaseAnswers()
{
    return m_cache && m_cache->recheckSource();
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
        CAlbumSet albums(m_db.get(), CAlbumSet::Binding::NamesOnly);
        albums.setFilter(QStringLiteral("[ALBUMID] = ? COLLATE LUMORA_NOCASE"));
        albums.setSort(QString());
        albums.setParameters({albumId});
        albums.openOrRequery();
        if (albums.isEOF()) {
            albums.close();
            UserMessage::post(kStringAlbumNotFound, SeverityWarning);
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
        m_albumPics->doOpenAlbum(m_albumId);
        m_items.reserve(int(m_albumPics->recordCount()));
        for (; !m_albumPics->isEOF(); m_albumPics->moveNext()) {
            auto *item = new CPicItem(this, m_albumPics->picId());
            item->setOrderKey(m_albumPics->orderIndex());
            m_items.append(item);
        }
        m_albumPics->close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    return true;
}

quint32 CAlbumDoc::openAlbum(const QString &databasePath, const QString &albumId)
{
    WaitCursor wait;
    if (!newDocument())
        return E_UNEXPECTED;
    if (!openDatabase(databasePath))
        return E_FAIL;
    const bool loaded = loadAlbum(albumId);
    if (loaded && m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    // The views show what is there, also the part of an album whose reading failed.
    emit updateViews(HintReloaded, nullptr);
    return loaded ? S_OK : E_FAIL;
}

quint32 CAlbumDoc::openDeveloperAlbum(int which)
{
    static const char *const ids[] = {"000", "c", "sjny"};
    if (which < 1 || which > 3)
        return E_INVALIDARG;
    const QString path =
        QDir::current().absoluteFilePath(QStringLiteral("../") + CDatabase::defaultFileName());
    return openAlbum(QDir::cleanPath(path), QString::fromLatin1(ids[which - 1]));
}

bool CAlbumDoc::repairKeysAndReload()
{
    if (!isDatabaseOpen())
        return false;
    const QString path = m_databasePath;
    const QString id = m_albumId;
    m_albumPics->repairKeys(id);
    return openAlbum(path, id) == S_OK;
}

// ---------------------------------------------------------------------------------------------
// Order keys

QString CAlbumDoc::keyForPlace(CPicItem *before, bool *ok)
{
    QString key;
    const int at = indexOf(before);
    if (at > 0)
        *ok = orderKeyBetween(m_items[at - 1]->orderKey(), before->orderKey(), kOrderKeyMaxLength,
                              key);
    else if (at == 0)
        *ok = orderKeyBefore(before->orderKey(), kOrderKeyMaxLength, key);
    else
        *ok = orderKeyAfter(m_items.isEmpty() ? QString() : m_items.last()->orderKey(),
                            kOrderKeyMaxLength, key);
    return key;
}

bool CAlbumDoc::reloadKeys()
{
    // The keys as the database now has them, by picture.
    QHash<QString, QString> keys;
    try {
        m_albumPics->doOpenAlbum(m_albumId);
        for (; !m_albumPics->isEOF(); m_albumPics->moveNext())
            keys.insert(m_albumPics->picId(), m_albumPics->orderIndex());
        m_albumPics->close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    for (CPicItem *item : std::as_const(m_items)) {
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
    if (!m_albumPics->respaceKeys(m_albumId) || !reloadKeys())
        return key;
    return keyForPlace(before, ok);
}

// ---------------------------------------------------------------------------------------------
// Changes

quint32 CAlbumDoc::addPicture(CPicItem **newItem, const QString &picId, const PictureRecord *record,
                              CPicItem *before)
{
    if (newItem)
        *newItem = nullptr;
    if (!isDatabaseOpen())
        return E_FAIL;
    if (!databaseFileIsThere())
        return E_FAIL;
    try {
        bool ok = false;
        const QString key = makeKey(before, &ok);
        if (!m_albumPics->addPicture(m_albumId, picId, key))
            return E_FAIL;
        auto item = std::make_unique<CPicItem>(this, picId, record);
        item->setOrderKey(key);
        CPicItem *added = item.get();
        insertItem(std::move(item), before);
        emit updateViews(HintAdded, added);
        if (newItem)
            *newItem = added;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

quint32 CAlbumDoc::addNewPicture(const CPicData &picture, const PictureRecord &record,
                                 bool storeThumbnail, CPicItem *before, CPicItem **newItem,
                                 const StoreOptions *options)
{
    return storeAndInsert(
        record, before, newItem,
        [&](const StoreSets &sets, const PicturePlacement &placement, StoredPicture &stored) {
            return storeNewPicture(sets, m_albumId, record, picture,
                                   options ? *options : StoreOptions(), storeThumbnail, &stored,
                                   placement)
                       ? S_OK
                       : E_FAIL;
        });
}

quint32 CAlbumDoc::addPictureFile(const PreparedPictureFile &prepared)
{
    if (prepared.result != AddFileResult::Added) {
        prepared.queueMessages();
        return prepared.result == AddFileResult::NotPicture ? S_FALSE : E_FAIL;
    }
    return storeAndInsert(
        prepared.record, nullptr, nullptr,
        [&](const StoreSets &sets, const PicturePlacement &placement, StoredPicture &stored) {
            return storePictureFile(sets, m_albumId, prepared, placement, &stored) ==
                           AddFileResult::Added
                       ? S_OK
                       : E_FAIL;
        });
}

quint32 CAlbumDoc::storeAndInsert(
    const PictureRecord &record, CPicItem *before, CPicItem **newItem,
    const std::function<quint32(const StoreSets &, const PicturePlacement &, StoredPicture &)>
        &store)
{
    if (newItem)
        *newItem = nullptr;
    if (!isDatabaseOpen())
        return E_FAIL;
    if (!databaseFileIsThere())
        return E_FAIL;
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
        const StoreSets sets{*m_picInfo, *m_vtPics, *m_albumPics};
        const quint32 rc = store(sets, placement, stored);
        if (rc != S_OK)
            return rc;
        if (stored.keysRespaced)
            reloadKeys();
        PictureRecord kept = record;
        kept.id = stored.picId;
        auto item = std::make_unique<CPicItem>(this, stored.picId, &kept);
        item->setOrderKey(stored.orderKey);
        CPicItem *added = item.get();
        insertItem(std::move(item), before);
        emit updateViews(HintAdded, added);
        if (newItem)
            *newItem = added;
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

quint32 CAlbumDoc::movePicture(CPicItem *item, CPicItem *before)
{
    if (!isDatabaseOpen())
        return E_FAIL;
    if (indexOf(item) < 0)
        return E_INVALIDARG;
    if (indexOf(before) < 0)
        before = nullptr;
    CPicItem *target = before ? before : (m_items.isEmpty() ? nullptr : m_items.last());
    if (before == item || target == item)
        return S_OK;
    if (!databaseFileIsThere())
        return E_FAIL;
    try {
        bool ok = false;
        const QString key = makeKey(before, &ok);
        if (!m_albumPics->setPictureKey(m_albumId, item->picId(), key))
            return E_FAIL;
        emit updateViews(HintRemoving, item);
        // The views may have run the event loop; the item may be gone by now.
        const int at = int(m_items.indexOf(item));
        if (at < 0)
            return S_OK;
        m_items.removeAt(at);
        item->setOrderKey(key);
        const int to = indexOf(before);
        if (to >= 0)
            m_items.insert(to, item);
        else
            m_items.append(item);
        emit updateViews(HintAdded, item);
        return S_OK;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

bool CAlbumDoc::removeFromDatabase(const QString &picId, bool keep)
{
    if (!databaseFileIsThere())
        return false;
    // Link row, images and record go together: a crash leaves the picture whole or gone.
    std::optional<CTransaction> transaction;
    try {
        transaction.emplace(*m_db);
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    bool deleted = false;
    if (!m_albumPics->removePicture(m_albumId, picId, keep, deleted) && !databaseAnswers())
        return false;
    if (deleted) {
        m_vtPics->deletePicture(picId);
        m_picInfo->remove(picId);
    }
    try {
        transaction->commit();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        return false;
    }
    if (deleted) {
        if (m_cache)
            m_cache->remove(picId);
        emptyClipboardIfNaming(picId);
    }
    return true;
}

quint32 CAlbumDoc::removePicture(CPicItem *item, bool keep, bool notify)
{
    if (!isDatabaseOpen())
        return E_FAIL;
    if (indexOf(item) < 0)
        return E_INVALIDARG;
    removeFromDatabase(item->picId(), keep);
    if (notify)
        emit updateViews(HintRemoving, item);
    takeItem(item); // deleted here
    return S_OK;
}

quint32 CAlbumDoc::updatePictureRecord(CPicItem *item)
{
    if (!isDatabaseOpen())
        return E_FAIL;
    if (indexOf(item) < 0)
        return E_INVALIDARG;
    const PictureRecord *record = item->cachedRecord();
    if (!record)
        return S_FALSE;
    if (!databaseFileIsThere())
        return E_FAIL;
    if (!m_picInfo->put(item->picId(), *record))
        return E_FAIL;
    emit updateViews(HintChanged, item);
    return S_OK;
}

bool CAlbumDoc::deleteAll()
{
    if (!isDatabaseOpen() || m_items.isEmpty())
        return false;
    bool keep = false;
    if (m_deleteAllChooser) {
        if (!m_deleteAllChooser(isDeletedAlbum(), keep))
            return false;
    } else {
        CDeleteAllDialog dialog(isDeletedAlbum(), m_mainWindow);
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
    std::unique_ptr<CProgressDialog> progress;
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        progress = std::make_unique<CProgressDialog>(
            m_mainWindow, str(kStringDeleteAllCaption),
            keep ? CProgressDialog::kAnimationMove : CProgressDialog::kAnimationDelete, true);
        progress->setText(str(kStringDeletingAll).arg(m_albumName));
        progress->setRange(0, int(m_items.size()));
        progress->setStep(1);
    }
    bool complete = true;
    while (!m_items.isEmpty()) {
        if (progress && progress->checkCancelButton()) {
            complete = false;
            break;
        }
        CPicItem *first = m_items.first();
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
    emit updateViews(HintReloaded, nullptr);
    if (progress)
        progress->finish();
    return complete && m_items.isEmpty();
}

// ---------------------------------------------------------------------------------------------
// Reading

CAlbumDoc::RecordResult CAlbumDoc::readPictureRecord(const QString &picId, PictureRecord &record)
{
    if (!isDatabaseOpen() || !m_picInfo || !m_cache)
        return RecordResult::Failed;
    if (m_cache->sourceBlocked())
        return RecordResult::Failed;
    try {
        m_picInfo->doFind(picId);
        m_cache->noteSourceSuccess();
        if (!m_picInfo->isCurrent(picId))
            return RecordResult::Missing;
        m_picInfo->getRecord(record);
        return RecordResult::Found;
    } catch (...) {
        // Said once: until the database answers again nothing more is asked of it.
        m_cache->reportSourceFailure(std::current_exception());
        m_cache->markSourceUnavailable();
        return RecordResult::Failed;
    }
}

bool CAlbumDoc::getPictureRecord(const QString &picId, PictureRecord &record)
{
    return readPictureRecord(picId, record) == RecordResult::Found;
}

CPicData *CAlbumDoc::getCachedPicture(const QString &picId)
{
    return m_cache ? m_cache->lookup(picId) : nullptr;
}

CPictureDecoder::Request CAlbumDoc::requestPicture(const QString &picId)
{
    return m_decoder ? m_decoder->request(picId) : CPictureDecoder::Request::LookUp;
}

bool CAlbumDoc::isPictureRequested(const QString &picId) const
{
    return m_decoder && m_decoder->isRequested(picId);
}

void CAlbumDoc::finishDecoding()
{
    if (m_decoder)
        m_decoder->finishAll();
}

void CAlbumDoc::setDisplayMode(int flags, int width, int height)
{
    m_displayMode = {flags, width, height};
    if (m_cache)
        m_cache->setDisplayMode(flags, width, height);
}

void CAlbumDoc::emptyCache()
{
    if (m_cache)
        m_cache->empty();
}

bool CAlbumDoc::prefetch(int firstIndex, int count)
{
    if (!m_cache || firstIndex < 0 || count <= 0)
        return false;
    int walked = 0;
    for (int i = firstIndex; i < m_items.size() && walked < count; ++i) {
        ++walked;
        if (m_cache->isNearlyFull() && m_cache->count() <= count + walked)
            return false;
        const QString picId = m_items[i]->picId();
        if (m_cache->contains(picId))
            continue;
        if (!m_cache->load(picId))
            return false; // the database does not answer, or a load is running
        UserMessage::flush();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Refreshing pictures that other programs changed

void CAlbumDoc::setClock(std::function<qint64()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
    if (m_cache)
        m_cache->setClock(m_clock);
}

qint64 CAlbumDoc::now() const
{
    return m_clock();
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
        m_items.append(added.release());
        emit updateViews(HintAdded, item);
        if (indexOf(item) < 0)
            return;
    }
    RefreshEntry entry;
    entry.serial = ++m_refreshSerial;
    entry.item = item;
    entry.crc0 = crcImage0;
    entry.crc2 = crcImage2;
    m_refreshQueue.push_back(entry);
    scheduleRefresh();
}

void CAlbumDoc::dropRefreshEntries(const CPicItem *item)
{
    std::erase_if(m_refreshQueue, [item](const RefreshEntry &e) { return e.item == item; });
}

void CAlbumDoc::scheduleRefresh()
{
    if (m_refreshQueue.empty()) {
        m_refreshTimer->stop();
        return;
    }
    qint64 next = m_refreshQueue.front().nextTryTime;
    for (const RefreshEntry &e : m_refreshQueue)
        next = std::min(next, e.nextTryTime);
    const qint64 delay = std::clamp<qint64>(next - now(), 0, kRefreshGiveUpMs);
    m_refreshTimer->start(int(delay));
}

CAlbumDoc::ImageCheck CAlbumDoc::checkStoredImage(const QString &picId, int image, quint32 crc)
{
    if (!m_cache || m_cache->sourceBlocked())
        return ImageCheck::NotYet;
    CPicData data;
    switch (m_cache->readStored(picId, image, data)) {
    case CPictureCache::ReadResult::Read:
        break;
    case CPictureCache::ReadResult::Invalid:
        // Data that cannot be put together does not mend by reading it forty times more.
        return ImageCheck::Broken;
    case CPictureCache::ReadResult::Failed:
        m_cache->markSourceUnavailable();
        return ImageCheck::NotYet;
    }
    if (!data.hasData())
        return ImageCheck::NotYet;
    if (crc == 0)
        return ImageCheck::Matches;
    const QByteArray &bytes = data.memory();
    uLong sum = crc32(0L, Z_NULL, 0);
    sum = crc32_z(sum, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size()));
    return quint32(sum) == crc ? ImageCheck::Matches : ImageCheck::NotYet;
}

bool CAlbumDoc::processRefreshQueue()
{
    if (m_refreshQueue.empty())
        return false;
    const qint64 t = now();
    auto due = std::find_if(m_refreshQueue.begin(), m_refreshQueue.end(),
                            [t](const RefreshEntry &e) { return e.nextTryTime <= t; });
    if (due == m_refreshQueue.end()) {
        scheduleRefresh();
        return true;
    }
    RefreshEntry entry = *due;
    CPicItem *item = entry.item;
    const QString picId = item->picId();
    bool changed = false;
    if (!entry.imageRefreshed && !entry.imageBroken) {
        const bool thumbnails =
            m_cache && (m_cache->displayMode().flags & DisplayUseThumbnail) && entry.crc2 != 0;
        const ImageCheck check =
            thumbnails ? checkStoredImage(picId, CVTPicSet::ImageThumbnail, entry.crc2)
                       : checkStoredImage(picId, CVTPicSet::ImagePicture, entry.crc0);
        if (check == ImageCheck::Matches) {
            // The next paint loads the new image.
            if (m_cache)
                m_cache->remove(picId);
            entry.imageRefreshed = true;
            changed = true;
        } else if (check == ImageCheck::Broken) {
            entry.imageBroken = true;
        }
    }
    if (!entry.recordRefreshed) {
        PictureRecord record;
        if (readPictureRecord(picId, record) == RecordResult::Found) {
            item->setRecord(record);
            entry.recordRefreshed = true;
            changed = true;
        }
    }
    if (changed)
        emit updateViews(HintChanged, item);
    UserMessage::flush();

    // The views and the messages may have run the event loop: find the entry again.
    due = std::find_if(m_refreshQueue.begin(), m_refreshQueue.end(),
                       [&](const RefreshEntry &e) { return e.serial == entry.serial; });
    if (due != m_refreshQueue.end()) {
        if (entry.giveUpTime == 0)
            entry.giveUpTime = t + kRefreshGiveUpMs;
        const bool imageWaiting = !entry.imageRefreshed && !entry.imageBroken;
        if (t < entry.giveUpTime && (imageWaiting || !entry.recordRefreshed)) {
            entry.nextTryTime = t + kRefreshRetryMs;
            *due = entry;
        } else {
            m_refreshQueue.erase(due);
        }
    }
    scheduleRefresh();
    return !m_refreshQueue.empty();
}

// ---------------------------------------------------------------------------------------------
// Notify and SelectPicture

quint32 CAlbumDoc::notify(int code, const QString &text, quint32 crcImage0, quint32 crcImage2)
{
    // Without an album there is nothing to rename, refresh or remove.
    if (!isDatabaseOpen())
        return E_FAIL;
    switch (code) {
    case 0:
        setAlbumName(text);
        return S_OK;
    case 1:
        queueRefresh(text, 0, 0, true);
        return S_OK;
    case 2: {
        CPicItem *item = findItem(text);
        if (!item)
            return S_FALSE;
        // The other program has changed the database; only the list changes here.
        emit updateViews(HintRemoving, item);
        takeItem(item);
        return S_OK;
    }
    case 3:
        queueRefresh(text, crcImage0, crcImage2, false);
        return S_OK;
    default:
        return E_INVALIDARG;
    }
}

quint32 CAlbumDoc::selectPicture(const QString &picId)
{
    if (!isDatabaseOpen())
        return E_FAIL;
    CPicItem *item = findItem(picId);
    if (!item)
        return E_FAIL;
    emit updateViews(HintSelect, item);
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Deferred requests

void CAlbumDoc::setRequestHandler(int kind, RequestHandler handler)
{
    if (handler)
        m_requestHandlers[kind] = std::move(handler);
    else
        m_requestHandlers.erase(kind);
}

void CAlbumDoc::postDeferredRequest(int kind, const QVariantMap &parameters)
{
    QObject *receiver = m_mainWindow ? static_cast<QObject *>(m_mainWindow.data()) : this;
    QCoreApplication::postEvent(receiver, new CDeferredRequestEvent(kind, parameters));
}

quint32 CAlbumDoc::runDeferredRequest(int kind, const QVariantMap &parameters)
{
    if (kind == RequestPrintAlbum) {
        QMetaObject::invokeMethod(
            this, [this] { emit commandPosted(CommandPrintAlbum); }, Qt::QueuedConnection);
        return S_OK;
    }
    if (kind < RequestFileSearch || kind > RequestTwainImport)
        return E_NOTIMPL;
    auto it = m_requestHandlers.find(kind);
    if (it == m_requestHandlers.end())
        return E_NOTIMPL;
    const RequestHandler handler = it->second; // the handler may replace itself
    return handler(*this, parameters);
}

bool CAlbumDoc::event(QEvent *event)
{
    if (event->type() == CDeferredRequestEvent::eventType()) {
        auto *request = static_cast<CDeferredRequestEvent *>(event);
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
    if (record && record->picId == picId)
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
