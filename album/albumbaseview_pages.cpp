// CAlbumBaseView: the pictures of the page: those shown, telling the picture source which ones
// the page still wants, and their arrival.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/picitem.h"
#include "display/picdata_display.h"
#include "display/picturecache.h"
#include "display/picturesource.h"
#include "store/picdata.h"

#include <QStringList>

#include <algorithm>

namespace lumora {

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

bool CAlbumBaseView::picturesPending() const
{
    if (!m_document)
        return false;
    const PictureSource &source = m_document->pictureSource();
    if (source.wantedCount() == 0)
        return false;
    // From the last cell back: the pictures arrive in the order they are drawn, so one still on
    // its way is found at once.
    const int last = std::min(count(), m_firstIndex + perPage()) - 1;
    for (int index = last; index >= m_firstIndex; --index) {
        const CPicItem *item = itemAt(index);
        if (item && !shownPicture(index, item) && source.isPictureWanted(item->picId()))
            return true;
    }
    return false;
}

int CAlbumBaseView::pendingPictureCount() const
{
    if (!m_document)
        return 0;
    const PictureSource &source = m_document->pictureSource();
    int pending = 0;
    for (const auto &[index, cell] : pageCells()) {
        const CPicItem *item = itemAt(index);
        if (item && !shownPicture(index, item) && source.isPictureWanted(item->picId()))
            ++pending;
    }
    return pending;
}

QRect CAlbumBaseView::landingRect(const QRect &cell, const CPicData &picture) const
{
    // Only where the picture lands changes: the frame around it is on the screen already.
    const QRect area = pictureRect(cell);
    bool scaled = true;
    const QRect target = pictureTarget(area, picture, &scaled);
    return scaled || picture.bitmap().image().hasAlphaChannel() ? area : target.intersected(area);
}

void CAlbumBaseView::requestPagePictures()
{
    if (!m_document || width() <= 0 || height() <= 0)
        return;
    PictureCache *cache = m_document->pictureCache();
    if (!cache)
        return;
    // Every picture of the page not shown yet that the cache cannot give as it is, in the order
    // the cells are drawn. What the page before wanted and has not got is no longer asked for.
    QStringList wanted;
    for (const auto &[index, cell] : pageCells()) {
        const CPicItem *item = itemAt(index);
        if (item && !shownPicture(index, item) && !cache->isLoaded(item->picId()))
            wanted << item->picId();
    }
    // The decoder starts on them from the loop, before the paint (which comes at a lower
    // priority), so they are decoded while the page is drawn.
    m_document->pictureSource().requestPictures(wanted);
}

void CAlbumBaseView::onPictureArrived(const QString &picId)
{
    if (!m_document)
        return;
    bool onPage = false;
    const int end = std::min(count(), m_firstIndex + perPage());
    for (int index = m_firstIndex; index < end; ++index) {
        const CPicItem *item = itemAt(index);
        if (!item || item->picId() != picId || shownPicture(index, item))
            continue;
        onPage = true;
        // Cached (or unreadable: the placeholder), so the lookup reads nothing.
        CPicData *data = m_document->getCachedPicture(picId);
        if (!data || (!data->hasBitmap() && !data->makeBitmap()))
            continue;
        // The list may have changed while a message was shown.
        const QRect now = cellRect(index);
        const CPicItem *still = itemAt(index);
        if (!now.isValid() || !still || still->picId() != picId)
            continue;
        setShown(index, picId, *data);
        const QRect painted = landingRect(now, *data);
        m_dirty += painted;
        update(painted);
    }
    // Nothing more on its way: the source brings only what the page asked for.
    if (onPage && m_document->pictureSource().wantedCount() == 0)
        emit pagePainted();
}

void CAlbumBaseView::drawPendingPictures()
{
    if (!m_document)
        return;
    // Painting an image nobody sees takes from the cache and asks for what it lacks.
    if (width() > 0 && height() > 0)
        renderArea(rect());
    PictureSource &source = m_document->pictureSource();
    while (picturesPending()) {
        const int before = source.wantedCount();
        source.finishDecoding();
        if (source.wantedCount() >= before)
            break;
    }
}

} // namespace lumora
