#include "store/imagefile.h"

#include "imaging/engine.h"
#include "store/picdata.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <new>

namespace lumora {

namespace {

constexpr int kMessageWriteError = 16004;
constexpr int kMessageReadError = 16005;

int guardedLoad(auto &&load)
{
    try {
        return load();
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
}

bool finishLoad(CPicData *picture, EngineBitmap &bitmap, int rc, bool report, const QString &path)
{
    if (rc != EngineSuccess) {
        bitmap.free();
        if (report)
            reportEngineError(rc, kMessageReadError, path);
        return false;
    }
    picture->setBitmap(std::move(bitmap));
    return true;
}

} // namespace

bool loadImageFile(CPicData *picture, const QString &path, bool report, const QSize &targetSize)
{
    if (!picture)
        return false;
    picture->empty();
    LoadOptions options;
    options.targetSize = targetSize;
    // A Photo CD file offers several resolutions; the engine picks the first of 3, 2, 4, 1, 5.
    options.photoCdResolution = -1;
    EngineBitmap bitmap;
    const int rc = guardedLoad([&] { return engine::loadFile(path, &bitmap, options); });
    return finishLoad(picture, bitmap, rc, report, path);
}

bool loadImageResource(CPicData *picture, const QByteArray &bytes)
{
    if (!picture)
        return false;
    picture->empty();
    EngineBitmap bitmap;
    const int rc = guardedLoad([&] { return engine::loadMemory(bytes, &bitmap); });
    return finishLoad(picture, bitmap, rc, true, QStringLiteral(""));
}

bool loadImageResource(CPicData *picture, const QString &resourcePath)
{
    if (!picture)
        return false;
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        picture->empty();
        reportEngineError(EngineErrorFileNotFound, kMessageReadError, QStringLiteral(""));
        return false;
    }
    return loadImageResource(picture, file.readAll());
}

bool saveImageFile(CPicData *picture, const QString &path, int format, int bitsPerPixel,
                   int qualityFactor)
{
    if (!picture)
        return false;
    if (picture->isCompressed() && !picture->decompress())
        return false;
    int rc = EngineErrorNoBitmap;
    if (picture->makeBitmap()) {
        rc = guardedLoad([&] {
            return engine::saveFile(picture->bitmap(), path, format, bitsPerPixel, qualityFactor);
        });
    }
    if (rc != EngineSuccess) {
        reportEngineError(rc, kMessageWriteError, path);
        return false;
    }
    return true;
}

bool copyToClipboard(CPicData *picture)
{
    if (!picture || !picture->makeDib())
        return false;
    const QByteArray dib = picture->detach();
    EngineBitmap bitmap;
    if (guardedLoad([&] { return bitmap.fromDib(dib); }) != EngineSuccess)
        return false;
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                ? QGuiApplication::clipboard()
                                : nullptr;
    if (!clipboard)
        return false;
    auto *data = new QMimeData;
    data->setImageData(bitmap.image());
    clipboard->setMimeData(data);
    return true;
}

} // namespace lumora
