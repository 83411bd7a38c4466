#include "shelf/shelfview.h"

#include "platform/stringtable.h"
#include "shelf/albumitem.h"
#include "shelf/shelfdoc.h"
#include "store/picrecord52.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QUrl>

namespace lumora {

namespace {

constexpr int kTitleLeft = 39;
constexpr int kTitleRightMargin = 42;
constexpr int kButtonLeftOfEdge = 20 + 4;
constexpr int kButtonTop = 8;
constexpr int kButtonGap = 6;
constexpr int kMaxDroppedPath = 259;
constexpr int kStrOpenTip = 32777;
constexpr int kStrPropertiesTip = 32778;

QString artPath(const char *name, bool dense)
{
    QString path = QStringLiteral(":/shelf/") + QLatin1String(name);
    if (dense)
        path.insert(path.size() - 4, QStringLiteral("@2x"));
    return path;
}

// The title in at most `maxLines` lines of the width, broken between words where it can be;
// what does not fit ends the last line with an ellipsis.
QStringList titleLines(const QString &title, const QFont &font, int width, int maxLines)
{
    const QFontMetrics metrics(font);
    if (maxLines <= 1 || metrics.horizontalAdvance(title) <= width)
        return {metrics.elidedText(title, Qt::ElideRight, width)};
    QStringList lines;
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (i == maxLines - 1) {
            lines << metrics.elidedText(title.mid(line.textStart()).trimmed(), Qt::ElideRight,
                                        width);
        } else {
            lines << title.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

int bookIndexFor(qint16 type)
{
    switch (type) {
    case AlbumTypeUser:
        return 0;
    case AlbumTypeDevice:
        return 1;
    default:
        return 2;
    }
}

} // namespace

QColor CShelfView::titleColor(qint16 albumType, bool selected)
{
    if (selected)
        return QColor(255, 255, 255);
    if (albumType == AlbumTypeUser || albumType == AlbumTypeDevice)
        return QColor(219, 182, 0);
    return QColor(255, 255, 0);
}

CShelfView::CShelfView(CShelfDoc *document, QWidget *parent)
    : QAbstractScrollArea(parent), m_document(document)
{
    setObjectName(QStringLiteral("shelfView"));
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // A serif face that every installation has, bold, 12 points.
    m_titleFont = QFont(QStringLiteral("DejaVu Serif"));
    m_titleFont.setStyleHint(QFont::Serif);
    m_titleFont.setWeight(QFont::Bold);
    m_titleFont.setPointSize(12);
    connect(document, &CShelfDoc::reloaded, this, &CShelfView::onReloaded);
    connect(document, &CShelfDoc::itemInserted, this, [this](CAlbumItem *) {
        updateScrollBars();
        viewport()->update();
    });
    connect(document, &CShelfDoc::itemChanged, this, [this](CAlbumItem *item) { updateRow(item); });
    connect(document, &CShelfDoc::itemRemoving, this, &CShelfView::onItemRemoving);
    connect(document, &CShelfDoc::itemsRemoved, this, [this] {
        updateScrollBars();
        viewport()->update();
    });
    updateScrollBars();
}

CShelfView::~CShelfView() = default;

QSize CShelfView::sizeHint() const
{
    return QSize(kRowWidth + verticalScrollBar()->sizeHint().width() + 2 * frameWidth(),
                 10 * kRowHeight);
}

void CShelfView::loadArt()
{
    const qreal ratio = devicePixelRatioF();
    if (ratio == m_artRatio && !m_buttons.isNull())
        return;
    m_artRatio = ratio;
    const bool dense = ratio > 1.0;
    static const char *const books[3] = {"138-book-photo-corners-304x54.png",
                                         "147-book-film-strip-304x54.png",
                                         "153-book-pin-board-304x54.png"};
    for (int i = 0; i < 3; ++i)
        m_books[i] = QPixmap(artPath(books[i], dense));
    m_mark = QPixmap(artPath("150-selection-mark-32x26.png", dense));
    m_buttons = QPixmap(artPath("152-book-buttons-20x16.png", dense));
}

QRect CShelfView::rowRect(int row)
{
    return QRect(0, row * kRowHeight, kRowWidth, kRowHeight);
}

QRect CShelfView::buttonRect(int row, int button)
{
    const QRect r = rowRect(row);
    return QRect(r.right() + 1 - kButtonLeftOfEdge,
                 r.top() + kButtonTop + button * (kButtonHeight + kButtonGap), kButtonWidth,
                 kButtonHeight);
}

QRect CShelfView::titleRect(int row, int lineHeight)
{
    const QRect r = rowRect(row);
    const int boxHeight = r.height() < 2 * lineHeight + 12 ? lineHeight : 2 * lineHeight;
    return QRect(kTitleLeft, r.top() + (r.height() - boxHeight) / 2,
                 kBookWidth - kTitleRightMargin - kTitleLeft, boxHeight);
}

int CShelfView::contentHeight() const
{
    return m_document ? m_document->count() * kRowHeight : 0;
}

QPoint CShelfView::contentOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CShelfView::updateScrollBars()
{
    const QSize client = viewport()->size();
    QScrollBar *v = verticalScrollBar();
    v->setRange(0, qMax(0, contentHeight() - client.height()));
    v->setPageStep(qMax(kRowHeight, (client.height() / kRowHeight - 1) * kRowHeight));
    v->setSingleStep(kRowHeight);
    QScrollBar *h = horizontalScrollBar();
    h->setRange(0, qMax(0, kRowWidth - client.width()));
    h->setPageStep(qMax(20, client.width() - 20));
    h->setSingleStep(kRowWidth / 8);
}

void CShelfView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void CShelfView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    if (m_firstShow) {
        m_firstShow = false;
        if (!m_selected && m_document && m_document->count() > 0)
            select(m_document->itemAt(0));
    }
}

int CShelfView::rowOf(const CAlbumItem *item) const
{
    return m_document ? m_document->indexOf(item) : -1;
}

void CShelfView::updateRow(const CAlbumItem *item)
{
    const int row = rowOf(item);
    if (row >= 0)
        viewport()->update(rowRect(row).translated(-contentOffset()));
}

void CShelfView::paintEvent(QPaintEvent *event)
{
    loadArt();
    QPainter painter(viewport());
    const QPoint offset = contentOffset();
    const QRect dirty = event->rect().translated(offset);
    painter.translate(-offset);
    // The strip beside the books and the space below the last one are window background.
    painter.fillRect(dirty, palette().window());
    if (!m_document)
        return;
    painter.setFont(m_titleFont);
    const QFontMetrics metrics(m_titleFont);
    const int lineHeight = metrics.height();
    const int first = qMax(0, dirty.top() / kRowHeight);
    const int last = qMin(m_document->count() - 1, dirty.bottom() / kRowHeight);
    for (int row = first; row <= last; ++row) {
        const CAlbumItem *item = m_document->itemAt(row);
        const QRect r = rowRect(row);
        painter.drawPixmap(r.topLeft(), m_books[bookIndexFor(item->type())]);
        const bool selected = item == m_selected;
        painter.setPen(titleColor(item->type(), selected));
        const QRect box = titleRect(row, lineHeight);
        // Names may run in either direction; each line is laid out on its own, centred.
        const QStringList lines =
            titleLines(item->name(), m_titleFont, box.width(), box.height() / lineHeight);
        const int linesTop = box.top() + (box.height() - int(lines.size()) * lineHeight) / 2;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QRect lineBox(box.left(), linesTop + int(i) * lineHeight, box.width(),
                                lineHeight);
            painter.drawText(lineBox, Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
        }
        for (int k = 0; k < 2; ++k) {
            const bool pressed = m_pressedItem == item && m_pressedButton == k && m_pressedInside;
            const int image = 2 * k + (pressed ? 1 : 0);
            const qreal ratio = m_buttons.devicePixelRatio();
            const QRect source(qRound(image * kButtonWidth * ratio), 0,
                               qRound(kButtonWidth * ratio), qRound(kButtonHeight * ratio));
            painter.drawPixmap(buttonRect(row, k), m_buttons, source);
        }
        if (selected) {
            painter.drawPixmap(QPoint(0, r.top() + (kRowHeight - kMarkHeight) / 2), m_mark);
        }
    }
}

CShelfView::Hit CShelfView::hitTest(const QPoint &point) const
{
    Hit hit;
    const QPoint p = point + contentOffset();
    if (p.x() < 0 || p.x() >= kRowWidth || p.y() < 0 || !m_document)
        return hit;
    const int row = p.y() / kRowHeight;
    hit.item = m_document->itemAt(row);
    if (!hit.item)
        return hit;
    for (int k = 0; k < 2; ++k) {
        if (buttonRect(row, k).contains(p))
            hit.button = k;
    }
    return hit;
}

void CShelfView::select(CAlbumItem *item)
{
    if (item == m_selected)
        return;
    CAlbumItem *old = m_selected;
    m_selected = item;
    if (old)
        updateRow(old);
    if (item)
        updateRow(item);
    emit selectionChanged(item);
}

void CShelfView::ensureSelectedVisible()
{
    const int row = rowOf(m_selected);
    if (row < 0)
        return;
    const QRect r = rowRect(row);
    QScrollBar *v = verticalScrollBar();
    const int height = viewport()->height();
    if (r.top() < v->value())
        v->setValue(r.top());
    else if (r.bottom() + 1 > v->value() + height)
        v->setValue(r.bottom() + 1 - height);
}

void CShelfView::onReloaded()
{
    if (m_selected && rowOf(m_selected) < 0)
        m_selected = nullptr;
    if (!m_selected && m_document && m_document->count() > 0 && !m_firstShow)
        m_selected = m_document->itemAt(0);
    updateScrollBars();
    viewport()->update();
    emit selectionChanged(m_selected);
}

void CShelfView::onItemRemoving(CAlbumItem *item)
{
    if (item == m_selected) {
        m_selected = nullptr;
        emit selectionChanged(nullptr);
    }
    if (item == m_pressedItem)
        m_pressedButton = -1;
}

void CShelfView::mousePressEvent(QMouseEvent *event)
{
    const Hit hit = hitTest(event->position().toPoint());
    if (!hit.item)
        return;
    if (event->button() == Qt::LeftButton) {
        select(hit.item);
        if (hit.button >= 0) {
            m_pressedItem = hit.item;
            m_pressedButton = hit.button;
            m_pressedInside = true;
            updateRow(hit.item);
        } else {
            m_dragCandidate = hit.item;
            m_dragStart = event->position().toPoint();
        }
    } else if (event->button() == Qt::RightButton) {
        select(hit.item);
        emit contextMenuRequested(hit.item, event->globalPosition().toPoint());
    }
}

void CShelfView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedButton >= 0 && m_pressedItem) {
        const Hit hit = hitTest(event->position().toPoint());
        const bool inside = hit.item == m_pressedItem && hit.button == m_pressedButton;
        if (inside != m_pressedInside) {
            m_pressedInside = inside;
            updateRow(m_pressedItem);
        }
        return;
    }
    if (m_dragCandidate && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_dragStart).manhattanLength() >=
            QApplication::startDragDistance()) {
        CAlbumItem *item = m_dragCandidate;
        m_dragCandidate = nullptr;
        startDrag(item);
    }
}

