#include "album/refreshqueue.h"

#include "album/albumdoc.h"
#include "album/picitem.h"
#include "display/picturecache.h"
#include "imaging/usermessage.h"
#include "store/picdata.h"
#include "store/vtpicset.h"

#include <QElapsedTimer>
#include <QTimer>

#include <zlib.h>

#include <algorithm>

namespace lumora {

namespace {

qint64 monotonicMs()
{
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

} // namespace

RefreshQueue::RefreshQueue(CAlbumDoc &document)
    : QObject(&document), m_document(document), m_clock(monotonicMs)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { process(); });
}

RefreshQueue::~RefreshQueue() = default;

void RefreshQueue::setClock(std::function<qint64()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<qint64()>(monotonicMs);
}

void RefreshQueue::add(CPicItem *item, quint32 crcImage0, quint32 crcImage2)
{
    Entry entry;
    entry.serial = ++m_serial;
    entry.item = item;
    entry.crc0 = crcImage0;
    entry.crc2 = crcImage2;
    m_entries.push_back(entry);
    schedule();
}

void RefreshQueue::drop(const CPicItem *item)
{
    std::erase_if(m_entries, [item](const Entry &e) { return e.item == item; });
}

void RefreshQueue::clear()
{
    m_entries.clear();
    m_timer->stop();
}

void RefreshQueue::schedule()
{
    if (m_entries.empty()) {
        m_timer->stop();
        return;
    }
    qint64 next = m_entries.front().nextTryTime;
    for (const Entry &e : m_entries)
        next = std::min(next, e.nextTryTime);
    const qint64 delay = std::clamp<qint64>(next - now(), 0, kGiveUpMs);
    m_timer->start(int(delay));
}

RefreshQueue::ImageCheck RefreshQueue::checkStoredImage(const QString &picId, int image,
                                                        quint32 crc)
{
    PictureCache *cache = m_document.pictureCache();
    if (!cache || cache->sourceBlocked())
        return ImageCheck::NotYet;
    CPicData data;
    switch (cache->readStored(picId, image, data)) {
    case PictureCache::ReadResult::Read:
        break;
    case PictureCache::ReadResult::Invalid:
        // Data that cannot be put together does not mend by reading it forty times more.
        return ImageCheck::Broken;
    case PictureCache::ReadResult::Failed:
        cache->markSourceUnavailable();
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

bool RefreshQueue::process()
{
    if (m_entries.empty())
        return false;
    const qint64 t = now();
    auto due = std::find_if(m_entries.begin(), m_entries.end(),
                            [t](const Entry &e) { return e.nextTryTime <= t; });
    if (due == m_entries.end()) {
        schedule();
        return true;
    }
    Entry entry = *due;
    CPicItem *item = entry.item;
    const QString picId = item->picId();
    bool changed = false;
    if (!entry.imageRefreshed && !entry.imageBroken) {
        PictureCache *cache = m_document.pictureCache();
        const bool thumbnails =
            cache && (cache->displayMode().flags & DisplayUseThumbnail) && entry.crc2 != 0;
        const ImageCheck check =
            thumbnails ? checkStoredImage(picId, CVTPicSet::ImageThumbnail, entry.crc2)
                       : checkStoredImage(picId, CVTPicSet::ImagePicture, entry.crc0);
        if (check == ImageCheck::Matches) {
            // The next paint loads the new image.
            if (PictureCache *now = m_document.pictureCache())
                now->remove(picId);
            entry.imageRefreshed = true;
            changed = true;
        } else if (check == ImageCheck::Broken) {
            entry.imageBroken = true;
        }
    }
    if (!entry.recordRefreshed) {
        PictureRecord record;
        if (m_document.readPictureRecord(picId, record) == CAlbumDoc::RecordResult::Found) {
            item->setRecord(record);
            entry.recordRefreshed = true;
            changed = true;
        }
    }
    if (changed)
        emit refreshed(item);
    UserMessage::flush();

    // The views and the messages may have run the event loop: find the entry again.
    due = std::find_if(m_entries.begin(), m_entries.end(),
                       [&](const Entry &e) { return e.serial == entry.serial; });
    if (due != m_entries.end()) {
        if (entry.giveUpTime == 0)
            entry.giveUpTime = t + kGiveUpMs;
        const bool imageWaiting = !entry.imageRefreshed && !entry.imageBroken;
        if (t < entry.giveUpTime && (imageWaiting || !entry.recordRefreshed)) {
            entry.nextTryTime = t + kRetryMs;
            *due = entry;
        } else {
            m_entries.erase(due);
        }
    }
    schedule();
    return !m_entries.empty();
}

} // namespace lumora
