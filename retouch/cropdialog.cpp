#include "retouch/cropdialog.h"

#include "platform/stringtable.h"
#include "retouch/zoom.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

constexpr int kStringCropSize = 1078; // "Current cropping size is %1 x %2"
constexpr int kControlSide = 320;
constexpr int kGrip = 5; // how near an edge the pointer grabs it

// The zoom buttons' pictures: a magnifier with a plus or a minus, drawn for the screen's
// density so that they stay sharp at any scale.
QIcon magnifierIcon(bool plus, qreal dpr)
{
    const int side = 24;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2.2));
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(QRectF(3, 3, 13, 13));
    p.setPen(QPen(QColor(40, 40, 40), 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
    p.setPen(QPen(QColor(20, 60, 150), 2));
    p.drawLine(QPointF(6.5, 9.5), QPointF(12.5, 9.5));
    if (plus)
        p.drawLine(QPointF(9.5, 6.5), QPointF(9.5, 12.5));
    return QIcon(pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The selection control

CCropControl::CCropControl(const QPixmap &picture, QWidget *parent)
    : QAbstractScrollArea(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("control1022"));
    const int w = m_picture.width(), h = m_picture.height();
    m_selection = QRect(QPoint(w / 4, h / 4), QPoint(3 * w / 4, 3 * h / 4)).adjusted(0, 0, -1, -1);
    setFixedSize(kControlSide, kControlSide);
    viewport()->setMouseTracking(true);
    // The viewport has its size only once the control is laid out: the square's inside.
    m_zoom = initialZoom(m_picture.size(), areaSize());
    updateScrollBars(false);
}

int CCropControl::initialZoom(const QSize &picture, const QSize &control)
{
    if (picture.width() <= control.width() && picture.height() <= control.height())
        return 1;
    const int n = -std::max(picture.height() / std::max(1, control.height()),
                            picture.width() / std::max(1, control.width()));
    // A picture too large for the smallest factor is shown at it, with scroll bars.
    return std::max(zoom::zoomOut(std::min(n, -1)), -zoom::kMost);
}

QSize CCropControl::areaSize() const
{
    const int inside = kControlSide - 2 * frameWidth();
    return QSize(inside, inside);
}

void CCropControl::setZoomFactor(int n)
{
    if (n == 0 || n == -1 || n > zoom::kMost || n < -zoom::kMost || n == m_zoom)
        return;
    m_zoom = n;
    updateScrollBars(true);
    viewport()->update();
    emit zoomChanged(n);
}

void CCropControl::setSelection(const QRect &selection)
{
    const QRect clipped = selection.normalized() & QRect(QPoint(0, 0), m_picture.size());
    if (clipped.isEmpty() || clipped == m_selection)
        return;
    m_selection = clipped;
    viewport()->update();
    emit selectionChanged(m_selection);
}

QRect CCropControl::pictureArea() const
{
    const QSize size = zoom::scaled(m_picture.size(), m_zoom);
    const QSize area = viewport()->size();
    const int x = size.width() < area.width() ? (area.width() - size.width()) / 2
                                              : -horizontalScrollBar()->value();
    const int y = size.height() < area.height() ? (area.height() - size.height()) / 2
                                                : -verticalScrollBar()->value();
    return QRect(QPoint(x, y), size);
}

void CCropControl::updateScrollBars(bool keepFractions)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const double fx = h->maximum() > 0 ? double(h->value()) / h->maximum() : 0.5;
    const double fy = v->maximum() > 0 ? double(v->value()) / v->maximum() : 0.5;
    const QSize size = zoom::scaled(m_picture.size(), m_zoom);
    const QSize area = viewport()->size();
    h->setRange(0, std::max(0, size.width() - area.width()));
    v->setRange(0, std::max(0, size.height() - area.height()));
    h->setPageStep(area.width());
    v->setPageStep(area.height());
    h->setSingleStep(std::max(1, area.width() / 10));
    v->setSingleStep(std::max(1, area.height() / 10));
    if (keepFractions) {
        h->setValue(int(fx * h->maximum() + 0.5));
        v->setValue(int(fy * v->maximum() + 0.5));
    }
}

QPoint CCropControl::toPicture(const QPoint &screen) const
{
    const QPoint offset = screen - pictureArea().topLeft();
    return QPoint(zoom::toPicture(offset.x(), m_zoom), zoom::toPicture(offset.y(), m_zoom));
}

QPoint CCropControl::toScreen(const QPoint &picture) const
{
    return pictureArea().topLeft() +
           QPoint(zoom::toScreen(picture.x(), m_zoom), zoom::toScreen(picture.y(), m_zoom));
}

QRect CCropControl::pictureSelection(const QRect &picturePoints, const QSize &picture, int zoom)
{
    QRect r = picturePoints.normalized() & QRect(QPoint(0, 0), picture);
    if (r.isEmpty())
        return {};
    if (zoom < 0) {
        const int near = -zoom - 1;
        if (r.left() <= near)
            r.setLeft(0);
        if (r.top() <= near)
            r.setTop(0);
        if (picture.width() - 1 - r.right() <= near)
            r.setRight(picture.width() - 1);
        if (picture.height() - 1 - r.bottom() <= near)
            r.setBottom(picture.height() - 1);
    }
    return r;
}

QRect CCropControl::screenSelection() const
{
    return QRect(toScreen(m_selection.topLeft()),
                 toScreen(m_selection.bottomRight() + QPoint(1, 1)))
        .adjusted(0, 0, -1, -1);
}

void CCropControl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
    const QRect area = pictureArea();
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_zoom < 1);
    p.drawPixmap(area, m_picture);
    // What is cut away is veiled; the selection has a frame and handles.
    const QRect sel = screenSelection();
    QRegion outside(area);
    outside -= QRegion(sel);
    p.setClipRegion(outside);
    p.fillRect(area, QColor(0, 0, 0, 110));
    p.setClipping(false);
    p.setPen(QPen(Qt::white, 1, Qt::DashLine));
    p.drawRect(sel);
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    for (const QPoint &c : {sel.topLeft(), sel.topRight(), sel.bottomLeft(), sel.bottomRight()})
        p.drawRect(QRect(c - QPoint(3, 3), QSize(6, 6)));
}

