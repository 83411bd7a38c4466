#include "shelf/library.h"

#include "app/framewindow.h"
#include "platform/automationserver.h"
#include "shelf/albumitem.h"
#include "shelf/albumsearchrun.h"
#include "shelf/shelfdoc.h"

namespace lumora {

CLibrary::CLibrary(CShelfDoc *document, QWidget *window, AutomationServer *server, QObject *parent)
    : QObject(parent), m_document(document), m_window(window), m_server(server)
{}

void CLibrary::noteCaller()
{
    if (m_server && calledFromDBus())
        m_server->noteCaller(message());
}

quint32 CLibrary::SearchAlbums(const QString &keywords, bool matchAll, const QString &albumName)
{
    noteCaller();
    if (!m_document || !m_document->isOpen())
        return E_FAIL;
    if (!m_document->searchBusy().tryBegin())
        return E_BUSY;
    AlbumSearchRun::Request request;
    request.keywords = keywords;
    request.matchAll = matchAll;
    if (!albumName.isEmpty()) {
        if (const CAlbumItem *item = m_document->findByName(albumName))
            request.albumId = item->id();
    }
    QPointer<CShelfDoc> doc = m_document;
    QPointer<QWidget> window = m_window;
    postDeferred(this, [doc, window, request] {
        if (doc)
            AlbumSearchRun::run(*doc, request, window, true);
    });
    return S_OK;
}

quint32 CLibrary::Activate()
{
    noteCaller();
    bringToFront(m_window);
    return S_OK;
}

} // namespace lumora
