// CAlbumBaseView: idle work: once the user rests, the pictures of this page and the next are
// read ahead into the cache.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"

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
    if (!m_idleWanted || !isVisible() || m_idleTimer->isActive())
        return;
    CMainFrame *owner = frame();
    if (owner && owner->view() != this)
        return;
    m_idleTimer->start();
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
