#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/albumview.h"
#include "album/albumviewart.h"
#include "album/mainframe.h"
#include "album/picitem.h"
#include "album/singleview.h"
#include "album/thumbview.h"
#include "display/picdata_display.h"
#include "display/picturecache.h"
#include "display/picturesource.h"
#include "platform/stringtable.h"
#include "store/picdata.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lumora {

using namespace baseview;

namespace {

constexpr int kStringNoPictures = 106;
constexpr int kStringOnePicture = 107;
constexpr int kStringPictures = 108;

constexpr int kPageTurnMs = 260;
constexpr int kScrollMs = 220;
// Strips of the page turn and steps of the sideways scroll.
constexpr int kTurnStrip = 20;
constexpr int kScrollStep = 10;

// Decorations reach this far beyond a cell (pins of pin-board cards).
constexpr int kCellOverhang = 4;

bool g_transitionsEnabled = true;

// The tool-tip text of a button: the string's part after the newline.
int toolTipStringFor(int code)
{
    switch (code) {
    case ButtonFirstPage:
        return 32783;
    case ButtonPreviousPage:
        return 32785;
    case ButtonNextPage:
        return 32786;
    case ButtonLastPage:
        return 32784;
    case ButtonSmallView:
        return commandNumber(Command::ViewSmall);
    case ButtonMediumView:
        return commandNumber(Command::ViewMedium);
    case ButtonLargeView:
        return commandNumber(Command::ViewLarge);
    case ButtonOpen:
        return commandNumber(Command::OpenPicture);
    case ButtonProperties:
        return commandNumber(Command::Properties);
    default:
        return 0;
    }
}

void tile(QPainter &painter, const QRect &area, const QPixmap &pixmap)
{
    if (!pixmap.isNull() && area.isValid())
        painter.drawTiledPixmap(area, pixmap);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation and switching

CAlbumBaseView *CAlbumBaseView::create(int viewCode, CAlbumDoc *document, QWidget *parent)
{
    switch (viewCode) {
    case ButtonSmallView:
        return new CThumbView(document, parent);
    case ButtonLargeView:
        return new CSingleView(document, parent);
    default:
        return new CAlbumView(document, parent);
    }
}

CAlbumBaseView *CAlbumBaseView::switchView(CMainFrame *frame, int viewCode)
{
    if (!frame)
        return nullptr;
    auto *old = qobject_cast<CAlbumBaseView *>(frame->view());
    if (old && old->viewCode() == viewCode)
        return old;
    const int index = old ? old->selectedIndex() : -1;
    CAlbumBaseView *view = create(viewCode, frame->document(), frame);
    // The old view may be the one whose button asked for the switch: it goes once its event
    // is done.
    QWidget *taken = frame->takeView();
    frame->setView(view);
    view->show();
    view->initialize();
    if (index >= 0) {
        view->selectIndex(index);
        const int p = view->perPage();
        view->m_firstIndex = (index / p) * p;
        view->m_transition = 0;
        view->invalidatePage();
    }
    view->setFocus();
    if (taken) {
        taken->hide();
        taken->deleteLater();
    }
    for (Command id : {Command::ViewSmall, Command::ViewMedium, Command::ViewLarge}) {
        if (QAction *action = frame->command(id))
            action->setChecked(viewCodeForCommand(id) == viewCode);
    }
    return view;
}

// ---------------------------------------------------------------------------------------------
// Life

CAlbumBaseView::CAlbumBaseView(CAlbumDoc *document, QWidget *parent)
    : QWidget(parent), m_document(document)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);

    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, &CAlbumBaseView::idleTick);
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                &CAlbumBaseView::onAboutToBlock);

    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_runningTransition = 0;
        m_oldPage = QPixmap();
        m_page = QPixmap();
        update();
    });

    if (m_document) {
        connect(m_document, &CAlbumDoc::albumReloaded, this, &CAlbumBaseView::onAlbumReloaded);
        connect(m_document, &CAlbumDoc::pictureAdded, this, &CAlbumBaseView::onPictureAdded);
        connect(m_document, &CAlbumDoc::pictureRemoving, this, &CAlbumBaseView::onPictureRemoving);
        connect(m_document, &CAlbumDoc::pictureChanged, this, &CAlbumBaseView::onPictureChanged);
        connect(m_document, &CAlbumDoc::selectionRequested, this,
                &CAlbumBaseView::onSelectionRequested);
        connect(m_document, &CAlbumDoc::picturesRestored, this, &CAlbumBaseView::invalidatePage);
        connect(&m_document->pictureSource(), &PictureSource::pictureArrived, this,
                &CAlbumBaseView::onPictureArrived);
    }
}

CAlbumBaseView::~CAlbumBaseView()
{
    if (m_document && m_document->draggedItem() && m_dragIndex >= 0)
        m_document->setDraggedItem(nullptr);
}

