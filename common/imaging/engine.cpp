// File information, loading and saving: the choice of coder for each format.
#include "imaging/engine.h"
#include "imaging/engine_p.h"

#include <QPainter>
#include <QPixmap>

namespace lumora {

namespace detail {

int checkLimits(qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0)
        return EngineErrorFileRead;
    if (width > EngineMaxSide || height > EngineMaxSide || width * height > EngineMaxPixels)
        return EngineErrorTooLarge;
    return EngineSuccess;
}

int readDib(const uchar *, qsizetype, CEngineBitmap *, DibMode, qsizetype, qsizetype)
{
    return EngineErrorNotSupported;
}

int writeDib(const CEngineBitmap &, QByteArray *)
{
    return EngineErrorNotSupported;
}

} // namespace detail

namespace engine {

int fileInfo(const QString &, FileInfo *)
{
    return EngineErrorNotSupported;
}

int fileInfo(const QByteArray &, FileInfo *, DataSource)
{
    return EngineErrorNotSupported;
}

int defaultPhotoCdResolution(const FileInfo &info)
{
    for (int r : {3, 2, 4, 1, 5}) {
        if (info.photoCdResolutions.contains(r))
            return r;
    }
    return info.photoCdResolutions.contains(0) ? 0 : 3;
}

int loadFile(const QString &, CEngineBitmap *, const LoadOptions &)
{
    return EngineErrorNotSupported;
}

int loadMemory(const QByteArray &, CEngineBitmap *, const LoadOptions &)
{
    return EngineErrorNotSupported;
}

int loadUntrustedMemory(const QByteArray &data, CEngineBitmap *bitmap, const LoadOptions &options)
{
    LoadOptions o = options;
    o.source = DataSource::Outside;
    return loadMemory(data, bitmap, o);
}

int saveFile(const CEngineBitmap &, const QString &, int, int, int)
{
    return EngineErrorNotSupported;
}

int saveMemory(const CEngineBitmap &, QByteArray *, int, int, int)
{
    return EngineErrorNotSupported;
}

int jpegQualityForFactor(int qualityFactor)
{
    if (qualityFactor == 0)
        qualityFactor = 20;
    qualityFactor = std::clamp(qualityFactor, 2, 255);
    return 100 - (qualityFactor - 2) * 99 / 253;
}

int changeBitsPerPixel(CEngineBitmap *, int, Dither, PaletteChoice)
{
    return EngineErrorNotSupported;
}

const QVector<QRgb> &fixedPalette()
{
    static const QVector<QRgb> p = [] {
        QVector<QRgb> v;
        for (int i = 0; i < 256; ++i)
            v << qRgb(i, i, i);
        return v;
    }();
    return p;
}

int resize(CEngineBitmap *, int, int)
{
    return EngineErrorNotSupported;
}
int resample(CEngineBitmap *, int, int)
{
    return EngineErrorNotSupported;
}
int rotate(CEngineBitmap *, double, bool, QRgb)
{
    return EngineErrorNotSupported;
}
int flip(CEngineBitmap *)
{
    return EngineErrorNotSupported;
}
int reverse(CEngineBitmap *)
{
    return EngineErrorNotSupported;
}
int copy(const CEngineBitmap &source, CEngineBitmap *target)
{
    *target = source;
    return EngineSuccess;
}
int copyRect(const CEngineBitmap &, const QRect &, CEngineBitmap *)
{
    return EngineErrorNotSupported;
}
int crop(CEngineBitmap *, const QRect &)
{
    return EngineErrorNotSupported;
}
int brightness(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int contrast(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int sharpen(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int blur(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int mosaic(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int emboss(CEngineBitmap *, int, int)
{
    return EngineErrorNotSupported;
}
int posterize(CEngineBitmap *, int)
{
    return EngineErrorNotSupported;
}
int invert(CEngineBitmap *)
{
    return EngineErrorNotSupported;
}

int paint(QPainter *painter, const CEngineBitmap &bitmap, const QRect &source, const QRect &target,
          bool smooth)
{
    if (!bitmap.isAllocated())
        return EngineErrorNoBitmap;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->drawImage(target, bitmap.image(), source);
    painter->restore();
    return EngineSuccess;
}

QPixmap toPixmap(const CEngineBitmap &bitmap)
{
    return QPixmap::fromImage(bitmap.image());
}

} // namespace engine

} // namespace lumora
