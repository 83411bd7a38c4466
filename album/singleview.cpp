#include "album/singleview.h"

#include "album/albumdoc.h"
#include "album/picitem.h"

#include <QLocale>
#include <QPainter>

namespace lumora {

CSingleView::CSingleView(CAlbumDoc *document, QWidget *parent) : CAlbumBaseView(document, parent) {}

void CSingleView::drawPageBackground(QPainter &painter, const QRect &clip)
{
    drawFixedPageBackground(painter, clip);
}

void CSingleView::drawCellCaption(QPainter &painter, int index, const QRect &cell, bool)
{
    CPicItem *item = document()->itemAt(index);
    if (!item)
        return;
    const QRect area = layout().captionRect(cell);
    const int line = lineHeight();
    painter.save();
    painter.setFont(captionFont());
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    const QRect text = area.adjusted(3, 1, -3, 0);
    drawElidedLine(painter, QRect(text.left(), text.top(), text.width(), line), item->name());

    QString where;
    if (const PictureRecord *record = item->record(); record && record->dateCreated.isValid())
        where = QLocale::system().toString(record->dateCreated, QLocale::ShortFormat) +
                QLatin1Char(' ');
    where += item->source();
    drawPathLine(painter, QRect(text.left(), text.top() + line, text.width(), line), where);

    drawWrapped(painter, QRect(text.left(), text.top() + 2 * line, text.width(), 2 * line),
                item->description());
    painter.restore();
}

} // namespace lumora
