#include "album/thumbview.h"

#include "album/albumdoc.h"
#include "album/albumviewart.h"
#include "album/picitem.h"

#include <QPainter>

namespace lumora {

CThumbView::CThumbView(CAlbumDoc *document, QWidget *parent) : CAlbumBaseView(document, parent) {}

void CThumbView::drawPageBackground(QPainter &painter, const QRect &clip)
{
    const AlbumViewArt &images = art();
    const QRect area = rect();
    const auto cells = pageCells();
    switch (layout().albumType()) {
    case LookPhotoCorners: {
        // The page's paper, and a small mat with corners for every picture.
        painter.drawTiledPixmap(area, images.paperTile);
        for (const auto &[index, cell] : cells) {
            const QRect mat = layout().matRect(pictureRect(cell));
            if (!clip.intersects(mat.adjusted(-3, -3, 3, 3)))
                continue;
            painter.fillRect(mat.translated(1, 1), QColor(60, 40, 20, 50));
            painter.fillRect(mat, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(mat.adjusted(0, 0, -1, -1));
            const int l = mat.left();
            const int t = mat.top();
            const int r = mat.left() + mat.width();
            const int b = mat.top() + mat.height();
            painter.drawPixmap(l - 2, t - 2, images.smallCorners[0]);
            painter.drawPixmap(r - 8, t - 2, images.smallCorners[1]);
            painter.drawPixmap(l - 2, b - 8, images.smallCorners[2]);
            painter.drawPixmap(r - 8, b - 8, images.smallCorners[3]);
        }
        break;
    }
    case LookFilmStrip: {
        // One narrow film for every row of thumbnails, across the whole window.
        int lastRowTop = -1;
        for (const auto &[index, cell] : cells) {
            if (cell.top() == lastRowTop)
                continue;
            lastRowTop = cell.top();
            const QRect picture = pictureRect(cell);
            const int top = picture.top();
            const int bottom = picture.top() + picture.height();
            const int band = ViewGeometry::kSmallFilmHeight;
            painter.fillRect(QRect(area.left(), top, area.width(), bottom - top), Qt::black);
            painter.drawTiledPixmap(QRect(area.left(), top - band, area.width(), band),
                                    images.smallFilmTop);
            painter.drawTiledPixmap(QRect(area.left(), bottom, area.width(), band),
                                    images.smallFilmBottom);
        }
        break;
    }
    case LookPinBoard: {
        painter.drawTiledPixmap(area, images.cork);
        for (const auto &[index, cell] : cells) {
            const QRect card = layout().cardRect(cell);
            painter.fillRect(card.translated(1, 2), QColor(30, 15, 0, 70));
            painter.fillRect(card, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(card.adjusted(0, 0, -1, -1));
            painter.drawPixmap(card.left() + card.width() / 2 - 5, card.top() - 3, images.pins[0]);
        }
        break;
    }
    default:
        break;
    }
}

void CThumbView::drawCellCaption(QPainter &painter, int index, const QRect &cell, bool selected)
{
    CPicItem *item = document()->itemAt(index);
    if (!item)
        return;
    const QRect area = layout().captionRect(cell);
    // The page's painting has the caption font set already. The selection colours sit behind
    // the name itself, not the whole two lines.
    painter.setPen(selected ? palette().color(QPalette::HighlightedText) : QColor(Qt::black));
    drawWrapped(painter, area.adjusted(3, 0, -3, 0), item->name(), Qt::AlignHCenter,
                selected ? palette().color(QPalette::Highlight) : QColor());
}

} // namespace lumora
