#pragma once

// The camera program's document: the one list of cameras found so far (in order of discovery;
// the automation index of a camera is its 1-based place) and the probe that finds them. Cameras
// live until the program ends; Open and Close change only their connection and picture lists.
//
// Thread rules: user-interface thread only; findCamera blocks it while it probes a port.

#include "grabber/cameraprobe.h"
#include "grabber/casiocamera.h"

#include <QList>
#include <QObject>

namespace lumora {

class CGrabberCamera;

class CGrabberDoc : public QObject
{
    Q_OBJECT
public:
    explicit CGrabberDoc(QObject *parent = nullptr);
    ~CGrabberDoc() override;

    // The camera of that kind on that port, found (and added to the list) when needed; nullptr
    // when the port is unusable, holds a camera of another kind, or nothing of the kind answers.
    CGrabberCamera *findCamera(int portNumber, CameraKind kind);

    int cameraCount() const { return int(m_cameras.size()); }
    CGrabberCamera *camera(int index) const; // 1-based; nullptr outside

    CameraProbe &probe() { return m_probe; }
    // The waits of the Casio drivers made from now on.
    void setCasioTimings(const CasioTimings &timings) { m_casioTimings = timings; }

signals:
    void cameraAdded(lumora::CGrabberCamera *camera, int index);

private:
    CameraProbe m_probe;
    CasioTimings m_casioTimings;
    QList<CGrabberCamera *> m_cameras; // children
};

} // namespace lumora
