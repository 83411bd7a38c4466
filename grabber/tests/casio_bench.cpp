// Downloading 32 pictures from the emulated Casio QV-10A at 115200 bit/s, with the emulator
// pacing every byte at the line rate: the time taken as a ratio of the line's own time for the
// bytes that crossed it (goal: at most 1.15).
#include "grabbertest.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace lumora;
using namespace lumora::test;

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Vantre"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora Grabber Bench"));
    useGrabberIdentity();

    const int pictures = 32;
    // Real photographs where the system has them, as the camera would have taken them: the
    // quality chosen so that each picture stream fits the camera's 32 KB.
    QStringList photos;
    QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate"), {QStringLiteral("*.jpg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        photos << it.next();
    photos.sort();
    CameraConfig config;
    for (int i = 0; i < pictures; ++i) {
        QImage picture;
        if (photos.isEmpty() || !picture.load(photos.at(i % photos.size())))
            picture = testPicture(i);
        QByteArray stream;
        for (int quality = 90; quality >= 30; quality -= 10) {
            stream = casioPictureStream(picture, quality);
            if (stream.size() <= CCasioCamera::kPictureBuffer)
                break;
        }
        config.thumbnails << casioThumbnailPlanes(picture);
        config.pictures << stream;
    }
    config.paced = true;
    qint64 streamBytes = 0;
    for (const QByteArray &p : config.pictures)
        streamBytes += p.size();
    CameraEmulator camera(config);
    if (!camera.start())
        return 1;
    camera.useAsPort(1);

    CCasioCamera casio(1); // the camera's own waits
    if (!casio.open() || casio.speedIndex() != 5) {
        std::fprintf(stderr, "the camera did not reach 115200 bit/s\n");
        return 1;
    }
    const CameraCounters before = camera.counters();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= pictures; ++i) {
        const QString path = home.filePath(QStringLiteral("p%1.bmp").arg(i));
        if (!casio.savePicture(i, true, 0, path) || QFileInfo(path).size() == 0) {
            std::fprintf(stderr, "picture %d failed: %s\n", i, qPrintable(casio.lastError()));
            return 1;
        }
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const CameraCounters after = camera.counters();
    const double line = after.lineSeconds - before.lineSeconds;
    const qint64 moved = (after.bytesIn + after.bytesOut) - (before.bytesIn + before.bytesOut);
    std::printf("%d pictures, %lld bytes of picture streams, %lld bytes on the line\n", pictures,
                static_cast<long long>(streamBytes), static_cast<long long>(moved));
    std::printf("download %.2f s, line time %.2f s\n", seconds, line);
    std::printf("Casio download at 115200 bit/s / line time: %.3f (goal <= 1.15)\n",
                seconds / line);
    casio.close();
    return 0;
}
