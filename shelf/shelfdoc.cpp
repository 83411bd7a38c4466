#include "shelf/shelfdoc.h"

#include "app/progressdialog.h"
#include "database/database.h"
#include "database/identifiers.h"
#include "database/orderkey.h"
#include "dialogs/slideshowlauncher.h"
#include "imaging/engine.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picrecord52.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>
#include <utility>

namespace lumora {

namespace {

constexpr int kMsgOpenFailed = 103;
constexpr int kStrDeletingCaption = 108;
constexpr int kStrDeletingText = 109;
constexpr int kMsgDeleteStopped = 110;
constexpr int kStrNewPictures = 112;
constexpr int kStrInternetResultsOf = 114;
constexpr int kStrInternetSearchResults = 115;
constexpr int kStrFileSearchResults = 116;
constexpr int kStrFilesFoundIn = 117;

bool haveScreen()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

void emptyClipboardIfNaming(const QString &picId)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const std::optional<PicRecord> record = pictureRecordFrom(clipboard->mimeData());
    if (record && record->picId == picId)
        clipboard->clear();
}

} // namespace

CShelfDoc::CShelfDoc(QObject *parent) : QObject(parent) {}

CShelfDoc::~CShelfDoc()
{
    // Nobody is told about a document that is going.
    blockSignals(true);
    clear();
}

bool CShelfDoc::isOpen() const
{
    return m_db && m_db->isOpen();
}

bool CShelfDoc::open(const QString &path)
{
    clear();
    m_path = path;
    auto db = std::make_unique<Database>();
    const bool opened = runReported(
        [&] {
            db->open(path);
            return true;
        },
        kMsgOpenFailed);
    if (!opened) {
        m_path.clear();
        emit reloaded();
        return false;
    }
    m_db = std::move(db);
    m_albums = std::make_unique<CAlbumSet>(m_db.get());
    m_links = std::make_unique<CAlbumPicSet>(m_db.get());
    m_images = std::make_unique<CVTPicSet>(m_db.get());
    m_records = std::make_unique<CPicInfoSet>(m_db.get());
    const bool loaded = runReported(
        [&] {
            m_albums->doEnsureDeletedAlbum();
            return loadItems();
        },
        kMsgOpenFailed);
    if (!loaded) {
        clear();
        return false;
    }
    emit reloaded();
    return true;
}

bool CShelfDoc::loadItems()
{
    m_albums->doOpenAll();
    std::vector<std::unique_ptr<CAlbumItem>> items;
    for (; !m_albums->isEOF(); m_albums->moveNext()) {
        AlbumRecord record;
        m_albums->getRecord(record);
        items.push_back(std::make_unique<CAlbumItem>(this, record));
    }
    m_albums->close();
    m_items = std::move(items);
    return true;
}

void CShelfDoc::clear()
{
    const bool hadSomething = m_db || !m_items.empty();
    SlideShowLauncher::closeShow(m_slideShow);
    // Each item closes its window as it goes.
    m_items.clear();
    m_records.reset();
    m_images.reset();
    m_links.reset();
    m_albums.reset();
    if (m_db)
        m_db->close();
    m_db.reset();
    m_path.clear();
    if (hadSomething)
        emit reloaded();
}

CAlbumItem *CShelfDoc::itemAt(int index) const
{
    return index >= 0 && index < count() ? m_items[size_t(index)].get() : nullptr;
}

int CShelfDoc::indexOf(const CAlbumItem *item) const
{
    if (!item)
        return -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].get() == item)
            return int(i);
    }
    return -1;
}

