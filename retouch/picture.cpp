#include "retouch/picture.h"

#include "app/framewindow.h"
#include "platform/automationserver.h"
#include "platform/statuscodes.h"
#include "retouch/picdoc.h"

#include <QWidget>

namespace lumora {

namespace {

quint32 statusOf(PicLoadResult result)
{
    switch (result) {
    case PicLoadResult::Loaded:
        return S_OK;
    case PicLoadResult::NoDocument:
        return E_UNEXPECTED;
    case PicLoadResult::DatabaseFailed:
        return E_FAIL;
    case PicLoadResult::NoPicture:
        return OLE_E_CANT_BINDTOSOURCE;
    case PicLoadResult::NoImageData:
        return OLE_E_BLANK;
    }
    return E_FAIL;
}

} // namespace

CPicture::CPicture(CPicDoc *document, AutomationServer *server, QObject *parent)
    : ServedObject(server, parent), m_document(document)
{
    setObjectName(QStringLiteral("picture"));
}

QString CPicture::picId() const
{
    return m_document && !isClosing() ? m_document->picId() : QString();
}

void CPicture::SetController(const lumora::AutomationRef &controller)
{
    if (!answering())
        return;
    if (!m_document)
        return;
    m_document->setController(takeController(controller));
}

void CPicture::Close()
{
    if (!answering())
        return;
    markClosed();
    if (m_document)
        m_document->requestClose();
}

quint32 CPicture::Activate()
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    bringToFront(m_document ? m_document->mainWindow() : nullptr);
    return S_OK;
}

quint32 CPicture::LoadPicture(const QString &databasePath, const QString &picId)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document)
        return E_UNEXPECTED;
    // A load that waits on a message box must not be entered again.
    ReentrancyGuard guard(m_loadDepth);
    if (guard.isNested() || m_document->isBusy())
        return E_UNEXPECTED;
    return statusOf(m_document->loadPicture(databasePath, picId));
}

} // namespace lumora