CMainFrame *CAlbumBaseView::frame() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *f = qobject_cast<CMainFrame *>(w))
            return f;
    }
    return nullptr;
}

const AlbumViewArt &CAlbumBaseView::art() const
{
    return AlbumViewArt::forRatio(devicePixelRatioF());
}

void CAlbumBaseView::initialize()
{
    art();
    layoutCaptions();
    applyDisplayMode();
    m_firstIndex = 0;
    m_transition = 0;
    m_selected = itemAt(0);
    clearShown();
    m_initialized = true;
    invalidatePage();
    noteActivity();
}

void CAlbumBaseView::layoutCaptions()
{
    m_captionFont = QApplication::font();
    const QFontMetrics metrics(m_captionFont);
    m_lineHeight = metrics.height() > 0 ? metrics.height() : 14;
    rebuildLayout();
}

void CAlbumBaseView::rebuildLayout()
{
    const int type = m_document ? m_document->albumType() : 0;
    m_layout = ViewGeometry(viewCode(), type, size(), m_lineHeight);
    m_background = QPixmap();
}

void CAlbumBaseView::applyDisplayMode()
{
    if (!m_document)
        return;
    // On dense screens the pictures are read at the screen's own resolution.
    const qreal ratio = devicePixelRatioF();
    const QSize target = m_layout.targetSize();
    m_document->setDisplayMode(cacheFlags(), int(std::ceil(target.width() * ratio)),
                               int(std::ceil(target.height() * ratio)));
}

// ---------------------------------------------------------------------------------------------
// State

int CAlbumBaseView::count() const
{
    return m_document ? m_document->count() : 0;
}

CPicItem *CAlbumBaseView::itemAt(int index) const
{
    return m_document ? m_document->itemAt(index) : nullptr;
}

int CAlbumBaseView::perPage() const
{
    const QSize g = grid();
    return std::max(1, g.width() * g.height());
}

int CAlbumBaseView::selectedIndex() const
{
    return m_selected && m_document ? m_document->indexOf(m_selected) : -1;
}

QString CAlbumBaseView::statusText() const
{
    return headerStatusText(count(), m_firstIndex, perPage(), str(kStringNoPictures),
                            str(kStringOnePicture), str(kStringPictures));
}

QRect CAlbumBaseView::cellRect(int index) const
{
    const int slot = index - m_firstIndex;
    if (slot < 0 || slot >= perPage())
        return QRect();
    return m_layout.cellRect(slot);
}

std::vector<std::pair<int, QRect>> CAlbumBaseView::pageCells() const
{
    std::vector<std::pair<int, QRect>> cells;
    const int n = count();
    const int p = perPage();
    for (int slot = 0; slot < p && m_firstIndex + slot < n; ++slot)
        cells.emplace_back(m_firstIndex + slot, m_layout.cellRect(slot));
    return cells;
}

void CAlbumBaseView::setFirstIndex(int index)
{
    index = std::max(0, index);
    if (index == m_firstIndex)
        return;
    // The page on screen is what the transition starts from; a running one keeps its own.
    if (g_transitionsEnabled && isVisible() && m_initialized && m_oldPage.isNull() &&
        !isTransitionRunning() && width() > 0 && height() > 0)
        m_oldPage = renderArea(rect());
    m_transition = index < m_firstIndex ? 1 : 2;
    m_firstIndex = index;
    invalidatePage();
    requestPagePictures();
    noteActivity();
}

void CAlbumBaseView::makeVisible(int index)
{
    const int p = perPage();
    if (index < 0)
        return;
    if (index < m_firstIndex || index >= m_firstIndex + p)
        setFirstIndex((index / p) * p);
}

void CAlbumBaseView::selectItem(CPicItem *item)
{
    if (item == m_selected)
        return;
    const int old = selectedIndex();
    m_selected = item;
    invalidateCaption(old);
    invalidateCaption(selectedIndex());
}

void CAlbumBaseView::selectIndex(int index)
{
    selectItem(itemAt(index));
}

bool CAlbumBaseView::canFirstPage() const
{
    return m_firstIndex > 0;
}

bool CAlbumBaseView::canPreviousPage() const
{
    return std::max(0, m_firstIndex - perPage()) != m_firstIndex;
}

bool CAlbumBaseView::canNextPage() const
{
    return m_firstIndex + perPage() < count();
}

bool CAlbumBaseView::canLastPage() const
{
    const int n = count();
    if (n == 0)
        return false;
    const int p = perPage();
    return ((n - 1) / p) * p != m_firstIndex;
}

bool CAlbumBaseView::firstPage()
{
    if (!canFirstPage())
        return false;
    setFirstIndex(0);
    selectIndex(0);
    return true;
}

bool CAlbumBaseView::previousPage()
{
    if (!canPreviousPage())
        return false;
    setFirstIndex(std::max(0, m_firstIndex - perPage()));
    keepSelectionOnPage();
    return true;
}

