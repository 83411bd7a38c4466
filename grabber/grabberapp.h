#pragma once

// Grabber.App: the camera program's automation object. Every client shares this one process
// and its one list of cameras. The members are those of the class's dispatch table, in its
// order; values come back after the status code.
//
// Thread rules: user-interface thread only. GetCameraPort probes the port inside the call.

#include "platform/automation.h"

#include <QDBusContext>
#include <QObject>
#include <QPointer>

#include <functional>

namespace lumora {

class AutomationServer;
class CGrabberCamera;
class CGrabberDoc;

class CGrabberApp : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Grabber.App")
public:
    // server may be null (tests that call the members directly). Cameras the document finds are
    // published at /Cameras/<n>.
    CGrabberApp(CGrabberDoc *document, AutomationServer *server, QObject *parent = nullptr);

    void setVisibleCheck(std::function<bool()> check) { m_visible = std::move(check); }

public slots:
    quint32 GetCameraCount(int &count);
    // DISP_E_BADINDEX unless 1 <= index <= the number of cameras.
    quint32 GetCamera(int index, lumora::AutomationRef &camera);
    bool IsVisible();
    // Kinds 0..2: "<kind> Digital Camera"; any other kind S_FALSE (the end of the list).
    quint32 EnumCameraTypes(qint16 kind, QString &name);
    // DISP_E_BADINDEX when no camera of the kind is (or can be found) on the port.
    quint32 GetCameraPort(qint16 port, qint16 kind, lumora::AutomationRef &camera);

private:
    void noteCaller();
    void publish(CGrabberCamera *camera, int index);
    AutomationRef referenceOf(int index) const;

    QPointer<CGrabberDoc> m_document;
    QPointer<AutomationServer> m_server;
    std::function<bool()> m_visible;
};

} // namespace lumora
