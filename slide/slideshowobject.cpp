#include "slide/slideshowobject.h"

#include "app/framewindow.h"
#include "platform/automationserver.h"
#include "platform/statuscodes.h"
#include "slide/slidedoc.h"

#include <QWidget>

namespace lumora {

SlideShowObject::SlideShowObject(CSlideDoc *document, AutomationServer *server, QObject *parent)
    : ServedObject(server, parent), m_document(document)
{
    setObjectName(QStringLiteral("slideShow"));
}

QString SlideShowObject::albumId() const
{
    return m_document && !isClosing() ? m_document->albumId() : QString();
}

AutomationRef SlideShowObject::properties() const
{
    if (!server() || isClosing())
        return {};
    return server()->reference(QString(kSlideShowPropertiesPath));
}

void SlideShowObject::setProperties(const AutomationRef &ref)
{
    if (isClosing() || !m_document || !server())
        return;
    noteCaller();
    m_document->putProperties(server()->localObject(ref));
}

void SlideShowObject::Close()
{
    if (!answering())
        return;
    markClosed();
    if (m_document)
        m_document->requestClose();
}

quint32 SlideShowObject::Activate()
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    bringToFront(m_document ? m_document->mainWindow() : nullptr);
    return S_OK;
}

quint32 SlideShowObject::ShowAlbum(const QString &databasePath, const QString &albumId,
                                   const QString &albumName)
{
    if (!answering())
        return RPC_E_DISCONNECTED;
    if (!m_document)
        return E_UNEXPECTED;
    // Opening may show a message and so take further calls: a second ShowAlbum must not clear
    // the document under the first.
    ReentrancyGuard guard(m_showDepth);
    if (guard.isNested())
        return E_UNEXPECTED;
    switch (m_document->showAlbum(databasePath, albumId, albumName)) {
    case CSlideDoc::ShowResult::Shown:
        return S_OK;
    case CSlideDoc::ShowResult::NotCleared:
        return E_UNEXPECTED;
    case CSlideDoc::ShowResult::Failed:
        break;
    }
    return E_FAIL;
}

} // namespace lumora
