#include "app/bitmapbutton.h"

#include "display/picdata_display.h"
#include "store/imagefile.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace lumora {

CBitmapFileButton::CBitmapFileButton(QWidget *parent) : QPushButton(parent) {}

void CBitmapFileButton::setPicData(CPicData &&picture)
{
    m_picture.takeFrom(picture);
    m_realized.clear();
    updateGeometry();
    update();
}

bool CBitmapFileButton::loadFile(const QString &path)
{
    const bool ok = loadImageFile(&m_picture, path, true);
    m_realized.clear();
    updateGeometry();
    update();
    return ok;
}

bool CBitmapFileButton::loadResource(const QString &resourcePath)
{
    const bool ok = loadImageResource(&m_picture, resourcePath);
    m_realized.clear();
    updateGeometry();
    update();
    return ok;
}

QSize CBitmapFileButton::sizeHint() const
{
    const QSize picture = m_picture.size();
    if (picture.isEmpty())
        return QPushButton::sizeHint();
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, picture + QSize(4, 4), this);
}

int CBitmapFileButton::realizePalette()
{
    if (screenDepth() > 8 || !m_picture.makeBitmap())
        return 0;
    const QVector<QRgb> palette = m_picture.bitmap().palette();
    int changed = 0;
    for (int i = 0; i < palette.size(); ++i) {
        if (i >= m_realized.size() || m_realized.at(i) != palette.at(i))
            ++changed;
    }
    m_realized = palette;
    if (changed > 0)
        update();
    return changed;
}

void CBitmapFileButton::systemPaletteChanged(QWidget *changedBy)
{
    if (screenDepth() > 8 || (changedBy && changedBy->window() == window()))
        return;
    m_realized.clear();
    update();
}

void CBitmapFileButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    area.adjust(2, 2, -2, -2);
    if (isDown() || isChecked())
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    const QSize picture = m_picture.size();
    if (picture.isEmpty() || area.isEmpty())
        return;
    // Never enlarged: small button pictures stay sharp.
    QSize shown = picture;
    if (shown.width() > area.width() || shown.height() > area.height())
        shown = fitSize(area.size(), picture);
    const QRect target(area.x() + (area.width() - shown.width()) / 2,
                       area.y() + (area.height() - shown.height()) / 2, shown.width(),
                       shown.height());
    if (!isEnabled())
        painter.setOpacity(0.4);
    // Decoded on the first paint, whatever kind it came as; the text says why when it cannot be.
    if (!drawPicData(&painter, &m_picture, QRect(QPoint(0, 0), picture), target, area, true))
        m_picture.draw(&painter, target);
}

} // namespace lumora

// Its own moc output, so that a program without bitmap buttons links none of the picture code.
#include "moc_bitmapbutton.cpp"