CAlbumItem *CShelfDoc::findByName(const QString &name) const
{
    for (const auto &item : m_items) {
        if (item->name().compare(name, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

CAlbumItem *CShelfDoc::findById(const QString &id) const
{
    for (const auto &item : m_items) {
        if (item->id() == id)
            return item.get();
    }
    return nullptr;
}

QStringList CShelfDoc::albumNames() const
{
    QStringList names;
    names.reserve(count());
    for (const auto &item : m_items)
        names << item->name();
    return names;
}

bool CShelfDoc::makeUniqueAlbumName(const QString &base, QString &name)
{
    if (!isOpen())
        return false;
    return m_albums->makeUniqueName(base, name);
}

void CShelfDoc::insertItem(std::unique_ptr<CAlbumItem> item, CAlbumItem *before)
{
    CAlbumItem *raw = item.get();
    const int at = indexOf(before);
    if (at < 0)
        m_items.push_back(std::move(item));
    else
        m_items.insert(m_items.begin() + at, std::move(item));
    emit itemInserted(raw);
}

std::unique_ptr<CAlbumItem> CShelfDoc::takeItem(CAlbumItem *item)
{
    const int at = indexOf(item);
    if (at < 0)
        return nullptr;
    std::unique_ptr<CAlbumItem> taken = std::move(m_items[size_t(at)]);
    m_items.erase(m_items.begin() + at);
    return taken;
}

CAlbumItem *CShelfDoc::addAlbum(const AlbumRecord &record, CAlbumItem *before)
{
    if (!isOpen())
        return nullptr;
    if (before && indexOf(before) < 0)
        before = nullptr;
    AlbumRecord added = record;
    QString id;
    bool respaced = false;
    const bool created = runReported([&] {
        Transaction transaction(*m_db);
        QString key;
        if (!m_albums->keyBefore(before ? before->id() : QString(), key, &respaced))
            return false;
        added.orderKey = key;
        if (!m_albums->createAlbum(added, id))
            return false;
        transaction.commit();
        return true;
    });
    if (!created)
        return nullptr;
    if (respaced) {
        // Every key changed to make room: the items take the stored ones.
        runReported([&] {
            m_albums->doOpenAll();
            for (; !m_albums->isEOF(); m_albums->moveNext()) {
                if (CAlbumItem *item = findById(m_albums->albumId())) {
                    AlbumRecord r = item->record();
                    r.orderKey = m_albums->orderIndex();
                    item->setRecord(r);
                }
            }
            m_albums->close();
            return true;
        });
    }
    added.id = id;
    auto item = std::make_unique<CAlbumItem>(this, added);
    CAlbumItem *raw = item.get();
    insertItem(std::move(item), before);
    return raw;
}

bool CShelfDoc::moveAlbum(CAlbumItem *item, CAlbumItem *before)
{
    if (!isOpen())
        return false;
    const int at = indexOf(item);
    if (at < 0)
        return false;
    if (before && indexOf(before) < 0)
        before = nullptr;
    if (item == before)
        return true;
    if (before ? itemAt(at + 1) == before : at == count() - 1)
        return true;
    QString key;
    bool respaced = false;
    if (!m_albums->keyBefore(before ? before->id() : QString(), key, &respaced))
        return false;
    AlbumRecord record = item->record();
    record.orderKey = key;
    if (!m_albums->updateAlbum(item->id(), record))
        return false;
    if (respaced) {
        runReported([&] {
            m_albums->doOpenAll();
            for (; !m_albums->isEOF(); m_albums->moveNext()) {
                if (CAlbumItem *other = findById(m_albums->albumId())) {
                    AlbumRecord r = other->record();
                    r.orderKey = m_albums->orderIndex();
                    other->setRecord(r);
                }
            }
            m_albums->close();
            return true;
        });
    }
    item->setRecord(record);
    emit itemRemoving(item);
    std::unique_ptr<CAlbumItem> taken = takeItem(item);
    emit itemsRemoved();
    insertItem(std::move(taken), before);
    return true;
}

bool CShelfDoc::setAlbumProperties(CAlbumItem *item, const QString &name,
                                   const QString &description)
{
    if (!isOpen() || indexOf(item) < 0)
        return false;
    if (name == item->name() && description == item->record().description)
        return true;
    AlbumRecord record = item->record();
    record.name = name;
    record.description = description;
    if (!m_albums->updateAlbum(item->id(), record))
        return false;
    item->setRecord(record);
    emit itemChanged(item);
    QPointer<CAlbumItem> guard(item);
    item->notifyWindow(0, name);
    return true;
}

CShelfDoc::DeleteResult CShelfDoc::deleteAlbum(CAlbumItem *item, bool keep, QWidget *parent)
{
    if (!isOpen() || indexOf(item) < 0 || item->isDeletedAlbum())
        return DeleteResult::Refused;
    QPointer<CAlbumItem> guard(item);
    const QString albumId = item->id();
    std::unique_ptr<ProgressDialog> progress;
    if (haveScreen()) {
        progress = std::make_unique<ProgressDialog>(
            parent, str(kStrDeletingCaption),
            keep ? ProgressDialog::kAnimationMove : ProgressDialog::kAnimationDelete, true);
        progress->setText(str(kStrDeletingText).arg(item->name()));
    }
    std::vector<QString> pictures;
    const bool listed = runReported([&] {
        m_links->doOpenAlbum(albumId);
        for (; !m_links->isEOF(); m_links->moveNext())
            pictures.push_back(m_links->picId());
        m_links->close();
        return true;
    });
    if (!listed)
        return DeleteResult::Failed;
    if (progress) {
        progress->setRange(0, int(pictures.size()) + 1);
        progress->setStep(1);
    }
    bool stopped = false;
    bool failedOne = false;
    for (const QString &picId : pictures) {
        if (progress && progress->checkCancelButton()) {
            stopped = true;
            break;
        }
        if (!isOpen())
            return DeleteResult::Failed; // closed while the events were handled
        bool deleted = false;
        if (!m_links->removePicture(albumId, picId, keep, deleted)) {
            failedOne = true;
            break;
        }
        if (deleted) {
            m_images->deletePicture(picId);
            m_records->remove(picId);
            emptyClipboardIfNaming(picId);
        }
        if (progress)
            progress->stepIt();
    }
    m_links->close();
    m_images->close();
    m_records->close();
    if (progress)
        progress->finish();
    if (stopped) {
        UserMessage::post(kMsgDeleteStopped, Severity::Warning);
        return DeleteResult::Stopped;
    }
    if (failedOne || !guard || !isOpen())
        return DeleteResult::Failed;
    if (!m_albums->deleteAlbum(albumId))
        return DeleteResult::Failed;
    emit itemRemoving(item);
    std::unique_ptr<CAlbumItem> taken = takeItem(item);
    const bool hadWindow = taken && taken->hasWindow();
    if (taken)
        taken->closeWindow();
    taken.reset();
    emit itemsRemoved();
    // A window another shelf or the user opened on the album shows nothing that exists now.
    if (!hadWindow)
        closeRunningWindow(albumId);
    return DeleteResult::Deleted;
}

void CShelfDoc::closeRunningWindow(const QString &albumId)
{
    const FindResult running =
        findRunningObject(AutomationClasses::portfolio(), QStringLiteral("AlbumID"), albumId);
    if (running.status == S_OK)
        AutomationObject(running.ref, AutomationClasses::portfolio()).call(QStringLiteral("Close"));
}

int CShelfDoc::countPictures(CAlbumItem *item)
{
    if (!isOpen() || indexOf(item) < 0)
        return -1;
    int result = -1;
    runReported([&] {
        const QVariant value = m_db->queryValue(
            QStringLiteral("SELECT COUNT(*) FROM [VT_ALBUMPICS] WHERE [ALBUMID] = ?"),
            {item->id()});
        if (value.typeId() == QMetaType::Int)
            result = value.toInt();
        return true;
    });
    return result;
}

QString CShelfDoc::copyPictureIntoAlbum(const QString &picId, CAlbumItem *target)
{
    if (!isOpen() || indexOf(target) < 0 || picId.isEmpty())
        return {};
    QString newId;
    const bool copied = runReported([&] {
        Transaction transaction(*m_db);
        PictureRecord record;
        m_records->doFind(picId);
        if (!m_records->isCurrent(picId))
            return false;
        m_records->getRecord(record);
        newId = m_records->doNewPictureId();
        m_records->addNew();
        record.id = newId;
        m_records->setRecord(record);
        m_records->setText(CPicInfoSet::ColPicId, newId);
        m_records->update();
        for (const int image : {int(CVTPicSet::ImagePicture), int(CVTPicSet::ImageThumbnail)}) {
            CPicData data;
            m_images->doRead(picId, image, data);
            if (data.hasData() || data.kind() == PicKindBitmap)
                m_images->doWritePrepared(newId, image, data);
        }
        m_links->doAddPicture(target->id(), newId, m_links->doKeyAfterLast(target->id()));
        transaction.commit();
        return true;
    });
    m_links->close();
    m_images->close();
    m_records->close();
    if (!copied)
        return {};
    QPointer<CAlbumItem> guard(target);
    target->notifyWindow(1, newId);
    return newId;
}

QString CShelfDoc::addPictureFileToAlbum(const QString &path, CAlbumItem *target)
{
    if (!isOpen() || indexOf(target) < 0)
        return {};
    FileInfo info;
    if (engine::fileInfo(path, &info) != EngineSuccess)
        return {};
    CPicData picture;
    if (!picture.referToFile(path))
        return {};
    StoreOptions options;
    options.wantedKind = PicKindFile;
    StoredPicture stored;
    const bool ok = storeNewPicture(StoreSets{*m_records, *m_images, *m_links}, target->id(),
                                    pictureRecordForFile(path), picture, options, false, &stored);
    m_links->close();
    m_images->close();
    m_records->close();
    if (!ok)
        return {};
    QPointer<CAlbumItem> guard(target);
    target->notifyWindow(1, stored.picId);
    return stored.picId;
}

bool CShelfDoc::repairOrderKeys()
{
    if (!isOpen())
        return false;
    if (!m_albums->repairKeys())
        return false;
    // The items keep their windows: they are matched to the rows again by identifier.
    std::vector<std::unique_ptr<CAlbumItem>> old = std::move(m_items);
    m_items.clear();
    const bool loaded = runReported([&] { return loadItems(); });
    for (auto &item : m_items) {
        for (auto &previous : old) {
            if (previous && previous->id() == item->id()) {
                previous->setRecord(item->record());
                item = std::move(previous);
                break;
            }
        }
    }
    old.clear();
    emit reloaded();
    return loaded;
}

CAlbumItem *CShelfDoc::albumForFileSearch(const QString &folder, const QString &name, bool newAlbum)
{
    if (!isOpen())
        return nullptr;
    if (!newAlbum)
        return findByName(name);
    AlbumRecord record;
    record.name = name.isEmpty() ? str(kStrFileSearchResults) : name;
    record.type = AlbumTypeSearch;
    record.description = str(kStrFilesFoundIn).arg(folder);
    return addAlbum(record, nullptr);
}

QString CShelfDoc::baseNameFor(NewPictures source)
{
    switch (source) {
    case NewPictures::FileSearch:
        return str(kStrFileSearchResults);
    case NewPictures::InternetSearch:
        return str(kStrInternetSearchResults);
    case NewPictures::Device:
        return str(kStrNewPictures)
            .arg(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
    return {};
}

CAlbumItem *CShelfDoc::albumForInternetSearch(const QString &keywords, const QString &name,
                                              bool newAlbum)
{
    if (!isOpen())
        return nullptr;
    if (!newAlbum)
        return findByName(name);
    AlbumRecord record;
    record.name = name.isEmpty() ? baseNameFor(NewPictures::InternetSearch) : name;
    record.type = AlbumTypeSearch;
    record.description = str(kStrInternetResultsOf).arg(keywords);
    return addAlbum(record, nullptr);
}

CAlbumItem *CShelfDoc::albumForDevicePictures(const QString &name, bool newAlbum)
{
    if (!isOpen())
        return nullptr;
    if (!newAlbum)
        return findByName(name);
    AlbumRecord record;
    record.name = name.isEmpty() ? baseNameFor(NewPictures::Device) : name;
    record.type = AlbumTypeDevice;
    record.description = QStringLiteral("Pictures loaded on ") +
                         QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    return addAlbum(record, nullptr);
}

bool CShelfDoc::openAlbumWindow(CAlbumItem *item)
{
    if (!isOpen() || indexOf(item) < 0)
        return false;
    QPointer<CAlbumItem> guard(item);
    const bool opened = item->openWindow(m_path, m_controller);
    if (!opened && guard)
        UserMessage::post(kMsgOpenFailed, Severity::Warning);
    return opened && guard;
}

quint32 CShelfDoc::startFileSearch(CAlbumItem *item, const FileSearchRequest &request)
{
    QPointer<CAlbumItem> guard(item);
    if (!openAlbumWindow(item) || !guard)
        return E_FAIL;
    return item->searchAddFiles(request.folder, request.includeSubfolders, request.referToFiles,
                                request.storeThumbnails);
}

quint32 CShelfDoc::printAlbum(CAlbumItem *item)
{
    QPointer<CAlbumItem> guard(item);
    if (!openAlbumWindow(item) || !guard)
        return E_FAIL;
    return item->printAlbum();
}

} // namespace lumora
