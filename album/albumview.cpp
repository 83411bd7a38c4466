#include "album/albumview.h"

#include "album/albumdoc.h"
#include "album/picitem.h"

#include <QPainter>

namespace lumora {

CAlbumView::CAlbumView(CAlbumDoc *document, QWidget *parent) : CAlbumBaseView(document, parent) {}

void CAlbumView::drawPageBackground(QPainter &painter, const QRect &clip)
{
    drawFixedPageBackground(painter, clip);
}

void CAlbumView::drawCellCaption(QPainter &painter, int index, const QRect &cell, bool selected)
{
    CPicItem *item = document()->itemAt(index);
    if (!item)
        return;
    const QRect area = layout().captionRect(cell);
    const int line = lineHeight();
    painter.save();
    painter.setFont(captionFont());
    if (layout().albumType() == LookPhotoCorners) {
        // On the paper the caption is a small label pasted under the picture.
        painter.fillRect(area.translated(1, 1), QColor(60, 40, 20, 40));
        painter.fillRect(area.translated(2, 2), QColor(60, 40, 20, 25));
    }
    painter.fillRect(area, selected ? palette().color(QPalette::Highlight) : QColor(Qt::white));
    if (layout().albumType() == LookPhotoCorners && !selected) {
        painter.setPen(QColor(205, 190, 165));
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }
    painter.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    const QRect text = area.adjusted(3, 1, -3, 0);
    drawElidedLine(painter, QRect(text.left(), text.top(), text.width(), line), item->name());
    // The notes, or where the picture came from when there are none.
    const QRect rest(text.left(), text.top() + line, text.width(), text.height() - line);
    const QString notes = item->description();
    if (!notes.trimmed().isEmpty())
        drawWrapped(painter, rest, notes);
    else
        drawPathLine(painter, QRect(rest.left(), rest.top(), rest.width(), line), item->source());
    painter.restore();
}

} // namespace lumora