bool CAlbumBaseView::nextPage()
{
    if (!canNextPage())
        return false;
    setFirstIndex(m_firstIndex + perPage());
    keepSelectionOnPage();
    return true;
}

bool CAlbumBaseView::lastPage()
{
    if (!canLastPage())
        return false;
    const int n = count();
    const int p = perPage();
    setFirstIndex(((n - 1) / p) * p);
    selectIndex(n - 1);
    return true;
}

void CAlbumBaseView::keepSelectionOnPage()
{
    const int n = count();
    const int p = perPage();
    const int selected = selectedIndex();
    if (selected < 0 || selected < m_firstIndex)
        selectIndex(m_firstIndex);
    else if (selected >= m_firstIndex + p)
        selectIndex(std::min(m_firstIndex + p - 1, n - 1));
}

void CAlbumBaseView::clampFirstIndex()
{
    const int n = count();
    const int p = perPage();
    if (n == 0)
        m_firstIndex = 0;
    else if (m_firstIndex >= n)
        m_firstIndex = ((n - 1) / p) * p;
}

bool CAlbumBaseView::isTransitionRunning() const
{
    return m_runningTransition != 0;
}

// ---------------------------------------------------------------------------------------------
// The document's changes

void CAlbumBaseView::onAlbumReloaded()
{
    noteActivity();
    reloaded();
}

void CAlbumBaseView::onPictureAdded(CPicItem *item)
{
    noteActivity();
    const int index = m_document->indexOf(item);
    invalidateHeader();
    invalidateFrom(index < m_firstIndex ? m_firstIndex : index);
    if (!selectedItem())
        selectItem(item);
}

void CAlbumBaseView::onPictureRemoving(CPicItem *item)
{
    noteActivity();
    const int index = m_document->indexOf(item);
    const int n = count();
    if (item == m_pressedItem) {
        m_pressedItem = nullptr;
        m_pressedCode = ButtonNone;
    }
    if (item == m_selected) {
        CPicItem *next = nullptr;
        if (n > 1)
            next = index == n - 1 ? itemAt(index - 1) : itemAt(index + 1);
        selectItem(next);
    }
    invalidateHeader();
    invalidateFrom(index < m_firstIndex ? m_firstIndex : index);
    // Once the item has left, the page may lie past the end.
    QTimer::singleShot(0, this, [this] {
        const int before = m_firstIndex;
        clampFirstIndex();
        if (before != m_firstIndex)
            invalidatePage();
    });
}

void CAlbumBaseView::onPictureChanged(CPicItem *item)
{
    noteActivity();
    invalidateIndex(m_document->indexOf(item));
}

void CAlbumBaseView::onSelectionRequested(CPicItem *item)
{
    noteActivity();
    if (item && m_document->indexOf(item) >= 0) {
        selectItem(item);
        makeVisible(m_document->indexOf(item));
    } else if (count() > 0) {
        const int p = perPage();
        setFirstIndex(((count() - 1) / p) * p);
    }
}

void CAlbumBaseView::reloaded()
{
    m_animation->stop();
    m_runningTransition = 0;
    m_oldPage = QPixmap();
    m_page = QPixmap();
    clearShown();
    m_pressedItem = nullptr;
    m_pressedCode = ButtonNone;
    m_dragIndex = -1;
    rebuildLayout();
    applyDisplayMode();
    m_firstIndex = 0;
    m_transition = 0;
    m_selected = itemAt(0);
    invalidatePage();
}

// ---------------------------------------------------------------------------------------------
// Invalidation: parts of the off-screen page to draw again

void CAlbumBaseView::invalidatePage()
{
    m_dirty = QRegion(rect());
    clearShown();
    update();
}

void CAlbumBaseView::invalidateFrom(int index)
{
    const int p = perPage();
    const int from = std::max(0, index - m_firstIndex);
    if (from >= p)
        return;
    // The pictures from there on move to other cells.
    dropShown(m_firstIndex + from, m_firstIndex + p);
    QRegion region;
    const QRect area = m_layout.drawnArea();
    for (int slot = from; slot < p; ++slot) {
        const QRect cell = m_layout.cellRect(slot);
        if (m_layout.albumType() == LookFilmStrip)
            region += QRect(area.left(), cell.top(), area.width(), cell.height());
        else
            region += cell.adjusted(-kCellOverhang, -kCellOverhang, kCellOverhang, kCellOverhang);
    }
    m_dirty += region;
    update(region.boundingRect());
}

void CAlbumBaseView::invalidateIndex(int index)
{
    const QRect cell = cellRect(index);
    if (!cell.isValid())
        return;
    const QRect r = cell.adjusted(-kCellOverhang, -kCellOverhang, kCellOverhang, kCellOverhang);
    // Its picture changed.
    dropShown(index, index + 1);
    m_dirty += r;
    update(r);
}

