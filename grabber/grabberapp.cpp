#include "grabber/grabberapp.h"

#include "grabber/grabbercamera.h"
#include "grabber/grabberdoc.h"
#include "platform/automationserver.h"
#include "platform/stringtable.h"

namespace lumora {

namespace {
QString cameraPath(int index)
{
    return QStringLiteral("/Cameras/%1").arg(index);
}
} // namespace

CGrabberApp::CGrabberApp(CGrabberDoc *document, AutomationServer *server, QObject *parent)
    : QObject(parent), m_document(document), m_server(server)
{
    connect(document, &CGrabberDoc::cameraAdded, this, &CGrabberApp::publish);
    for (int i = 1; i <= document->cameraCount(); ++i)
        publish(document->camera(i), i);
}

void CGrabberApp::publish(CGrabberCamera *camera, int index)
{
    camera->publishAt(m_server, cameraPath(index));
    if (m_server)
        m_server->exportObject(cameraPath(index), camera);
}

void CGrabberApp::noteCaller()
{
    if (m_server && calledFromDBus())
        m_server->noteCaller(message());
}

AutomationRef CGrabberApp::referenceOf(int index) const
{
    return m_server ? m_server->reference(cameraPath(index)) : AutomationRef();
}

quint32 CGrabberApp::GetCameraCount(int &count)
{
    noteCaller();
    count = m_document ? m_document->cameraCount() : 0;
    return S_OK;
}

quint32 CGrabberApp::GetCamera(int index, AutomationRef &camera)
{
    noteCaller();
    if (!m_document || !m_document->camera(index))
        return DISP_E_BADINDEX;
    camera = referenceOf(index);
    return S_OK;
}

bool CGrabberApp::IsVisible()
{
    noteCaller();
    return m_visible && m_visible();
}

quint32 CGrabberApp::EnumCameraTypes(qint16 kind, QString &name)
{
    noteCaller();
    if (kind < 0 || kind >= kCameraKindCount)
        return S_FALSE;
    const QString kindName = cameraKindName(kind);
    if (kindName.isEmpty())
        return E_FAIL;
    name = StringTable::load(221).arg(kindName);
    return S_OK;
}

quint32 CGrabberApp::GetCameraPort(qint16 port, qint16 kind, AutomationRef &camera)
{
    noteCaller();
    if (!m_document || kind < 0 || kind >= kCameraKindCount)
        return DISP_E_BADINDEX;
    CGrabberCamera *found = m_document->findCamera(port, CameraKind(kind));
    if (!found)
        return DISP_E_BADINDEX;
    for (int i = 1; i <= m_document->cameraCount(); ++i) {
        if (m_document->camera(i) == found) {
            camera = referenceOf(i);
            return S_OK;
        }
    }
    return DISP_E_BADINDEX;
}

} // namespace lumora
