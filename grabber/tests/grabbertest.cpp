#include "grabbertest.h"

#include "platform/programstrings.h"

#include <QPainter>
#include <QRadialGradient>

namespace lumora::test {

void useGrabberIdentity()
{
    StringTable::setProgramStrings(programStrings, programStrings_count);
    QSettings().clear();
}

CasioTimings fastTimings()
{
    CasioTimings t;
    t.handshakeMs = 40;
    t.commandMs = 60;
    t.missingStxPauseMs = 2;
    t.speedSettleMs = 2;
    t.blockBaseMs = 200;
    t.blockPerByteMs = 1;
    return t;
}

ProbeTimings fastProbeTimings()
{
    ProbeTimings t;
    t.breakMs = 1;
    t.breakGapMs = 1;
    t.afterPulseMs = 1;
    t.dc50SettleMs = 1;
    t.replyMs = 60;
    t.dc50Ms = 300;
    t.dc50PollMs = 1;
    return t;
}

std::unique_ptr<CameraEmulator> startCamera(const CameraConfig &config, int port,
                                            const QString &programTitle)
{
    auto camera = std::make_unique<CameraEmulator>(config);
    if (!camera->start()) {
        ADD_FAILURE() << "no pseudo-terminal";
        return nullptr;
    }
    camera->useAsPort(port, programTitle);
    return camera;
}

QImage testPicture(int i)
{
    QImage image(480, 240, QImage::Format_RGB888);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 240);
    sky.setColorAt(0, QColor::fromHsv((i * 37) % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 200, 90));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(120 + (i * 29) % 240, 90, 60);
    sun.setColorAt(0, Qt::white);
    sun.setColorAt(1, QColor(255, 200, 40, 0));
    p.setBrush(sun);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(120 + (i * 29) % 240, 90), 60, 60);
    p.setBrush(QColor::fromHsv((i * 71) % 360, 180, 160));
    p.drawRect(40 + (i * 13) % 300, 150, 120, 70);
    p.end();
    return image;
}

CameraConfig casioWithPictures(int n)
{
    CameraConfig c;
    for (int i = 0; i < n; ++i) {
        const QImage picture = testPicture(i);
        c.thumbnails << casioThumbnailPlanes(picture);
        c.pictures << casioPictureStream(picture);
    }
    return c;
}

} // namespace lumora::test
