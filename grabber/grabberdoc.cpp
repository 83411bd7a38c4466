#include "grabber/grabberdoc.h"

#include "grabber/grabbercamera.h"
#include "grabber/kodakcamera.h"
#include "platform/stringtable.h"

#include <cstdio>

namespace lumora {

QString cameraKindName(int kind)
{
    switch (kind) {
    case 0:
        return StringTable::load(200);
    case 1:
        return StringTable::load(201);
    case 2:
        return StringTable::load(210);
    default:
        return {};
    }
}

CGrabberDoc::CGrabberDoc(QObject *parent) : QObject(parent) {}

CGrabberDoc::~CGrabberDoc() = default;

CGrabberCamera *CGrabberDoc::camera(int index) const
{
    if (index < 1 || index > m_cameras.size())
        return nullptr;
    return m_cameras.at(index - 1);
}

CGrabberCamera *CGrabberDoc::findCamera(int portNumber, CameraKind kind)
{
    m_probe.setPortIndex(portNumber - 1);
    for (CGrabberCamera *c : std::as_const(m_cameras)) {
        if (c->driver()->isOnPort(portNumber))
            return c->kind() == int(kind) ? c : nullptr; // a port holds one camera
    }
    if (!m_probe.isPortUsable(portNumber))
        return nullptr;
    if (!m_probe.probe(portNumber, kind)) {
        std::fprintf(stderr, "grabber: COM%d: %s\n", portNumber, qPrintable(m_probe.lastError()));
        m_probe.setState(CameraProbe::Idle);
        return nullptr;
    }
    std::unique_ptr<CCameraDriver> driver;
    if (kind == CameraKind::CasioQV10A) {
        auto casio = std::make_unique<CCasioCamera>(portNumber);
        casio->setTimings(m_casioTimings);
        driver = std::move(casio);
    } else {
        driver = std::make_unique<CKodakDCamera>(
            portNumber, kind == CameraKind::KodakDC40 ? kKodakModelDC40 : kKodakModelDC50);
    }
    auto *camera = new CGrabberCamera(int(kind), std::move(driver), this);
    m_cameras << camera;
    emit cameraAdded(camera, int(m_cameras.size()));
    return camera;
}

} // namespace lumora
