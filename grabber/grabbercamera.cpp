#include "grabber/grabbercamera.h"

#include "platform/automationserver.h"

namespace lumora {

CGrabberPicture::CGrabberPicture(CGrabberCamera *camera, int pictureNumber)
    : QObject(camera), m_camera(camera), m_number(pictureNumber)
{}

quint32 CGrabberPicture::SaveAs(qint16 fullSize, qint16 option, const QString &path)
{
    if (calledFromDBus())
        m_camera->noteCaller(message());
    if (path.isEmpty())
        return E_FAIL;
    return m_camera->driver()->savePicture(m_number, fullSize != 0, option, path) ? S_OK : E_FAIL;
}

quint32 CGrabberPicture::GetCaptureDateAndTime(QString &when)
{
    if (calledFromDBus())
        m_camera->noteCaller(message());
    QDateTime t;
    if (!m_camera->driver()->captureDateAndTime(m_number, &t) || !t.isValid())
        return E_FAIL;
    when = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return S_OK;
}

CGrabberCamera::CGrabberCamera(int kind, std::unique_ptr<CCameraDriver> driver, QObject *parent)
    : QObject(parent), m_kind(kind), m_driver(std::move(driver))
{}

CGrabberCamera::~CGrabberCamera()
{
    dropPictures();
}

CGrabberPicture *CGrabberCamera::pictureObject(int index) const
{
    if (index < 1 || index > m_pictures.size())
        return nullptr;
    return m_pictures.at(index - 1);
}

void CGrabberCamera::publishAt(AutomationServer *server, const QString &path)
{
    m_server = server;
    m_path = path;
}

void CGrabberCamera::noteCaller(const QDBusMessage &message) const
{
    if (m_server)
        m_server->noteCaller(message);
}

void CGrabberCamera::noteCaller() const
{
    if (calledFromDBus())
        noteCaller(message());
}

void CGrabberCamera::dropPictures()
{
    for (CGrabberPicture *p : std::as_const(m_pictures)) {
        if (m_server)
            m_server->unexportObject(m_path +
                                     QStringLiteral("/Pictures/%1").arg(p->pictureNumber()));
        delete p;
    }
    m_pictures.clear();
}

quint32 CGrabberCamera::GetPictureCount(int &count)
{
    noteCaller();
    count = m_driver->pictureCount();
    return S_OK;
}

quint32 CGrabberCamera::GetPicture(int index, AutomationRef &picture)
{
    noteCaller();
    CGrabberPicture *p = pictureObject(index);
    if (!p)
        return DISP_E_BADINDEX;
    picture = m_server ? m_server->reference(m_path + QStringLiteral("/Pictures/%1").arg(index))
                       : AutomationRef();
    return S_OK;
}

quint32 CGrabberCamera::Open()
{
    noteCaller();
    dropPictures();
    if (!m_driver->open())
        return E_FAIL;
    const int n = m_driver->pictureCount();
    for (int i = 1; i <= n; ++i) {
        auto *p = new CGrabberPicture(this, i);
        m_pictures << p;
        if (m_server)
            m_server->exportObject(m_path + QStringLiteral("/Pictures/%1").arg(i), p);
    }
    return S_OK;
}

quint32 CGrabberCamera::Close()
{
    noteCaller();
    dropPictures();
    return m_driver->close() ? S_OK : E_FAIL;
}

quint32 CGrabberCamera::GetName(QString &name)
{
    noteCaller();
    name = m_driver->name();
    return S_OK;
}

} // namespace lumora
