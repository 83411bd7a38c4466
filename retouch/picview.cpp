#include "retouch/picview.h"

#include "retouch/picdoc.h"
#include "retouch/zoom.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace lumora {

CPicView::CPicView(CPicDoc *document, QWidget *parent)
    : QAbstractScrollArea(parent), m_document(document)
{
    setObjectName(QStringLiteral("picView"));
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(false);
    if (m_document)
        connect(m_document, &CPicDoc::updated, this, &CPicView::updateForHint);
    refreshPixmap();
    updateScrollSizes(false);
}

QSize CPicView::zoomedSize() const
{
    if (m_pixmap.isNull())
        return {};
    return zoom::scaled(m_pixmap.size(), m_zoom);
}

QRect CPicView::pictureRect() const
{
    const QSize size = zoomedSize();
    if (size.isEmpty())
        return {};
    const QSize area = viewport()->size();
    const int x = size.width() < area.width() ? (area.width() - size.width()) / 2
                                              : -horizontalScrollBar()->value();
    const int y = size.height() < area.height() ? (area.height() - size.height()) / 2
                                                : -verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

void CPicView::refreshPixmap()
{
    m_pixmap = QPixmap();
    if (!m_document || !m_document->hasImage())
        return;
    const CPicData &image = m_document->image();
    if (!image.hasBitmap())
        return;
    m_pixmap = engine::toPixmap(image.bitmap());
}

void CPicView::updateScrollSizes(bool keepFractions)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const double fx = h->maximum() > 0 ? double(h->value()) / h->maximum() : 0.5;
    const double fy = v->maximum() > 0 ? double(v->value()) / v->maximum() : 0.5;
    const QSize total = zoomedSize();
    const QSize area = viewport()->size();
    const int pageW = std::max(20, area.width() - 20);
    const int pageH = std::max(20, area.height() - 20);
    h->setRange(0, std::max(0, total.width() - area.width()));
    v->setRange(0, std::max(0, total.height() - area.height()));
    h->setPageStep(pageW);
    v->setPageStep(pageH);
    h->setSingleStep(std::max(1, pageW / 10));
    v->setSingleStep(std::max(1, pageH / 10));
    if (keepFractions) {
        h->setValue(int(fx * h->maximum() + 0.5));
        v->setValue(int(fy * v->maximum() + 0.5));
    }
}

void CPicView::updateForHint(int hint)
{
    switch (hint) {
    case CPicDoc::HintNewPicture:
        m_zoom = 1;
        refreshPixmap();
        updateScrollSizes(false);
        sizeToFit();
        emit zoomChanged(scaleText());
        break;
    case CPicDoc::HintRefit:
        refreshPixmap();
        updateScrollSizes(false);
        sizeToFit();
        break;
    case CPicDoc::HintContent:
    case CPicDoc::HintSize:
        // Palettes are the screen's business here: the pixmap carries true colours.
        refreshPixmap();
        updateScrollSizes(false);
        break;
    case CPicDoc::HintZoom:
        setUpdatesEnabled(false);
        updateScrollSizes(true);
        setUpdatesEnabled(true);
        emit zoomChanged(scaleText());
        break;
    default:
        break;
    }
    viewport()->update();
}

void CPicView::setZoomFactor(int n)
{
    if (n == 0 || n == -1 || n > zoom::kMost || n < -zoom::kMost || n == m_zoom)
        return;
    m_zoom = n;
    updateForHint(CPicDoc::HintZoom);
}

bool CPicView::canZoomIn() const
{
    return !m_pixmap.isNull() && zoom::canZoomIn(m_zoom);
}

bool CPicView::canZoomOut() const
{
    return !m_pixmap.isNull() && zoom::canZoomOut(m_zoom);
}

void CPicView::zoomIn()
{
    if (canZoomIn())
        setZoomFactor(zoom::zoomIn(m_zoom));
}

void CPicView::zoomOut()
{
    if (canZoomOut())
        setZoomFactor(zoom::zoomOut(m_zoom));
}

QString CPicView::scaleText() const
{
    return zoom::scaleText(m_zoom);
}

void CPicView::sizeToFit()
{
    auto *frame = qobject_cast<QMainWindow *>(window());
    if (!frame || m_pixmap.isNull())
        return;
    QScreen *screen = frame->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    for (int pass = 0; pass < 2; ++pass) {
        const QSize picture = zoomedSize();
        // What the frame adds around the viewport: menus, status bar, scroll bars shown now.
        const QSize extra = frame->size() - viewport()->size();
        QSize wanted = picture + extra;
        const int menuWidth = frame->menuBar() ? frame->menuBar()->sizeHint().width() : 0;
        const int border = frame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
        wanted.setWidth(std::max(wanted.width(), menuWidth + 2 * border));
        if (wanted.width() >= available.width() && wanted.height() >= available.height()) {
            frame->showMaximized();
            return;
        }
        if (frame->isMaximized())
            frame->showNormal();
        wanted = wanted.boundedTo(available.size());
        QRect geometry(frame->pos(), wanted);
        if (geometry.right() > available.right())
            geometry.moveRight(available.right());
        if (geometry.bottom() > available.bottom())
            geometry.moveBottom(available.bottom());
        geometry.moveLeft(std::max(geometry.left(), available.left()));
        geometry.moveTop(std::max(geometry.top(), available.top()));
        frame->setGeometry(geometry);
        updateScrollSizes(false);
    }
}

void CPicView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    if (m_pixmap.isNull())
        return;
    const QRect target = pictureRect();
    const QRect visible = target & viewport()->rect();
    if (visible.isEmpty())
        return;
    // Only the part on the screen is scaled.
    const QRect inTarget = visible.translated(-target.topLeft());
    QRectF source;
    if (m_zoom >= 1)
        source = QRectF(inTarget.x() / double(m_zoom), inTarget.y() / double(m_zoom),
                        inTarget.width() / double(m_zoom), inTarget.height() / double(m_zoom));
    else
        source = QRectF(inTarget.x() * double(-m_zoom), inTarget.y() * double(-m_zoom),
                        inTarget.width() * double(-m_zoom), inTarget.height() * double(-m_zoom));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
    painter.drawPixmap(QRectF(visible), m_pixmap, source);
}

void CPicView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollSizes(false);
}

void CPicView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CPicView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_contextMenu)
        m_contextMenu->exec(event->globalPos());
}

} // namespace lumora
