// CAlbumBaseView: idle work: once the user rests, the pictures of this page and the next are
// read ahead into the cache. While a picture is on its way (the page's own, or one read ahead)
// the idle work waits for it to arrive instead of turning the loop over and over.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "display/picturesource.h"

#include <QTimer>

namespace lumora {

namespace {

// Idle calls after the last activity before the view prefetches.
constexpr int kIdleCountBeforePrefetch = 5;

} // namespace

void CAlbumBaseView::noteActivity()
{
    m_idleCount = 0;
    m_idleWanted = true;
}

void CAlbumBaseView::onAboutToBlock()
{
    if (!m_idleWanted || !isVisible() || m_idleTimer->isActive() || idleWaits())
        return;
    CMainFrame *owner = frame();
    if (owner && owner->view() != this)
        return;
    m_idleTimer->start();
}

bool CAlbumBaseView::idleWaits() const
{
    // Each of these ends with an event (a picture delivered, the animation's last frame), and
    // the loop asks again before it next sleeps.
    if (isTransitionRunning())
        return true;
    if (!m_document)
        return false;
    const PictureSource &source = m_document->pictureSource();
    return source.wantedCount() > 0 || source.isPrefetching();
}

void CAlbumBaseView::idleTick()
{
    if (!onIdle(m_idleCount++))
        m_idleWanted = false;
}

bool CAlbumBaseView::onIdle(int idleCount)
{
    if (idleCount < kIdleCountBeforePrefetch)
        return true;
    if (picturesPending() || isTransitionRunning())
        return true;
    return m_document && m_document->prefetch(m_firstIndex, 2 * perPage());
}

} // namespace lumora
