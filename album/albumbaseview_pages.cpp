// CAlbumBaseView: the pictures of the page: those shown, those still to be read, asking the
// decoder for them and their arrival.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/picitem.h"
#include "display/picdata_display.h"
#include "display/picturecache.h"
#include "store/picdata.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace lumora {

namespace {

// Pictures are read for at most this long before the loop gets a turn.
constexpr int kLoadSliceMs = 12;

} // namespace

CPicData *CAlbumBaseView::shownPicture(int index, const CPicItem *item) const
{
    const int slot = index - m_firstIndex;
    if (!item || slot < 0 || slot >= int(m_shown.size()))
        return nullptr;
    const Shown &shown = m_shown[std::size_t(slot)];
    return shown.picture && shown.picId == item->picId() ? shown.picture.get() : nullptr;
}

void CAlbumBaseView::setShown(int index, const QString &picId, const CPicData &picture)
{
    const int slot = index - m_firstIndex;
    if (slot < 0 || slot >= perPage())
        return;
    if (int(m_shown.size()) <= slot)
        m_shown.resize(std::size_t(perPage()));
    auto copy = std::make_shared<CPicData>();
    copy->setBitmap(picture.bitmap());
    m_shown[std::size_t(slot)] = {picId, std::move(copy)};
}

void CAlbumBaseView::dropShown(int fromIndex, int toIndex)
{
    const int from = std::max(0, fromIndex - m_firstIndex);
    const int to = std::min(int(m_shown.size()), toIndex - m_firstIndex);
    for (int slot = from; slot < to; ++slot)
        m_shown[std::size_t(slot)] = Shown();
}

void CAlbumBaseView::clearShown()
{
    m_shown.clear();
}

void CAlbumBaseView::queueMissingPictures()
{
    // Painting an image nobody sees takes from the cache and queues what it lacks.
    if (width() > 0 && height() > 0)
        renderArea(rect());
}

void CAlbumBaseView::schedulePending()
{
    if (!m_pending.empty() && !m_loadTimer->isActive())
        m_loadTimer->start();
}

QRect CAlbumBaseView::landingRect(const QRect &cell, const CPicData &picture) const
{
    // Only where the picture lands changes: the frame around it is on the screen already.
    const QRect area = pictureRect(cell);
    bool scaled = true;
    const QRect target = pictureTarget(area, picture, &scaled);
    return scaled || picture.bitmap().image().hasAlphaChannel() ? area : target.intersected(area);
}

void CAlbumBaseView::forgetPending()
{
    // What is being decoded still arrives in the cache; the page just no longer waits for it.
    m_pending.clear();
    m_decoding.clear();
}

bool CAlbumBaseView::isQueued(int index) const
{
    auto at = [index](const Pending &p) { return p.index == index; };
    return std::any_of(m_pending.begin(), m_pending.end(), at) ||
           std::any_of(m_decoding.begin(), m_decoding.end(), at);
}

void CAlbumBaseView::loadPending()
{
    loadPictures(false);
}