void CShelfView::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragCandidate = nullptr;
    if (m_pressedButton < 0 || event->button() != Qt::LeftButton)
        return;
    const int button = m_pressedButton;
    QPointer<CAlbumItem> item = m_pressedItem;
    const Hit hit = hitTest(event->position().toPoint());
    const bool inside = item && hit.item == item && hit.button == button;
    m_pressedButton = -1;
    m_pressedItem = nullptr;
    if (item)
        updateRow(item);
    if (!inside)
        return;
    if (button == 0)
        emit openRequested(item);
    else
        emit propertiesRequested(item);
}

void CShelfView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const Hit hit = hitTest(event->position().toPoint());
    if (!hit.item || event->button() != Qt::LeftButton)
        return;
    if (hit.button >= 0) {
        mousePressEvent(event);
        return;
    }
    select(hit.item);
    m_dragCandidate = nullptr;
    emit openRequested(hit.item);
}

void CShelfView::keyPressEvent(QKeyEvent *event)
{
    if (!m_document || m_document->count() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    QScrollBar *v = verticalScrollBar();
    const int index = rowOf(m_selected);
    switch (event->key()) {
    case Qt::Key_Home:
        v->setValue(0);
        select(m_document->itemAt(0));
        break;
    case Qt::Key_End:
        v->setValue(v->maximum());
        select(m_document->itemAt(m_document->count() - 1));
        break;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        v->setValue(v->value() + (event->key() == Qt::Key_PageUp ? -1 : 1) * v->pageStep());
        const int top = v->value();
        const int bottom = top + viewport()->height();
        if (index >= 0) {
            const QRect r = rowRect(index);
            const int twoThirds = kRowHeight * 2 / 3;
            if (r.bottom() < top)
                select(m_document->itemAt((top + twoThirds) / kRowHeight));
            else if (r.top() >= bottom)
                select(m_document->itemAt(qMax(0, bottom - twoThirds) / kRowHeight));
        }
        break;
    }
    case Qt::Key_Left:
    case Qt::Key_Up:
        if (index > 0) {
            select(m_document->itemAt(index - 1));
            ensureSelectedVisible();
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        if (index >= 0 && index + 1 < m_document->count()) {
            select(m_document->itemAt(index + 1));
            ensureSelectedVisible();
        } else if (index < 0) {
            select(m_document->itemAt(0));
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_selected)
            emit openRequested(m_selected);
        break;
    case Qt::Key_Delete:
        if (m_selected && !m_selected->isDeletedAlbum())
            emit deleteRequested(m_selected);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

bool CShelfView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit hit = hitTest(help->pos());
        if (hit.item && hit.button >= 0) {
            QToolTip::showText(help->globalPos(),
                               str(hit.button == 0 ? kStrOpenTip : kStrPropertiesTip), viewport());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CShelfView::startDrag(CAlbumItem *item)
{
    auto *data = new QMimeData;
    data->setData(albumRecordMimeType(), encodePicRecord(kPicRecordAlbumFormat, item->id()));
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    QPointer<CAlbumItem> dragged(item);
    m_document->setDraggedItem(item);
    drag->exec(Qt::MoveAction);
    if (m_document)
        m_document->setDraggedItem(nullptr);
}

Qt::DropAction CShelfView::dropActionFor(QDropEvent *event) const
{
    const QMimeData *data = event->mimeData();
    const bool record =
        data->hasFormat(albumRecordMimeType()) || data->hasFormat(pictureRecordMimeType());
    const bool files = data->hasUrls();
    if (!record && !files)
        return Qt::IgnoreAction;
    const Qt::KeyboardModifiers mods = event->modifiers();
    Qt::DropActions allowed = event->possibleActions();
    if (!record)
        allowed &= Qt::CopyAction;
    if (mods & Qt::ControlModifier)
        return (allowed & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
    if (mods & Qt::ShiftModifier)
        return (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::IgnoreAction;
    if (allowed & Qt::MoveAction)
        return Qt::MoveAction;
    return (allowed & Qt::CopyAction) ? Qt::CopyAction : Qt::IgnoreAction;
}

void CShelfView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action = dropActionFor(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CShelfView::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action = dropActionFor(event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CShelfView::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action = dropActionFor(event);
    if (action == Qt::IgnoreAction || !m_document) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    QPointer<CAlbumItem> target = hitTest(event->position().toPoint()).item;
    CAlbumItem *done = nullptr;
    if (data->hasFormat(albumRecordMimeType())) {
        const std::optional<PicRecord> record =
            decodePicRecord(data->data(albumRecordMimeType()), kPicRecordAlbumFormat);
        CAlbumItem *dragged = m_document->draggedItem();
        if (record && dragged && record->albumId == dragged->id() &&
            m_document->moveAlbum(dragged, target)) {
            done = dragged;
        }
    } else if (data->hasFormat(pictureRecordMimeType())) {
        const std::optional<PicRecord> record =
            decodePicRecord(data->data(pictureRecordMimeType()), kPicRecordPictureFormat);
        if (record && target &&
            !m_document->copyPictureIntoAlbum(record->picId, target).isEmpty()) {
            done = target;
        }
    } else if (data->hasUrls() && target) {
        for (const QUrl &url : data->urls()) {
            if (!target)
                break;
            const QString path = url.toLocalFile();
            if (path.isEmpty() || path.size() > kMaxDroppedPath)
                continue;
            if (!m_document->addPictureFileToAlbum(path, target).isEmpty())
                done = target;
        }
    }
    if (!done) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
    select(done);
    ensureSelectedVisible();
}

} // namespace lumora