void CCropControl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars(false);
}

void CCropControl::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CCropControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const QRect sel = screenSelection();
    int edges = 0;
    if (sel.adjusted(-kGrip, -kGrip, kGrip, kGrip).contains(pos)) {
        if (std::abs(pos.x() - sel.left()) <= kGrip)
            edges |= 1;
        if (std::abs(pos.y() - sel.top()) <= kGrip)
            edges |= 2;
        if (std::abs(pos.x() - sel.right()) <= kGrip)
            edges |= 4;
        if (std::abs(pos.y() - sel.bottom()) <= kGrip)
            edges |= 8;
    }
    m_dragEdges = edges;
    m_dragging = true;
    m_anchor = toPicture(pos);
    m_dragStart = m_selection;
}

void CCropControl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPoint at = toPicture(event->position().toPoint());
    QRect r;
    if (m_dragEdges == 0) {
        r = QRect(m_anchor, at);
    } else {
        r = m_dragStart;
        if (m_dragEdges & 1)
            r.setLeft(at.x());
        if (m_dragEdges & 2)
            r.setTop(at.y());
        if (m_dragEdges & 4)
            r.setRight(at.x());
        if (m_dragEdges & 8)
            r.setBottom(at.y());
    }
    const QRect chosen = pictureSelection(r, m_picture.size(), m_zoom);
    if (!chosen.isEmpty() && chosen.width() > 1 && chosen.height() > 1)
        setSelection(chosen);
}

void CCropControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        mouseMoveEvent(event);
        m_dragging = false;
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog

CCropDialog::CCropDialog(const CPicData &picture, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog140"));
    setWindowTitle(tr("Crop"));
    QPixmap pixmap;
    if (picture.hasBitmap())
        pixmap = engine::toPixmap(picture.bitmap());
    m_control = new CCropControl(pixmap, this);
    const qreal dpr = devicePixelRatioF();
    m_zoomOut = new QToolButton(this);
    m_zoomOut->setObjectName(QStringLiteral("button1024"));
    m_zoomOut->setIcon(magnifierIcon(false, dpr));
    m_zoomOut->setIconSize(QSize(24, 24));
    m_zoomOut->setToolTip(tr("Zoom out"));
    m_zoomIn = new QToolButton(this);
    m_zoomIn->setObjectName(QStringLiteral("button1025"));
    m_zoomIn->setIcon(magnifierIcon(true, dpr));
    m_zoomIn->setIconSize(QSize(24, 24));
    m_zoomIn->setToolTip(tr("Zoom in"));
    m_scale = new QLabel(this);
    m_scale->setObjectName(QStringLiteral("line1026"));
    m_size = new QLabel(this);
    m_size->setObjectName(QStringLiteral("line1027"));
    connect(m_zoomOut, &QToolButton::clicked, this,
            [this] { m_control->setZoomFactor(zoom::zoomOut(m_control->zoomFactor())); });
    connect(m_zoomIn, &QToolButton::clicked, this,
            [this] { m_control->setZoomFactor(zoom::zoomIn(m_control->zoomFactor())); });
    connect(m_control, &CCropControl::zoomChanged, this, &CCropDialog::updateLines);
    connect(m_control, &CCropControl::selectionChanged, this, &CCropDialog::updateLines);

    auto *zoomRow = new QHBoxLayout;
    zoomRow->addWidget(m_zoomOut);
    zoomRow->addWidget(m_zoomIn);
    zoomRow->addWidget(m_scale, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_control, 0, Qt::AlignHCenter);
    layout->addLayout(zoomRow);
    layout->addWidget(m_size);
    layout->addWidget(buttons);
    updateLines();
}

QRect CCropDialog::selection() const
{
    return m_control->selection();
}

void CCropDialog::updateLines()
{
    m_scale->setText(zoom::scaleText(m_control->zoomFactor()));
    const QRect sel = m_control->selection();
    m_size->setText(str(kStringCropSize).arg(sel.width()).arg(sel.height()));
    m_zoomIn->setEnabled(zoom::canZoomIn(m_control->zoomFactor()));
    m_zoomOut->setEnabled(zoom::canZoomOut(m_control->zoomFactor()));
}

} // namespace lumora