void CAlbumBaseView::invalidateCaption(int index)
{
    const QRect cell = cellRect(index);
    if (!cell.isValid())
        return;
    QRegion region(m_layout.captionRect(cell));
    for (int code : {int(ButtonOpen), int(ButtonProperties)}) {
        const QRect button = m_layout.cellButtonRect(cell, code);
        if (button.isValid())
            region += button;
    }
    m_dirty += region;
    update(region.boundingRect());
}

void CAlbumBaseView::invalidateHeader()
{
    m_dirty += headerRect();
    update(headerRect());
}

void CAlbumBaseView::invalidateButton(int code, int index)
{
    QRect r;
    if (code >= ButtonOpen) {
        const QRect cell = cellRect(index);
        if (cell.isValid())
            r = m_layout.cellButtonRect(cell, code);
    } else {
        r = buttonRect(code);
    }
    if (!r.isValid())
        return;
    m_dirty += r;
    update(r);
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

QSize deviceSize(const QSize &size, qreal ratio)
{
    return QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio)));
}

// An image of the window's density for a size in window coordinates.
QPixmap pageImage(const QSize &size, qreal ratio)
{
    QPixmap pixmap(deviceSize(size, ratio));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

bool fitsPage(const QPixmap &pixmap, const QSize &size, qreal ratio)
{
    return !pixmap.isNull() && pixmap.devicePixelRatio() == ratio &&
           pixmap.size() == deviceSize(size, ratio);
}

} // namespace

const QPixmap &CAlbumBaseView::pageBackground()
{
    // Every full page has the same background: it is drawn once and copied.
    const int cells = int(pageCells().size());
    const qreal ratio = devicePixelRatioF();
    if (!fitsPage(m_background, size(), ratio) || m_backgroundCells != cells) {
        m_background = pageImage(size(), ratio);
        QPainter painter(&m_background);
        painter.fillRect(rect(), Qt::white);
        drawPageBackground(painter, rect());
        m_backgroundCells = cells;
    }
    return m_background;
}

