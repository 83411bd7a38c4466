#pragma once

// A camera found on a port and its pictures, as automation objects: Grabber.App hands out the
// camera (org.vantre.Grabber.App.Camera at /Cameras/<n>), the camera its pictures
// (org.vantre.Grabber.App.Picture at /Cameras/<n>/Pictures/<m>). The camera owns its driver and
// the picture objects that Open made; the members answer the automation status codes.
//
// Thread rules: user-interface thread only. A member runs its device exchange inside the call,
// so other calls wait until it ends.

#include "grabber/cameradriver.h"
#include "platform/automation.h"

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace lumora {

class AutomationServer;
class CGrabberCamera;

class CGrabberPicture : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Grabber.App.Picture")
public:
    CGrabberPicture(CGrabberCamera *camera, int pictureNumber);

    int pictureNumber() const { return m_number; }
    CGrabberCamera *camera() const { return m_camera; }

public slots:
    // fullSize 0: the thumbnail. S_OK when the driver wrote the file, else E_FAIL.
    quint32 SaveAs(qint16 fullSize, qint16 option, const QString &path);
    // Local time as "YYYY-MM-DD HH:MM:SS"; E_FAIL when the camera cannot tell.
    quint32 GetCaptureDateAndTime(QString &when);

private:
    CGrabberCamera *m_camera;
    int m_number;
};

class CGrabberCamera : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Grabber.App.Camera")
public:
    CGrabberCamera(int kind, std::unique_ptr<CCameraDriver> driver, QObject *parent = nullptr);
    ~CGrabberCamera() override;

    int kind() const { return m_kind; }
    CCameraDriver *driver() const { return m_driver.get(); }
    int pictureObjectCount() const { return int(m_pictures.size()); }
    CGrabberPicture *pictureObject(int index) const; // 1-based; nullptr outside

    // Where the camera and its pictures are published (null in tests that call directly).
    void publishAt(AutomationServer *server, const QString &path);
    QString path() const { return m_path; }
    void noteCaller(const QDBusMessage &message) const;
    bool isCalledFromBus() const { return calledFromDBus(); }

public slots:
    quint32 GetPictureCount(int &count);
    quint32 GetPicture(int index, lumora::AutomationRef &picture);
    quint32 Open();
    quint32 Close();
    quint32 GetName(QString &name);

private:
    void noteCaller() const;
    void dropPictures();

    int m_kind;
    std::unique_ptr<CCameraDriver> m_driver;
    QList<CGrabberPicture *> m_pictures; // children
    QPointer<AutomationServer> m_server;
    QString m_path;
};

} // namespace lumora
