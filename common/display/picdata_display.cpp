// Scaled drawing of picture data and CPicData::draw.
#include "display/picdata_display.h"

#include "platform/stringtable.h"
#include "store/picdata.h"

#include <QPainter>

namespace lumora {

namespace {

constexpr int kMessageNoResources = 16043;
constexpr int kMessageNoImage = 16044;
constexpr int kMessageInvalid = 16045;

} // namespace

bool drawPicData(QPainter *painter, CPicData *picture, const QRect &source, const QRect &target,
                 const QRect &clip, bool smooth)
{
    if (!painter || !picture || !picture->decodeForDrawing())
        return false;
    // A picture inside the clip needs no clipping (nor the painter's state saved for it).
    const bool clipped = clip.isValid() && !clip.contains(target);
    if (clipped) {
        painter->save();
        painter->setClipRect(clip, Qt::IntersectClip);
    }
    const int rc = engine::paint(painter, picture->bitmap(), source, target, smooth);
    if (clipped)
        painter->restore();
    return rc == EngineSuccess;
}

// ---------------------------------------------------------------------------------------------

int CPicData::drawFallbackMessage()
{
    if (decodeForDrawing())
        return 0;
    if (m_lastDecodeResult < 0)
        return kMessageNoResources;
    if (hasData() || m_kind != PicKindEmpty)
        return kMessageInvalid;
    return kMessageNoImage;
}

QPixmap CPicData::screenBitmap()
{
    if (m_screen.isNull() && hasBitmap())
        m_screen = engine::toPixmap(m_bitmap);
    return m_screen;
}

void CPicData::draw(QPainter *painter, const QRect &rect, const QVector<QRgb> *palette)
{
    if (!painter)
        return;
    if (const int message = drawFallbackMessage(); message != 0) {
        painter->drawText(rect.adjusted(4, 4, -4, -4), Qt::TextWordWrap, str(message));
        return;
    }
    // 1-bit pictures go through the screen bitmap (kept between paints); the rest are painted
    // by the engine from their full size.
    if (m_bitmap.bitsPerPixel() == 1 && !palette) {
        const QPixmap pixmap = screenBitmap();
        if (!pixmap.isNull()) {
            painter->drawPixmap(rect, pixmap);
            return;
        }
    }
    engine::paint(painter, m_bitmap, QRect(QPoint(0, 0), m_bitmap.size()), rect, true);
}

} // namespace lumora
