#include "album/portfolio.h"

#include "album/albumdoc.h"
#include "album/filesearchcommand.h"
#include "album/pictureeditor.h"
#include "app/framewindow.h"
#include "platform/automationserver.h"
#include "platform/statuscodes.h"
#include "platform/stringtable.h"

#include <QWidget>

#include <cstdio>

namespace lumora {

namespace {

constexpr int kStringNone = 103; // "(none)"

} // namespace

CPortfolio::CPortfolio(CAlbumDoc *document, AutomationServer *server, QObject *parent)
    : ServedObject(server, parent), m_document(document)
{
    setObjectName(QStringLiteral("portfolio"));
    // SearchAddFiles takes the busy flag for the request it queues; the handler gives it back.
    FileSearchCommand::installRequestHandler(document);
}

QString CPortfolio::albumId() const
{
    return m_document && !isClosing() ? m_document->albumId() : QString();
}

void CPortfolio::SetController(const lumora::AutomationRef &controller)
{
    if (!answering())
        return;
    if (!m_document)
        return;
    m_document->setController(takeController(controller));
}

void CPortfolio::Close()
{
    if (!answering())
        return;
    markClosed();
    if (m_document)
        m_document->requestClose();
}

quint32 CPortfolio::Activate()
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    bringToFront(m_document ? m_document->mainWindow() : nullptr);
    return S_OK;
}

quint32 CPortfolio::LoadAlbum(const QString &databasePath, const QString &albumId)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document)
        return E_UNEXPECTED;
    // Clearing the document under a running search (or a load that waits on a message)
    // would pull the pictures out from under it.
    ReentrancyGuard guard(m_loadDepth);
    if (guard.isNested() || m_document->isBusy())
        return E_UNEXPECTED;
    const DocResult result = m_document->openAlbum(databasePath, albumId);
    // An album that could not be found leaves an empty "(none)" window: it must not answer
    // to the identifier it was asked for, or finding windows by key would pick it.
    if (result == DocResult::Failed && m_document->isEmpty() &&
        m_document->title() == str(kStringNone))
        m_document->newDocument();
    return statusOf(result);
}

quint32 CPortfolio::SearchAddFiles(const QString &folder, bool includeSubfolders, bool referToFiles,
                                   bool storeThumbnails, bool addToAlbum, bool showResultSummary)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document)
        return E_UNEXPECTED;
    return statusOf(FileSearchCommand::queueSearch(
        *m_document,
        FileSearchRequest::fromAutomation(folder, includeSubfolders, referToFiles, storeThumbnails,
                                          addToAlbum, showResultSummary)));
}

quint32 CPortfolio::Notify(qint16 code, const QString &text, quint32 crcImage0, quint32 crcImage2)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document)
        return E_UNEXPECTED;
    return statusOf(m_document->notify(code, text, crcImage0, crcImage2));
}

quint32 CPortfolio::PrintAlbum()
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document || !m_document->isDatabaseOpen() || !m_document->mainWindow())
        return E_UNEXPECTED;
    m_document->postDeferredRequest(DeferredRequestKind::PrintAlbum);
    return S_OK;
}

quint32 CPortfolio::SelectPicture(const QString &picId)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document || picId.isEmpty())
        return E_FAIL;
    return statusOf(m_document->selectPicture(picId));
}

AutomationServer *serveForEditors(CAlbumDoc *document, QObject *owner)
{
    auto *server = new AutomationServer(AutomationClasses::portfolio(), owner);
    auto *portfolio = new CPortfolio(document, server, server);
    if (const quint32 served = server->serveUnnamed(portfolio); served != S_OK) {
        std::fprintf(stderr, "album: editors cannot reach this album: %s\n", statusName(served));
        delete server;
        return nullptr;
    }
    PictureEditor::setControllerReference(document, server->reference(), server->connection());
    return server;
}

} // namespace lumora