void CAlbumBaseView::paintRegion(QPainter &painter, const QRegion &region)
{
    if (width() <= 0 || height() <= 0 || region.isEmpty())
        return;
    clampFirstIndex();
    const auto cells = pageCells();
    const int selected = selectedIndex();
    PictureCache *cache = m_document ? m_document->pictureCache() : nullptr;
    const PictureSource *source = m_document ? &m_document->pictureSource() : nullptr;
    bool unasked = false; // a picture to show that the source is not bringing

    // The pictures to draw, taken from the cache where it holds them; the part of the region
    // that opaque pictures cover at their own size needs no background below them.
    struct Drawn
    {
        int index;
        QRect cell;
        CPicData *picture;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(cells.size());
    QRegion covered;
    for (const auto &[index, cell] : cells) {
        CPicItem *item = itemAt(index);
        if (!item)
            continue;
        const QRect area = pictureRect(cell);
        if (!region.intersects(area))
            continue;
        CPicData *picture = shownPicture(index, item);
        if (!picture && cache && cache->contains(item->picId())) {
            CPicData *data = m_document->getCachedPicture(item->picId());
            if (data && (data->hasBitmap() || data->makeBitmap())) {
                setShown(index, item->picId(), *data);
                picture = shownPicture(index, item);
            }
        }
        if (!picture) {
            if (source && !source->isPictureWanted(item->picId()))
                unasked = true;
            continue;
        }
        drawn.push_back({index, cell, picture});
        bool scaled = true;
        const QRect target = pictureTarget(area, *picture, &scaled);
        if (!scaled && area.contains(target) && !picture->bitmap().image().hasAlphaChannel())
            covered += target;
    }

    // The background, piece by piece from the page's background picture (plain copies).
    const QPixmap &background = pageBackground();
    const qreal ratio = background.devicePixelRatio();
    const QRegion bare = covered.isEmpty() ? region : region.subtracted(covered);
    for (const QRect &r : bare) {
        painter.drawPixmap(
            r, background,
            QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    }
    if (region.intersects(headerRect()))
        drawHeader(painter);

    // A cell's caption and buttons are drawn again when the region reaches into the cell
    // beyond its picture (pictures arriving change nothing else).
    auto beyondPicture = [&region](const QRect &cell, const QRect &picture) {
        for (const QRect &r : region) {
            // The part of r in the cell (inclusive edges), when there is one.
            const int l = std::max(r.left(), cell.left());
            const int t = std::max(r.top(), cell.top());
            const int rr = std::min(r.right(), cell.right());
            const int b = std::min(r.bottom(), cell.bottom());
            if (l > rr || t > b)
                continue;
            if (l < picture.left() || t < picture.top() || rr > picture.right() ||
                b > picture.bottom())
                return true;
        }
        return false;
    };
    painter.setFont(m_captionFont);
    auto next = drawn.begin();
    for (const auto &[index, cell] : cells) {
        if (!itemAt(index))
            continue;
        if (beyondPicture(cell, pictureRect(cell))) {
            drawCellCaption(painter, index, cell, index == selected);
            drawCellButtons(painter, index, cell);
        }
        if (next != drawn.end() && next->index == index) {
            drawCellPicture(painter, index, cell, next->picture);
            ++next;
        }
    }
    if (unasked)
        requestPagePictures();
}

QPixmap CAlbumBaseView::renderArea(const QRect &area)
{
    QPixmap image = pageImage(area.size(), devicePixelRatioF());
    QPainter painter(&image);
    painter.translate(-area.topLeft());
    painter.setClipRect(area);
    paintRegion(painter, QRegion(area));
    return image;
}

void CAlbumBaseView::renderTransitionPage()
{
    const qreal ratio = devicePixelRatioF();
    if (!fitsPage(m_page, size(), ratio)) {
        m_page = pageImage(size(), ratio);
        m_dirty = QRegion(rect());
    }
    const QRegion dirty = m_dirty & QRegion(rect());
    m_dirty = QRegion();
    if (dirty.isEmpty())
        return;
    QPainter painter(&m_page);
    painter.setClipRegion(dirty);
    paintRegion(painter, dirty);
}

void CAlbumBaseView::drawCellPicture(QPainter &painter, int, const QRect &cell, CPicData *picture)
{
    drawPicture(painter, pictureRect(cell), picture);
}

QRect CAlbumBaseView::pictureTarget(const QRect &area, const CPicData &picture, bool *scaled) const
{
    const qreal ratio = devicePixelRatioF();
    const QSize own = picture.size();
    // At its own size, centred; read at the screen's density, so shown at 1 / ratio.
    const QSize shown(int(std::lround(own.width() / ratio)),
                      int(std::lround(own.height() / ratio)));
    if (scaled)
        *scaled = shown * ratio != own;
    return QRect(area.left() + (area.width() - shown.width()) / 2,
                 area.top() + (area.height() - shown.height()) / 2, shown.width(), shown.height());
}

void CAlbumBaseView::drawPicture(QPainter &painter, const QRect &area, CPicData *picture)
{
    if (!picture || !picture->hasData())
        return;
    const QSize own = picture->size();
    if (own.isEmpty())
        return;
    bool scaled = false;
    const QRect target = pictureTarget(area, *picture, &scaled);
    drawPicData(&painter, picture, QRect(QPoint(0, 0), own), target, area, scaled);
}

void CAlbumBaseView::drawHeader(QPainter &painter)
{
    const AlbumViewArt &images = art();
    const bool corners = m_layout.albumType() == LookPhotoCorners;
    const auto &set = corners ? images.cornerButtons : images.roundButtons;
    for (int code = ButtonFirstPage; code <= ButtonLargeView; ++code) {
        const bool pressed =
            code == viewCode() || (code == m_pressedCode && m_pressedDrawn && !m_pressedItem);
        painter.drawPixmap(buttonRect(code).topLeft(), set[2 * code + (pressed ? 1 : 0)]);
    }

    painter.save();
    painter.setFont(m_captionFont);
    const QFontMetrics metrics(m_captionFont);
    const QRect band = m_layout.statusTextBand(metrics.height());
    const QString text = statusText();
    const int textWidth = std::min(metrics.horizontalAdvance(text), band.width());
    const QRect textRect(band.left() + (band.width() - textWidth) / 2,
                         band.top() + (band.height() - metrics.height()) / 2, textWidth,
                         metrics.height());
    painter.setClipRect(band, Qt::IntersectClip);
    painter.fillRect(textRect.adjusted(-2, 0, 2, 0), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore();
}

void CAlbumBaseView::drawCellButtons(QPainter &painter, int index, const QRect &cell)
{
    if (m_layout.isSmall())
        return;
    const AlbumViewArt &images = art();
    CPicItem *item = itemAt(index);
    for (int code : {int(ButtonOpen), int(ButtonProperties)}) {
        const QRect r = m_layout.cellButtonRect(cell, code);
        const bool pressed =
            code == m_pressedCode && m_pressedDrawn && item && item == m_pressedItem;
        painter.drawPixmap(r.topLeft(),
                           images.cellButtons[(code - ButtonOpen) * 2 + (pressed ? 1 : 0)]);
    }
}

void CAlbumBaseView::drawFixedPageBackground(QPainter &painter, const QRect &clip)
{
    const AlbumViewArt &images = art();
    const QRect area = m_layout.drawnArea();
    if (!clip.intersects(area))
        return;
    const auto cells = pageCells();
    switch (m_layout.albumType()) {
    case LookPhotoCorners: {
        painter.drawPixmap(area.topLeft(), images.page);
        for (const auto &[index, cell] : cells) {
            const QRect mat = m_layout.matRect(pictureRect(cell));
            if (!clip.intersects(mat.adjusted(-4, -4, 4, 4)))
                continue;
            // A soft shadow under the mat lifts it off the paper.
            painter.fillRect(mat.translated(2, 2), QColor(60, 40, 20, 40));
            painter.fillRect(mat.translated(1, 1), QColor(60, 40, 20, 40));
            painter.fillRect(mat, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(mat.adjusted(0, 0, -1, -1));
            const int l = mat.left();
            const int t = mat.top();
            const int r = rightEdge(mat);
            const int b = bottomEdge(mat);
            painter.drawPixmap(l - 4, t - 4, images.corners[0]);
            painter.drawPixmap(r - 16, t - 4, images.corners[1]);
            painter.drawPixmap(l - 4, b - 16, images.corners[2]);
            painter.drawPixmap(r - 16, b - 16, images.corners[3]);
        }
        break;
    }
    case LookFilmStrip: {
        // White is already down; one black band with its perforated edges for every row.
        int lastRowTop = -1;
        for (const auto &[index, cell] : cells) {
            if (cell.top() == lastRowTop)
                continue;
            lastRowTop = cell.top();
            const QRect picture = pictureRect(cell);
            const int top = picture.top();
            const int bottom = bottomEdge(picture);
            painter.fillRect(rectFromEdges(area.left(), top, rightEdge(area), bottom), Qt::black);
            tile(painter,
                 rectFromEdges(area.left(), top - ViewGeometry::kFilmTopHeight, rightEdge(area),
                               top),
                 images.filmTop);
            tile(painter,
                 rectFromEdges(area.left(), bottom, rightEdge(area),
                               bottom + ViewGeometry::kFilmBottomHeight),
                 images.filmBottom);
        }
        break;
    }
    case LookPinBoard: {
        tile(painter, area, images.cork);
        for (const auto &[index, cell] : cells) {
            const QRect card = m_layout.cardRect(cell);
            painter.fillRect(card.translated(2, 3), QColor(30, 15, 0, 70));
            painter.fillRect(card, Qt::white);
            painter.setPen(Qt::black);
            painter.drawRect(card.adjusted(0, 0, -1, -1));
        }
        // Pins last: a pin may reach over the next card.
        for (const auto &[index, cell] : cells) {
            const QRect card = m_layout.cardRect(cell);
            painter.drawPixmap(card.left() - 2, card.top() - 2, images.pins[0]);
            painter.drawPixmap(rightEdge(card) - 3, card.top() - 2, images.pins[1]);
        }
        break;
    }
    default:
        break;
    }
}

const QPixmap *CAlbumBaseView::pageBackgroundPicture() const
{
    switch (m_layout.albumType()) {
    case LookPhotoCorners:
        return m_layout.isSmall() ? &art().paperTile : &art().page;
    case LookPinBoard:
        return &art().cork;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Events

bool CAlbumBaseView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const ViewHit hit = hitTest(help->pos());
        const QString text = hit.kind == ViewHit::HeaderButton || hit.kind == ViewHit::CellButton
                                 ? toolTipFor(hit.code)
                                 : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void CAlbumBaseView::paintEvent(QPaintEvent *event)
{
    if (m_transition != 0)
        startTransition();
    QPainter painter(this);
    if (isTransitionRunning()) {
        renderTransitionPage();
        paintTransition(painter, m_progress);
    } else {
        // Straight to the window: no off-screen page is kept.
        m_page = QPixmap();
        m_dirty = QRegion();
        paintRegion(painter, event->region());
    }
}

void CAlbumBaseView::startTransition()
{
    const int direction = m_transition;
    m_transition = 0;
    if (!g_transitionsEnabled || m_oldPage.isNull() || !isVisible()) {
        m_oldPage = QPixmap();
        return;
    }
    m_runningTransition = direction;
    m_progress = 0.0;
    const bool turn = m_layout.albumType() == LookPhotoCorners;
    m_animation->stop();
    m_animation->setDuration(turn ? kPageTurnMs : kScrollMs);
    m_animation->setEasingCurve(turn ? QEasingCurve::Linear : QEasingCurve::InOutQuad);
    m_animation->start();
}

void CAlbumBaseView::paintTransition(QPainter &painter, qreal progress)
{
    const qreal ratio = m_page.devicePixelRatio();
    auto blit = [&](const QPixmap &from, const QRect &source, const QPoint &to) {
        if (source.width() <= 0 || source.height() <= 0)
            return;
        painter.drawPixmap(QRect(to, source.size()), from,
                           QRectF(source.x() * ratio, source.y() * ratio, source.width() * ratio,
                                  source.height() * ratio));
    };
    const QRect area = m_layout.drawnArea().intersected(rect());
    const int w = area.width();
    const int h = area.height();
    const bool forward = m_runningTransition == 2;
    painter.drawPixmap(QPoint(0, 0), m_page);

    if (m_layout.albumType() != LookPhotoCorners) {
        // The old page slides out sideways and the new one follows it in.
        const int d = std::min(w, (int(progress * w) / kScrollStep) * kScrollStep);
        if (forward) {
            blit(m_oldPage, QRect(d, 0, w - d, h), QPoint(0, 0));
            blit(m_page, QRect(0, 0, d, h), QPoint(w - d, 0));
        } else {
            blit(m_oldPage, QRect(0, 0, w - d, h), QPoint(d, 0));
            blit(m_page, QRect(w - d, 0, d, h), QPoint(0, 0));
        }
        return;
    }

    // A page being turned: the new page comes in strip by strip; ahead of it the back of the
    // turning leaf shows as a white band with its edge.
    const int x = std::min(w, (int(progress * (w + kTurnStrip)) / kTurnStrip) * kTurnStrip);
    const int bandTop = bottomEdge(headerRect());
    const int bandBottom = h - 12;
    if (forward) {
        blit(m_oldPage, QRect(x, 0, w - x, h), QPoint(x, 0));
        const QRect band(x, bandTop, kTurnStrip, bandBottom - bandTop);
        if (band.left() >= 32 && rightEdge(band) <= w - 32) {
            QLinearGradient shade(rightEdge(band), 0, rightEdge(band) + 14, 0);
            shade.setColorAt(0, QColor(0, 0, 0, 70));
            shade.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(QRect(rightEdge(band), bandTop, 14, band.height()), shade);
            painter.fillRect(band, Qt::white);
            painter.fillRect(QRect(x + kTurnStrip / 2, bandTop, 1, band.height()), Qt::black);
        }
    } else {
        const int edge = w - x;
        blit(m_oldPage, QRect(0, 0, edge, h), QPoint(0, 0));
        const QRect band(edge - kTurnStrip, bandTop, kTurnStrip, bandBottom - bandTop);
        if (band.left() >= 32 && rightEdge(band) <= w - 32) {
            QLinearGradient shade(band.left(), 0, band.left() - 14, 0);
            shade.setColorAt(0, QColor(0, 0, 0, 70));
            shade.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(QRect(band.left() - 14, bandTop, 14, band.height()), shade);
            painter.fillRect(band, Qt::white);
            painter.fillRect(QRect(edge - kTurnStrip / 2 - 1, bandTop, 1, band.height()),
                             Qt::black);
        }
    }
}

void CAlbumBaseView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_initialized)
        return;
    const int p = perPage();
    rebuildLayout();
    if (perPage() != p) {
        const int keep = selectedIndex() >= 0 ? selectedIndex() : m_firstIndex;
        m_firstIndex = (keep / perPage()) * perPage();
    }
    m_transition = 0;
    invalidatePage();
}

void CAlbumBaseView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    noteActivity();
}

void CAlbumBaseView::keyPressEvent(QKeyEvent *event)
{
    noteActivity();
    const int n = count();
    const int selected = selectedIndex();
    const int columns = grid().width();
    auto selectAndShow = [this](int index) {
        selectIndex(index);
        makeVisible(index);
    };
    if (event->matches(QKeySequence::Copy)) {
        handleCommand(Command::EditCopy);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        handleCommand(Command::EditCut);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        handleCommand(Command::EditPaste);
        return;
    }
    if (event->matches(QKeySequence::Print)) {
        runCommand(Command::PrintAlbum);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Home:
        firstPage();
        return;
    case Qt::Key_End:
        lastPage();
        return;
    case Qt::Key_Left:
        if (selected > 0)
            selectAndShow(selected - 1);
        else if (selected < 0 && n > 0)
            selectAndShow(m_firstIndex);
        return;
    case Qt::Key_Right:
        if (selected >= 0 && selected + 1 < n)
            selectAndShow(selected + 1);
        else if (selected < 0 && n > 0)
            selectAndShow(m_firstIndex);
        return;
    case Qt::Key_Up: {
        if (n == 0)
            return;
        const int target = std::max(0, (selected < 0 ? m_firstIndex : selected) - columns);
        selectIndex(target);
        if (target < m_firstIndex)
            previousPage();
        return;
    }
    case Qt::Key_Down: {
        if (n == 0)
            return;
        const int target = std::min(n - 1, (selected < 0 ? m_firstIndex : selected) + columns);
        selectIndex(target);
        if (target >= m_firstIndex + perPage())
            nextPage();
        return;
    }
    case Qt::Key_Delete:
        if (event->modifiers() == Qt::NoModifier) {
            handleCommand(Command::EditDelete);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runCommand(Command::OpenPicture);
        return;
    case Qt::Key_F1:
        runCommand(Command::HelpTopics);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

ViewHit CAlbumBaseView::hitTest(const QPoint &point) const
{
    ViewHit hit;
    const int code = m_layout.headerButtonAt(point);
    if (code != ButtonNone) {
        hit.kind = ViewHit::HeaderButton;
        hit.code = code;
        return hit;
    }
    const int slot = m_layout.slotAt(point);
    if (slot < 0 || m_firstIndex + slot >= count())
        return hit;
    hit.index = m_firstIndex + slot;
    const int cellCode = m_layout.cellButtonAt(m_layout.cellRect(slot), point);
    if (cellCode != ButtonNone) {
        hit.kind = ViewHit::CellButton;
        hit.code = cellCode;
    } else {
        hit.kind = ViewHit::Picture;
    }
    return hit;
}

void CAlbumBaseView::mousePressEvent(QMouseEvent *event)
{
    noteActivity();
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const ViewHit hit = hitTest(pos);
    switch (hit.kind) {
    case ViewHit::HeaderButton:
    case ViewHit::CellButton:
        if (hit.index >= 0)
            selectIndex(hit.index);
        m_pressedCode = hit.code;
        m_pressedItem = hit.kind == ViewHit::CellButton ? itemAt(hit.index) : nullptr;
        m_pressedDrawn = true;
        invalidateButton(hit.code, hit.index);
        break;
    case ViewHit::Picture:
        selectIndex(hit.index);
        repaint();
        m_dragIndex = hit.index;
        m_pressPoint = pos;
        break;
    default:
        break;
    }
}

void CAlbumBaseView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_pressedCode != ButtonNone) {
        const ViewHit hit = hitTest(pos);
        const bool over = hit.code == m_pressedCode &&
                          (hit.kind == ViewHit::HeaderButton ? !m_pressedItem
                                                             : itemAt(hit.index) == m_pressedItem);
        if (over != m_pressedDrawn) {
            m_pressedDrawn = over;
            invalidateButton(m_pressedCode,
                             m_pressedItem && m_document ? m_document->indexOf(m_pressedItem) : -1);
        }
        return;
    }
    if (m_dragIndex >= 0 && (event->buttons() & Qt::LeftButton) &&
        (pos - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = m_dragIndex;
        m_dragIndex = -1;
        dragPicture(index);
    }
}

void CAlbumBaseView::mouseReleaseEvent(QMouseEvent *event)
{
    noteActivity();
    m_dragIndex = -1;
    if (event->button() != Qt::LeftButton || m_pressedCode == ButtonNone)
        return;
    const int code = m_pressedCode;
    CPicItem *item = m_pressedItem;
    const int index = item && m_document ? m_document->indexOf(item) : -1;
    // Released over the button it was pressed on (the same half of a shared one).
    const ViewHit hit = hitTest(event->position().toPoint());
    const bool over =
        hit.code == code && (hit.kind == ViewHit::HeaderButton ? !item : itemAt(hit.index) == item);
    m_pressedCode = ButtonNone;
    m_pressedItem = nullptr;
    m_pressedDrawn = false;
    invalidateButton(code, index);
    if (over && (code < ButtonOpen || index >= 0))
        performButton(code, item);
}

void CAlbumBaseView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const ViewHit hit = hitTest(event->position().toPoint());
    if (hit.kind == ViewHit::Picture) {
        selectIndex(hit.index);
        runCommand(Command::OpenPicture);
    } else if (hit.kind == ViewHit::HeaderButton || hit.kind == ViewHit::CellButton) {
        mousePressEvent(event);
    }
}

void CAlbumBaseView::performButton(int code, CPicItem *item)
{
    switch (code) {
    case ButtonFirstPage:
        firstPage();
        break;
    case ButtonPreviousPage:
        previousPage();
        break;
    case ButtonNextPage:
        nextPage();
        break;
    case ButtonLastPage:
        lastPage();
        break;
    case ButtonSmallView:
    case ButtonMediumView:
    case ButtonLargeView:
        if (code != viewCode())
            switchView(frame(), code);
        break;
    case ButtonOpen:
    case ButtonProperties:
        if (item)
            selectItem(item);
        runCommand(code == ButtonOpen ? Command::OpenPicture : Command::Properties);
        break;
    default:
        break;
    }
}

QString CAlbumBaseView::toolTipFor(int code) const
{
    const int id = toolTipStringFor(code);
    if (id == 0)
        return QString();
    const QString text = str(id);
    const int newline = int(text.indexOf(QLatin1Char('\n')));
    return newline >= 0 ? text.mid(newline + 1) : QString();
}

void CAlbumBaseView::setTransitionsEnabled(bool enabled)
{
    g_transitionsEnabled = enabled;
}

bool CAlbumBaseView::transitionsEnabled()
{
    return g_transitionsEnabled;
}

} // namespace lumora
