#include "display/picturecache.h"

#include "database/database.h"
#include "database/dbexception.h"
#include "store/dbreport.h"
#include "store/imagefile.h"
#include "store/vtpicset.h"

#include "imaging/display.h"
#include "imaging/usermessage.h"
#include "platform/settings.h"

#include <QElapsedTimer>
#include <QFile>

namespace lumora {

namespace {

// How often a database that did not answer is asked again.
constexpr qint64 kRecheckIntervalMs = 1000;
// A probe must not hang the window for the whole busy time-out.
constexpr int kProbeBusyTimeoutMs = 100;
constexpr int kMessageOutOfMemory = 61475;

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

qsizetype PictureCache::configuredBudget()
{
    bool ok = false;
    const qint64 bytes =
        Settings::value(QStringLiteral("Settings"), QStringLiteral("PictureCacheBytes"), 0)
            .toLongLong(&ok);
    // The budget may be raised for large screens, never lowered below what thumbnails need.
    if (!ok || bytes <= kDefaultBudget)
        return kDefaultBudget;
    constexpr qint64 kLargest = qint64(1) << 32;
    return qsizetype(qMin(bytes, kLargest));
}

QString PictureCache::defaultPlaceholderResource()
{
    return QStringLiteral(":/common/11000-placeholder-132x132.png");
}

PictureCache::PictureCache(Database *db, CVTPicSet *pictures, const QString &placeholderResource)
    : m_db(db), m_pictures(pictures), m_budget(configuredBudget())
{
    m_reader = [this](const QString &picId, int image, CPicData &out) {
        out.empty();
        if (!m_pictures)
            return ReadResult::Failed;
        try {
            m_pictures->doRead(picId, image, out);
            return ReadResult::Read;
        } catch (const UserException &) {
            // Segments that do not fit together; their message has been shown.
            m_pictures->close();
            out.empty();
            return ReadResult::Invalid;
        } catch (const std::bad_alloc &) {
            m_pictures->close();
            out.empty();
            UserMessage::post(kMessageOutOfMemory, Severity::Warning);
            return ReadResult::Invalid;
        } catch (...) {
            m_pictures->close();
            out.empty();
            reportSourceFailure(std::current_exception());
            return ReadResult::Failed;
        }
    };
    m_probe = [this] {
        if (!m_db || !m_db->isOpen())
            return false;
        const int timeout = m_db->busyTimeout();
        m_db->setBusyTimeout(kProbeBusyTimeoutMs);
        bool ok = true;
        try {
            m_db->queryValue(QStringLiteral("SELECT 1 FROM [VT_BLOB] LIMIT 1"));
        } catch (const std::exception &) {
            ok = false;
        }
        m_db->setBusyTimeout(timeout);
        return ok;
    };
    m_clock = monotonicMs;

    const QString resource =
        placeholderResource.isEmpty() ? defaultPlaceholderResource() : placeholderResource;
    // A program without the picture (the slide show keeps no placeholder) simply has none.
    if (QFile::exists(resource))
        loadImageResource(&m_placeholderRaw, resource);
    preparePlaceholder();
}

PictureCache::~PictureCache() = default;

void PictureCache::setImageReader(ImageReader reader)
{
    m_reader = std::move(reader);
}

void PictureCache::setAvailabilityProbe(AvailabilityProbe probe)
{
    m_probe = std::move(probe);
}

void PictureCache::setSourceRestoredCallback(std::function<void()> callback)
{
    m_restored = std::move(callback);
}

void PictureCache::setClock(std::function<qint64()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
}

qsizetype PictureCache::sizeOf(const CPicData &picture)
{
    return picture.byteSize();
}

// ---------------------------------------------------------------------------------------------
// Lookup and loading

CPicData *PictureCache::lookup(const QString &picId)
{
    auto it = m_entries.find(picId);
    Entry *entry = nullptr;
    if (it != m_entries.end()) {
        entry = it->second.get();
        entry->lastUse = m_useCounter++;
    } else {
        entry = loadEntry(picId);
        if (!entry)
            return m_loading ? nullptr : placeholder();
    }
    return entry->loaded ? &entry->picture : placeholder();
}

bool PictureCache::load(const QString &picId)
{
    if (m_entries.count(picId) != 0)
        return false;
    return loadEntry(picId) != nullptr;
}

bool PictureCache::contains(const QString &picId) const
{
    return m_entries.count(picId) != 0;
}

bool PictureCache::isLoaded(const QString &picId) const
{
    auto it = m_entries.find(picId);
    return it != m_entries.end() && it->second->loaded;
}

PictureCache::Entry *PictureCache::loadEntry(const QString &picId)
{
    // A message shown during a load runs the event loop; a paint then must not start a second.
    if (m_loading)
        return nullptr;
    if (sourceBlocked())
        return nullptr;
    auto entry = std::make_unique<Entry>();
    m_loading = true;
    const Fill result = fill(picId, entry->picture);
    m_loading = false;
    if (result == Fill::SourceLost)
        return nullptr;
    entry->loaded = result == Fill::Loaded;
    if (!entry->loaded)
        entry->picture.empty();
    entry->lastUse = m_useCounter++;
    Entry *raw = entry.get();
    insert(picId, std::move(entry));
    return raw;
}

PictureCache::ReadResult PictureCache::readStored(const QString &picId, int image, CPicData &out)
{
    out.empty();
    if (!m_reader)
        return ReadResult::Failed;
    const ReadResult result = m_reader(picId, image, out);
    if (result == ReadResult::Read)
        noteSourceSuccess();
    else
        out.empty();
    return result;
}

void PictureCache::reportSourceFailure(std::exception_ptr error)
{
    if (m_failureReported)
        return;
    m_failureReported = true;
    reportDatabaseError(error);
}

bool PictureCache::readImage(const QString &picId, int image, CPicData &out, ReadResult &result)
{
    result = readStored(picId, image, out);
    return result == ReadResult::Read && out.hasData();
}

PictureCache::Fill PictureCache::fill(const QString &picId, CPicData &picture)
{
    const Fill read = readForFill(picId, picture);
    if (read != Fill::Loaded)
        return read;
    if (m_decodeMessagesShown) {
        finishPicture(m_mode, picture);
    } else {
        // What decoding posts is held here and dropped with the hold.
        UserMessage::Hold dropped;
        UserMessage::Hold::Scope held(dropped);
        finishPicture(m_mode, picture);
    }
    return picture.hasData() && !picture.isCompressed() ? Fill::Loaded : Fill::Unreadable;
}

// The stored data the mode asks for, still compressed.
PictureCache::Fill PictureCache::readForFill(const QString &picId, CPicData &picture)
{
    ReadResult result = ReadResult::Read;
    bool read = false;
    if (m_mode.flags & DisplayUseThumbnail) {
        read = readImage(picId, kStoredThumbnail, picture, result);
        if (result == ReadResult::Failed)
            return sourceLost();
        if (read && m_mode.width > 0 && m_mode.height > 0) {
            // The thumbnail is too small only when it falls short in both directions.
            const QSize size = picture.size();
            if (qint64(size.width()) * 10 < qint64(m_mode.width) * 9 &&
                qint64(size.height()) * 10 < qint64(m_mode.height) * 9)
                read = false;
        }
    }
    if (!read) {
        read = readImage(picId, kStoredPicture, picture, result);
        if (result == ReadResult::Failed)
            return sourceLost();
    }
    return read ? Fill::Loaded : Fill::Unreadable;
}

bool PictureCache::beginLoad(const QString &picId, PendingLoad &load)
{
    load = PendingLoad();
    if (m_loading || contains(picId) || sourceBlocked())
        return false;
    load.picId = picId;
    load.mode = m_mode;
    load.generation = m_generation;
    load.messages = std::make_unique<UserMessage::Hold>();
    m_loading = true;
    const Fill read = readForFill(picId, load.picture);
    m_loading = false;
    if (read == Fill::SourceLost)
        return false;
    // Reading may have run the loop (a message), and with it anything that changes the cache.
    if (contains(picId))
        return false;
    load.readable = read == Fill::Loaded;
    if (!load.readable)
        load.picture.empty();
    if (m_mode.flags & DisplayPrepare)
        load.screenDepth = screenDepth();
    return true;
}

void PictureCache::finishLoad(PendingLoad &load)
{
    if (!load.readable)
        return;
    if (!load.messages)
        load.messages = std::make_unique<UserMessage::Hold>();
    UserMessage::Hold::Scope held(*load.messages);
    try {
        finishPicture(load.mode, load.picture, load.screenDepth);
    } catch (const std::bad_alloc &) {
        // Nothing may escape a worker thread.
        load.picture.empty();
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
    }
    load.readable = load.picture.hasData() && !load.picture.isCompressed();
}

bool PictureCache::completeLoad(PendingLoad &load)
{
    // Unqueued, the messages go with the load.
    if (load.messages && m_decodeMessagesShown)
        load.messages->queueHeld();
    if (load.picId.isEmpty() || load.generation != m_generation || !(load.mode == m_mode) ||
        contains(load.picId))
        return false;
    auto entry = std::make_unique<Entry>();
    entry->loaded = load.readable;
    if (entry->loaded)
        entry->picture.takeFrom(load.picture);
    entry->lastUse = m_useCounter++;
    insert(load.picId, std::move(entry));
    return true;
}

PictureCache::Fill PictureCache::sourceLost()
{
    // A failing database says nothing about the picture: nothing is cached, and nothing more
    // is read until the database answers again.
    markSourceUnavailable();
    return Fill::SourceLost;
}

void PictureCache::finishPicture(const DisplayMode &mode, CPicData &picture, int screenDepth)
{
    const bool shrink = (mode.flags & DisplayShrink) && mode.width > 0 && mode.height > 0;
    const QSize target(mode.width, mode.height);
    if (picture.isCompressed()) {
        // Decoded reduced where the coder can, when it is to be shrunk anyway.
        if (!picture.decompress(shrink ? target : QSize())) {
            picture.empty();
            return;
        }
    }
    if (shrink && (picture.width() > target.width() || picture.height() > target.height())) {
        const bool plain = !(mode.flags & DisplayShrinkQuality);
        if (!picture.resize(target.width(), target.height(), plain, false)) {
            picture.empty();
            return;
        }
    }
    if (mode.flags & DisplayPrepare) {
        if (!picture.prepareForDisplay(nullptr, nullptr, mode.flags & DisplayPrepareOption,
                                       screenDepth)) {
            picture.empty();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Room and removal

void PictureCache::makeRoom(qsizetype size)
{
    if (size >= m_budget) {
        empty();
        return;
    }
    while (!m_entries.empty() && m_used + size > m_budget) {
        auto victim = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            // Ties go to the entry met last.
            if (victim == m_entries.end() || it->second->lastUse <= victim->second->lastUse)
                victim = it;
        }
        m_used -= sizeOf(victim->second->picture);
        m_entries.erase(victim);
    }
}

void PictureCache::insert(const QString &picId, std::unique_ptr<Entry> entry)
{
    // A load that ran the loop (a message) may find the picture cached meanwhile.
    if (auto it = m_entries.find(picId); it != m_entries.end()) {
        m_used -= sizeOf(it->second->picture);
        m_entries.erase(it);
    }
    const qsizetype size = sizeOf(entry->picture);
    makeRoom(size);
    m_used += size;
    m_entries.insert_or_assign(picId, std::move(entry));
}

void PictureCache::remove(const QString &picId)
{
    // Also when it is not cached: a load of its old image may be in flight.
    ++m_generation;
    auto it = m_entries.find(picId);
    if (it == m_entries.end())
        return;
    m_used -= sizeOf(it->second->picture);
    m_entries.erase(it);
}

void PictureCache::empty()
{
    ++m_generation;
    m_entries.clear();
    m_used = 0;
}

bool PictureCache::isNearlyFull() const
{
    if (m_entries.empty())
        return false;
    const qsizetype average = m_used / qsizetype(m_entries.size());
    return m_budget - m_used < 3 * average;
}

void PictureCache::setBudget(qsizetype bytes)
{
    m_budget = qMax<qsizetype>(1, bytes);
    makeRoom(0);
}

// ---------------------------------------------------------------------------------------------
// Display mode and placeholder

void PictureCache::setDisplayMode(int flags, int width, int height)
{
    const DisplayMode mode{flags, width, height};
    if (mode == m_mode)
        return;
    empty();
    m_mode = mode;
    preparePlaceholder();
}

void PictureCache::preparePlaceholder()
{
    m_placeholder.empty();
    if ((m_mode.flags & DisplayNoPlaceholder) || !m_placeholderRaw.hasData())
        return;
    if (!m_placeholder.copyFrom(m_placeholderRaw))
        return;
    finishPicture(m_mode, m_placeholder);
}

CPicData *PictureCache::placeholder()
{
    if (m_mode.flags & DisplayNoPlaceholder)
        return nullptr;
    if (m_placeholder.hasData())
        return &m_placeholder;
    return m_placeholderRaw.hasData() ? &m_placeholderRaw : nullptr;
}

// ---------------------------------------------------------------------------------------------
// A database that does not answer

void PictureCache::markSourceUnavailable()
{
    m_unavailable = true;
    m_lastProbe = m_clock();
}

bool PictureCache::sourceBlocked()
{
    if (!m_unavailable)
        return false;
    if (m_clock() - m_lastProbe >= kRecheckIntervalMs)
        recheckSource();
    return m_unavailable;
}

bool PictureCache::recheckSource()
{
    m_lastProbe = m_clock();
    const bool ok = m_probe && m_probe();
    if (ok && m_unavailable) {
        m_unavailable = false;
        if (m_restored)
            m_restored();
    }
    return ok;
}

} // namespace lumora
