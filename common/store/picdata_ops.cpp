// CPicData: colour resolution, adjustment, display preparation and geometry.
#include "display/picdata_display.h"
#include "store/picdata.h"

#include <new>

namespace lumora {

namespace {

// A rectangle whose width or height is negative reaches left or up from its corner (as a
// rectangle given with its corners in reverse order would).
QRect normalizedRect(const QRect &r)
{
    int left = r.x();
    int top = r.y();
    int width = r.width();
    int height = r.height();
    if (width < 0) {
        left += width;
        width = -width;
    }
    if (height < 0) {
        top += height;
        height = -height;
    }
    return QRect(left, top, width, height);
}

int guarded(auto &&operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
}

} // namespace

bool CPicData::reduceTo(int bits, bool dither, bool option)
{
    if (!ensureBitmap())
        return false;
    engine::Dither d = engine::Dither::None;
    engine::PaletteChoice palette = engine::PaletteChoice::Optimized;
    switch (bits) {
    case 1:
        d = dither ? engine::Dither::FloydSteinberg : engine::Dither::None;
        palette = engine::PaletteChoice::Fixed;
        break;
    case 4:
    case 8:
        d = dither ? engine::Dither::FloydSteinberg : engine::Dither::None;
        palette = option ? engine::PaletteChoice::Fixed : engine::PaletteChoice::Optimized;
        break;
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    const int rc = guarded([&] { return engine::changeBitsPerPixel(&m_bitmap, bits, d, palette); });
    changed();
    return rc == EngineSuccess;
}

bool CPicData::toMono()
{
    if (isCompressed() && !decompress())
        return false;
    if (bitsPerPixel() == 1)
        return true;
    return reduceTo(1, true, false);
}

bool CPicData::to24()
{
    if (isCompressed() && !decompress())
        return false;
    if (bitsPerPixel() == 24)
        return true;
    return reduceTo(24, false, false);
}

bool CPicData::prepareForDisplay(const CPicData *source, const ColorAdjust *adjustment, bool option,
                                 int depth)
{
    if (source && source != this) {
        if (source->isCompressed())
            return false;
        if (!copyFrom(*source))
            return false;
    }
    if (isCompressed() || !ensureBitmap())
        return false;
    const int screen = depth > 0 ? depth : screenDepth();
    if (option && screen <= 8 && bitsPerPixel() == screen && !reduceTo(24, false, false))
        return false;
    if (screen < bitsPerPixel() && !reduceTo(screen, true, option))
        return false;
    if (adjustment && !adjustment->isNeutral() && bitsPerPixel() != 1)
        return adjust(*adjustment);
    return true;
}

bool CPicData::adjust(const ColorAdjust &record)
{
    if (isCompressed() || !ensureBitmap())
        return false;
    if (record.isNeutral())
        return true;
    try {
        if (m_bitmap.bitsPerPixel() <= 8) {
            QVector<QRgb> palette = m_bitmap.palette();
            adjustPalette(&palette, record);
            if (m_bitmap.setPalette(palette) != EngineSuccess)
                return false;
        } else {
            if (m_bitmap.bitsPerPixel() != 24 &&
                engine::changeBitsPerPixel(&m_bitmap, 24) != EngineSuccess)
                return false;
            if (!adjustRgb888(&m_bitmap.image(), record))
                return false;
        }
    } catch (const std::bad_alloc &) {
        changed();
        return false;
    }
    changed();
    return true;
}

bool CPicData::resize(int width, int height, bool plain, bool exact)
{
    if (isCompressed() || !ensureBitmap())
        return false;
    const QSize target = exact ? QSize(width, height) : fitSize(QSize(width, height), size());
    if (target == size())
        return true;
    if (target.width() <= 0 || target.height() <= 0)
        return false;
    const int rc = guarded([&] {
        if (plain)
            return engine::resize(&m_bitmap, target.width(), target.height());
        if (m_bitmap.bitsPerPixel() != 24 && target.width() <= m_bitmap.width() &&
            target.height() <= m_bitmap.height()) {
            // Shrinking reads the picture by strips: a large palette or 1-bit picture is never
            // expanded whole to 24 bits on the way to its thumbnail.
            EngineBitmap shrunk;
            const int r = engine::shrinkTo24(m_bitmap, target.width(), target.height(), &shrunk);
            if (r == EngineSuccess)
                m_bitmap = std::move(shrunk);
            return r;
        }
        if (m_bitmap.bitsPerPixel() != 24) {
            if (const int r = engine::changeBitsPerPixel(&m_bitmap, 24); r != EngineSuccess)
                return r;
        }
        return engine::resample(&m_bitmap, target.width(), target.height());
    });
    changed();
    return rc == EngineSuccess;
}

bool CPicData::crop(const QRect &rect)
{
    if (isCompressed() || !ensureBitmap())
        return false;
    const QRect part = normalizedRect(rect) & QRect(QPoint(0, 0), m_bitmap.size());
    if (part.isEmpty())
        return false;
    if (part.size() == m_bitmap.size())
        return true;
    EngineBitmap out;
    if (guarded([&] { return engine::copyRect(m_bitmap, part, &out); }) != EngineSuccess)
        return false;
    setBitmapResult(std::move(out));
    return true;
}

bool CPicData::cropFrom(const CPicData &other, const QRect &rect)
{
    if (&other == this)
        return crop(rect);
    const EngineBitmap *source = nullptr;
    EngineBitmap decoded;
    switch (other.m_kind) {
    case PicKindBitmap:
        source = &other.m_bitmap;
        break;
    case PicKindDib:
    case PicKindDibHandle:
        if (guarded([&] { return decoded.fromDib(other.m_memory); }) != EngineSuccess)
            return false;
        source = &decoded;
        break;
    default:
        return false;
    }
    if (!source->isAllocated())
        return false;
    const QRect part = normalizedRect(rect) & QRect(QPoint(0, 0), source->size());
    if (part.isEmpty())
        return false;
    EngineBitmap out;
    if (guarded([&] { return engine::copyRect(*source, part, &out); }) != EngineSuccess)
        return false;
    m_lastDecodeResult = EngineSuccess;
    setBitmapResult(std::move(out));
    return true;
}

bool CPicData::rotate(double degrees, bool resizeCanvas, QRgb fill)
{
    if (isCompressed() || !ensureBitmap())
        return false;
    const int rc = guarded([&] { return engine::rotate(&m_bitmap, degrees, resizeCanvas, fill); });
    changed();
    return rc == EngineSuccess;
}

bool CPicData::flip(bool vertical)
{
    if (isCompressed() || !ensureBitmap())
        return false;
    const int rc =
        guarded([&] { return vertical ? engine::flip(&m_bitmap) : engine::reverse(&m_bitmap); });
    changed();
    return rc == EngineSuccess;
}

} // namespace lumora