void CAlbumBaseView::loadPictures(bool wait)
{
    if (m_loading || !m_document)
        return;
    m_loading = true;
    if (wait)
        m_document->finishDecoding();
    // A decoder that went away (the database closed) delivers nothing: ask again.
    for (auto it = m_decoding.begin(); it != m_decoding.end();) {
        if (m_document->isPictureRequested(it->picId)) {
            ++it;
        } else {
            m_pending.push_back(*it);
            it = m_decoding.erase(it);
        }
    }
    QElapsedTimer clock;
    clock.start();
    // Read first, show afterwards: reading may show a message (and run the loop) and may evict
    // what it read before, so each picture's bitmap is held on to (it shares its pixels). The
    // entry leaves the list before each call for the same reason.
    struct Loaded
    {
        int index;
        QString picId;
        CPicData picture;
    };
    std::vector<Loaded> loaded;
    bool full = false;
    while (!m_pending.empty() && (wait || clock.elapsed() < kLoadSliceMs)) {
        const Pending next = m_pending.front();
        m_pending.erase(m_pending.begin());
        CPicItem *item = itemAt(next.index);
        if (!item || item->picId() != next.picId || !cellRect(next.index).isValid())
            continue;
        if (!wait) {
            // Decoded on the document's threads; what arrives is shown by onPictureDecoded().
            const PictureDecoder::Request asked = m_document->requestPicture(next.picId);
            if (asked == PictureDecoder::Request::Queued) {
                m_decoding.push_back(next);
                continue;
            }
            if (asked == PictureDecoder::Request::Full) {
                m_pending.insert(m_pending.begin(), next);
                full = true;
                break;
            }
        }
        CPicData *data = m_document->getCachedPicture(next.picId);
        if (!data || (!data->hasBitmap() && !data->makeBitmap()))
            continue;
        Loaded entry{next.index, next.picId, CPicData()};
        entry.picture.setBitmap(data->bitmap());
        loaded.push_back(std::move(entry));
    }
    m_loading = false;

    QRegion painted;
    for (Loaded &entry : loaded) {
        // The list may have changed while a message was shown.
        const QRect cell = cellRect(entry.index);
        CPicItem *item = itemAt(entry.index);
        if (!cell.isValid() || !item || item->picId() != entry.picId)
            continue;
        setShown(entry.index, entry.picId, entry.picture);
        painted += landingRect(cell, entry.picture);
    }
    if (!painted.isEmpty()) {
        m_dirty += painted;
        update(painted);
    }
    // A full decoder is asked again when pictures arrive.
    if (!m_pending.empty() && !full)
        m_loadTimer->start();
    else if (!picturesPending())
        emit pagePainted();
}

void CAlbumBaseView::onPictureDecoded(const QString &picId)
{
    if (!m_document)
        return;
    auto it = std::find_if(m_decoding.begin(), m_decoding.end(),
                           [&picId](const Pending &p) { return p.picId == picId; });
    if (it != m_decoding.end()) {
        const Pending arrived = *it;
        m_decoding.erase(it);
        CPicItem *item = itemAt(arrived.index);
        const QRect cell = cellRect(arrived.index);
        PictureCache *cache = m_document->pictureCache();
        if (item && item->picId() == arrived.picId && cell.isValid()) {
            if (!cache || !cache->contains(arrived.picId)) {
                // The cache changed while it was decoded: asked for again.
                m_pending.push_back(arrived);
            } else if (CPicData *data = m_document->getCachedPicture(arrived.picId);
                       data && (data->hasBitmap() || data->makeBitmap())) {
                // In the cache, so the lookup read nothing.
                setShown(arrived.index, arrived.picId, *data);
                const QRect painted = landingRect(cell, *data);
                m_dirty += painted;
                update(painted);
            }
        }
        if (!picturesPending())
            emit pagePainted();
    }
    // Room in the decoder again (for this view's pictures or another's).
    if (!m_pending.empty()) {
        if (m_loading)
            schedulePending();
        else
            loadPending();
    }
}

void CAlbumBaseView::requestPagePictures()
{
    if (!m_document || !m_document->pictureCache() || width() <= 0 || height() <= 0)
        return;
    PictureCache *cache = m_document->pictureCache();
    for (const auto &[index, cell] : pageCells()) {
        const CPicItem *item = itemAt(index);
        if (item && !cache->contains(item->picId()) && !isQueued(index))
            m_pending.push_back({index, item->picId()});
    }
    // Posted, not timed: it runs before the paint, which comes at a lower priority, so the
    // pictures are decoded while the page is drawn.
    if (!m_pending.empty())
        QMetaObject::invokeMethod(this, &CAlbumBaseView::loadPending, Qt::QueuedConnection);
}

void CAlbumBaseView::drawPendingPictures()
{
    queueMissingPictures();
    while (picturesPending())
        loadPictures(true);
}

} // namespace lumora
