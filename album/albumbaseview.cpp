#include "album/albumbaseview.h"

#include "album/albumdoc.h"
#include "album/albumview.h"
#include "album/albumviewart.h"
#include "album/mainframe.h"
#include "album/picitem.h"
#include "album/picmimedata.h"
#include "album/picturemove.h"
#include "album/singleview.h"
#include "album/thumbview.h"
#include "display/picdata_display.h"
#include "display/picturecache.h"
#include "imaging/engine.h"
#include "platform/stringtable.h"
#include "store/database.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picrecord52.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr int kStringNoPictures = 106;
constexpr int kStringOnePicture = 107;
constexpr int kStringPictures = 108;

// The source type of a picture that came as a bitmap (drop or paste).
constexpr qint16 kSourceBitmap = 3;

// Idle calls after the last activity before the view prefetches.
constexpr int kIdleCountBeforePrefetch = 5;
// Pictures are read for at most this long before the loop gets a turn.
constexpr int kLoadSliceMs = 12;
constexpr int kPageTurnMs = 260;
constexpr int kScrollMs = 220;
// Strips of the page turn and steps of the sideways scroll.
constexpr int kTurnStrip = 20;
constexpr int kScrollStep = 10;
// Decorations reach this far beyond a cell (pins of pin-board cards).
constexpr int kCellOverhang = 4;
// While dragging, resting over the header or the bottom margin turns pages this often.
constexpr int kDragScrollMs = 600;

bool g_transitionsEnabled = true;
CAlbumBaseView::DragRunner g_dragRunner;

int rightEdge(const QRect &r)
{
    return r.left() + r.width();
}

int bottomEdge(const QRect &r)
{
    return r.top() + r.height();
}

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
        return CommandViewSmall;
    case ButtonMediumView:
        return CommandViewMedium;
    case ButtonLargeView:
        return CommandViewLarge;
    case ButtonOpen:
        return CommandOpenPicture;
    case ButtonProperties:
        return CommandProperties;
    default:
        return 0;
    }
}

int viewCodeForCommand(int commandId)
{
    switch (commandId) {
    case CommandViewSmall:
        return ButtonSmallView;
    case CommandViewMedium:
        return ButtonMediumView;
    case CommandViewLarge:
        return ButtonLargeView;
    default:
        return ButtonNone;
    }
}

// Image types whose bytes are decoded by the engine's own coders, as any outside data is.
const QStringList &imageByteTypes()
{
    static const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                   QStringLiteral("image/tiff")};
    return types;
}

bool hasImageData(const QMimeData *data)
{
    if (data->hasImage())
        return true;
    for (const QString &type : imageByteTypes()) {
        if (data->hasFormat(type))
            return true;
    }
    return false;
}

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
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
    for (int id : {int(CommandViewSmall), int(CommandViewMedium), int(CommandViewLarge)}) {
        if (QAction *action = frame->command(id))
            action->setChecked(viewCodeForCommand(id) == viewCode);
    }
    return view;
}

void CAlbumBaseView::installCommands(CMainFrame *frame)
{
    if (!frame)
        return;
    QPointer<CMainFrame> guard(frame);
    auto activeView = [guard]() -> CAlbumBaseView * {
        return guard ? qobject_cast<CAlbumBaseView *>(guard->view()) : nullptr;
    };

    struct EditCommand
    {
        int id;
        const char *text;
        QList<QKeySequence> keys;
    };
    const EditCommand edit[] = {
        {CommandEditCut,
         QT_TR_NOOP("Cu&t"),
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {CommandEditCopy,
         QT_TR_NOOP("&Copy"),
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {CommandEditPaste,
         QT_TR_NOOP("&Paste"),
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {CommandEditDelete, QT_TR_NOOP("&Delete"), {QKeySequence(Qt::Key_Delete)}},
    };
    QMenu *editMenu = frame->editMenu();
    QList<QAction *> editActions;
    for (const EditCommand &command : edit) {
        if (frame->command(command.id))
            continue; // the frame handles it already
        auto *action = new QAction(QString::fromUtf8(command.text), frame);
        action->setShortcuts(command.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = command.id;
        QObject::connect(action, &QAction::triggered, frame, [activeView, id] {
            if (CAlbumBaseView *view = activeView())
                view->handleCommand(id);
        });
        if (editMenu)
            editMenu->addAction(action);
        else
            frame->addAction(action);
        frame->addCommand(id, action);
        editActions.append(action);
    }
    if (editMenu) {
        QObject::connect(editMenu, &QMenu::aboutToShow, frame, [activeView, frame] {
            CAlbumBaseView *view = activeView();
            for (int id : {int(CommandEditCut), int(CommandEditCopy), int(CommandEditDelete)}) {
                if (QAction *a = frame->command(id))
                    a->setEnabled(view && view->canCopy());
            }
            if (QAction *a = frame->command(CommandEditPaste))
                a->setEnabled(view && view->canPaste());
        });
        // Shortcuts work whatever the menu last showed; the views check for a selection.
        QObject::connect(editMenu, &QMenu::aboutToHide, frame, [editActions] {
            for (QAction *a : editActions)
                a->setEnabled(true);
        });
    }

    struct SizeCommand
    {
        int id;
        const char *text;
    };
    const SizeCommand sizes[] = {
        {CommandViewSmall, "&Small"},
        {CommandViewMedium, "&Medium"},
        {CommandViewLarge, "&Large"},
    };
    QMenu *viewMenu = frame->viewMenu();
    auto *group = new QActionGroup(frame);
    for (const SizeCommand &command : sizes) {
        if (frame->command(command.id))
            continue;
        auto *action = new QAction(QString::fromUtf8(command.text), group);
        action->setCheckable(true);
        const int code = viewCodeForCommand(command.id);
        CAlbumBaseView *view = activeView();
        action->setChecked(view ? view->viewCode() == code : code == ButtonMediumView);
        QObject::connect(action, &QAction::triggered, frame,
                         [guard, code] { switchView(guard, code); });
        if (viewMenu)
            viewMenu->addAction(action);
        else
            frame->addAction(action);
        frame->addCommand(command.id, action);
    }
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

    m_loadTimer = new QTimer(this);
    m_loadTimer->setSingleShot(true);
    m_loadTimer->setInterval(0);
    connect(m_loadTimer, &QTimer::timeout, this, &CAlbumBaseView::loadPending);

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
        connect(m_document, &CAlbumDoc::updateViews, this, &CAlbumBaseView::onUpdateViews);
        connect(m_document, &CAlbumDoc::picturesRestored, this, &CAlbumBaseView::invalidatePage);
        connect(m_document, &CAlbumDoc::pictureDecoded, this, &CAlbumBaseView::onPictureDecoded);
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
    forgetPending();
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
// Update hints

void CAlbumBaseView::onUpdateViews(int hint, CPicItem *item)
{
    noteActivity();
    switch (hint) {
    case HintReloaded:
        reloaded();
        break;
    case HintAdded: {
        const int index = m_document->indexOf(item);
        invalidateHeader();
        invalidateFrom(index < m_firstIndex ? m_firstIndex : index);
        if (!selectedItem())
            selectItem(item);
        break;
    }
    case HintRemoving: {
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
        break;
    }
    case HintChanged:
        invalidateIndex(m_document->indexOf(item));
        break;
    case HintSelect:
        if (item && m_document->indexOf(item) >= 0) {
            selectItem(item);
            makeVisible(m_document->indexOf(item));
        } else if (count() > 0) {
            const int p = perPage();
            setFirstIndex(((count() - 1) / p) * p);
        }
        break;
    default:
        break;
    }
}

void CAlbumBaseView::reloaded()
{
    m_animation->stop();
    m_runningTransition = 0;
    m_oldPage = QPixmap();
    m_page = QPixmap();
    forgetPending();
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
    forgetPending();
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
    CPictureCache *cache = m_document ? m_document->pictureCache() : nullptr;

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
            if (!isQueued(index))
                m_pending.push_back({index, item->picId()});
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

CPicData *CAlbumBaseView::shownPicture(int index, const CPicItem *item) const
{
    const int slot = index - m_firstIndex;
    if (!item || slot < 0 || slot >= int(m_shown.size()))
        return nullptr;
    const Shown &shown = m_shown[std::size_t(slot)];
    return shown.picture && shown.picId == item->picId() ? shown.picture.get() : nullptr;
}

void CAlbumBaseView::setShown(int index, const QString &picId, const CPicData &picture)
{
    const int slot = index - m_firstIndex;
    if (slot < 0 || slot >= perPage())
        return;
    if (int(m_shown.size()) <= slot)
        m_shown.resize(std::size_t(perPage()));
    auto copy = std::make_shared<CPicData>();
    copy->setBitmap(picture.bitmap());
    m_shown[std::size_t(slot)] = {picId, std::move(copy)};
}

void CAlbumBaseView::dropShown(int fromIndex, int toIndex)
{
    const int from = std::max(0, fromIndex - m_firstIndex);
    const int to = std::min(int(m_shown.size()), toIndex - m_firstIndex);
    for (int slot = from; slot < to; ++slot)
        m_shown[std::size_t(slot)] = Shown();
}

void CAlbumBaseView::clearShown()
{
    m_shown.clear();
}

void CAlbumBaseView::queueMissingPictures()
{
    // Painting an image nobody sees takes from the cache and queues what it lacks.
    if (width() > 0 && height() > 0)
        renderArea(rect());
}

void CAlbumBaseView::schedulePending()
{
    if (!m_pending.empty() && !m_loadTimer->isActive())
        m_loadTimer->start();
}

QRect CAlbumBaseView::landingRect(const QRect &cell, const CPicData &picture) const
{
    // Only where the picture lands changes: the frame around it is on the screen already.
    const QRect area = pictureRect(cell);
    bool scaled = true;
    const QRect target = pictureTarget(area, picture, &scaled);
    return scaled || picture.bitmap().image().hasAlphaChannel() ? area : target.intersected(area);
}

void CAlbumBaseView::forgetPending()
{
    // What is being decoded still arrives in the cache; the page just no longer waits for it.
    m_pending.clear();
    m_decoding.clear();
}

bool CAlbumBaseView::isQueued(int index) const
{
    auto at = [index](const Pending &p) { return p.index == index; };
    return std::any_of(m_pending.begin(), m_pending.end(), at) ||
           std::any_of(m_decoding.begin(), m_decoding.end(), at);
}

void CAlbumBaseView::loadPending()
{
    loadPictures(false);
}

void CAlbumBaseView::loadPictures(bool wait)
{
    if (m_loading || !m_document)
        return;
    m_loading = true;
    if (wait)
        m_document->finishDecoding();
    // A decoder that went away (the database closed) delivers nothing: ask again.
    for (auto it = m_decoding.begin(); it != m_decoding.end();) {
        if (m_document->isPictureRequested(it->picId)) {
            ++it;
        } else {
            m_pending.push_back(*it);
            it = m_decoding.erase(it);
        }
    }
    QElapsedTimer clock;
    clock.start();
    // Read first, show afterwards: reading may show a message (and run the loop) and may evict
    // what it read before, so each picture's bitmap is held on to (it shares its pixels). The
    // entry leaves the list before each call for the same reason.
    struct Loaded
    {
        int index;
        QString picId;
        CPicData picture;
    };
    std::vector<Loaded> loaded;
    bool full = false;
    while (!m_pending.empty() && (wait || clock.elapsed() < kLoadSliceMs)) {
        const Pending next = m_pending.front();
        m_pending.erase(m_pending.begin());
        CPicItem *item = itemAt(next.index);
        if (!item || item->picId() != next.picId || !cellRect(next.index).isValid())
            continue;
        if (!wait) {
            // Decoded on the document's threads; what arrives is shown by onPictureDecoded().
            const CPictureDecoder::Request asked = m_document->requestPicture(next.picId);
            if (asked == CPictureDecoder::Request::Queued) {
                m_decoding.push_back(next);
                continue;
            }
            if (asked == CPictureDecoder::Request::Full) {
                m_pending.insert(m_pending.begin(), next);
                full = true;
                break;
            }
        }
        CPicData *data = m_document->getCachedPicture(next.picId);
        if (!data || (!data->hasBitmap() && !data->makeBitmap()))
            continue;
        Loaded entry{next.index, next.picId, CPicData()};
        entry.picture.setBitmap(data->bitmap());
        loaded.push_back(std::move(entry));
    }
    m_loading = false;

    QRegion painted;
    for (Loaded &entry : loaded) {
        // The list may have changed while a message was shown.
        const QRect cell = cellRect(entry.index);
        CPicItem *item = itemAt(entry.index);
        if (!cell.isValid() || !item || item->picId() != entry.picId)
            continue;
        setShown(entry.index, entry.picId, entry.picture);
        painted += landingRect(cell, entry.picture);
    }
    if (!painted.isEmpty()) {
        m_dirty += painted;
        update(painted);
    }
    // A full decoder is asked again when pictures arrive.
    if (!m_pending.empty() && !full)
        m_loadTimer->start();
    else if (!picturesPending())
        emit pagePainted();
}

void CAlbumBaseView::onPictureDecoded(const QString &picId)
{
    if (!m_document)
        return;
    auto it = std::find_if(m_decoding.begin(), m_decoding.end(),
                           [&picId](const Pending &p) { return p.picId == picId; });
    if (it != m_decoding.end()) {
        const Pending arrived = *it;
        m_decoding.erase(it);
        CPicItem *item = itemAt(arrived.index);
        const QRect cell = cellRect(arrived.index);
        CPictureCache *cache = m_document->pictureCache();
        if (item && item->picId() == arrived.picId && cell.isValid()) {
            if (!cache || !cache->contains(arrived.picId)) {
                // The cache changed while it was decoded: asked for again.
                m_pending.push_back(arrived);
            } else if (CPicData *data = m_document->getCachedPicture(arrived.picId);
                       data && (data->hasBitmap() || data->makeBitmap())) {
                // In the cache, so the lookup read nothing.
                setShown(arrived.index, arrived.picId, *data);
                const QRect painted = landingRect(cell, *data);
                m_dirty += painted;
                update(painted);
            }
        }
        if (!picturesPending())
            emit pagePainted();
    }
    // Room in the decoder again (for this view's pictures or another's).
    if (!m_pending.empty()) {
        if (m_loading)
            schedulePending();
        else
            loadPending();
    }
}

void CAlbumBaseView::requestPagePictures()
{
    if (!m_document || !m_document->pictureCache() || width() <= 0 || height() <= 0)
        return;
    CPictureCache *cache = m_document->pictureCache();
    for (const auto &[index, cell] : pageCells()) {
        const CPicItem *item = itemAt(index);
        if (item && !cache->contains(item->picId()) && !isQueued(index))
            m_pending.push_back({index, item->picId()});
    }
    // Posted, not timed: it runs before the paint, which comes at a lower priority, so the
    // pictures are decoded while the page is drawn.
    if (!m_pending.empty())
        QMetaObject::invokeMethod(this, &CAlbumBaseView::loadPending, Qt::QueuedConnection);
}

void CAlbumBaseView::drawPendingPictures()
{
    queueMissingPictures();
    while (picturesPending())
        loadPictures(true);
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
// Caption text

void CAlbumBaseView::drawElidedLine(QPainter &painter, const QRect &line, const QString &text,
                                    Qt::Alignment align) const
{
    const QFontMetrics metrics(m_captionFont);
    QString flat = text;
    flat.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    painter.drawText(line, int(align | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(flat, Qt::ElideRight, line.width()));
}

QString CAlbumBaseView::pathEllipsis(const QString &text, int width) const
{
    const QFontMetrics metrics(m_captionFont);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const int slash =
        int(std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\'))));
    if (slash < 0)
        return metrics.elidedText(text, Qt::ElideMiddle, width);
    // Keep the file name whole and as much of the folder's start as fits.
    const QString name = text.mid(slash);
    const QString ellipsis(QChar(0x2026));
    const int room = width - metrics.horizontalAdvance(ellipsis + name);
    if (room <= 0)
        return metrics.elidedText(ellipsis + name, Qt::ElideLeft, width);
    QString head = text.left(slash);
    while (!head.isEmpty() && metrics.horizontalAdvance(head) > room)
        head.chop(1);
    return head + ellipsis + name;
}

void CAlbumBaseView::drawPathLine(QPainter &painter, const QRect &line, const QString &text) const
{
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     pathEllipsis(text, line.width()));
}

void CAlbumBaseView::drawWrapped(QPainter &painter, const QRect &area, const QString &text,
                                 Qt::Alignment align, const QColor &background) const
{
    if (text.isEmpty() || area.height() <= 0 || area.width() <= 0)
        return;
    const QFontMetrics metrics(m_captionFont);
    const int lineHeight = std::max(1, metrics.height());
    const int maxLines = std::max(1, area.height() / lineHeight);
    QString flat = text;
    if (flat.contains(QLatin1Char('\n')) || flat.contains(QLatin1Char('\r'))) {
        flat.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
        flat.replace(QLatin1Char('\n'), QChar::LineSeparator);
        flat.replace(QLatin1Char('\r'), QChar::LineSeparator);
    }

    std::vector<std::pair<int, int>> lines;
    bool more = false;
    // Measuring text is the costly part: a name that fits on its line is measured once, and
    // then drawn where the measure puts it.
    int flatWidth = -1;
    qreal exactWidth = 0;
    if (!flat.contains(QChar::LineSeparator)) {
        exactWidth = QFontMetricsF(m_captionFont).horizontalAdvance(flat);
        flatWidth = qRound(exactWidth);
    }
    if (flatWidth >= 0 && flatWidth <= area.width()) {
        lines.emplace_back(0, int(flat.size())); // most names fit on one line
    } else {
        flatWidth = -1;
        QTextLayout textLayout(flat, m_captionFont);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        textLayout.setTextOption(option);
        textLayout.beginLayout();
        for (int i = 0; i < maxLines; ++i) {
            QTextLine line = textLayout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(area.width());
            lines.emplace_back(line.textStart(), line.textLength());
        }
        more = textLayout.createLine().isValid();
        textLayout.endLayout();
    }

    std::vector<QString> parts;
    QRect covered;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        QString part = flat.mid(lines[i].first, lines[i].second);
        if (i + 1 == lines.size() && more)
            part = flat.mid(lines[i].first);
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        const qsizetype untrimmed = part.size();
        part = part.trimmed();
        if (i + 1 == lines.size() && more)
            part = metrics.elidedText(part, Qt::ElideRight, area.width());
        const QRect lineRect(area.left(), area.top() + int(i) * lineHeight, area.width(),
                             lineHeight);
        if (background.isValid()) {
            const int width = flatWidth >= 0 && part.size() == untrimmed
                                  ? flatWidth
                                  : metrics.horizontalAdvance(part);
            covered |=
                QStyle::alignedRect(Qt::LeftToRight, align | Qt::AlignVCenter,
                                    QSize(std::min(area.width(), width), lineHeight), lineRect);
        }
        parts.push_back(part);
    }
    if (background.isValid() && covered.isValid()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(covered.adjusted(-3, 0, 3, 0)), 3, 3);
        painter.restore();
    }
    if (flatWidth >= 0 && parts.size() == 1 && parts[0].size() == flat.size()) {
        // One line that fits, placed as a centred single line would be, without laying it
        // out again.
        const QFontMetricsF exact(m_captionFont);
        const int horizontal = int(align & Qt::AlignHorizontal_Mask);
        qreal x = area.left();
        if (horizontal & Qt::AlignHCenter)
            x += (area.width() - exactWidth) / 2;
        else if (horizontal & Qt::AlignRight)
            x += area.width() - exactWidth;
        const qreal y = area.top() + (lineHeight - metrics.height()) / 2.0 + exact.ascent();
        painter.drawText(QPointF(x, y), parts[0]);
        return;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const QRect lineRect(area.left(), area.top() + int(i) * lineHeight, area.width(),
                             lineHeight);
        painter.drawText(lineRect, int(align | Qt::AlignVCenter | Qt::TextSingleLine), parts[i]);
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
    schedulePending();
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
        handleCommand(CommandEditCopy);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        handleCommand(CommandEditCut);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        handleCommand(CommandEditPaste);
        return;
    }
    if (event->matches(QKeySequence::Print)) {
        runCommand(CommandPrintAlbum);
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
            handleCommand(CommandEditDelete);
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        runCommand(CommandOpenPicture);
        return;
    case Qt::Key_F1:
        runCommand(CommandHelpTopics);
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
        runCommand(CommandOpenPicture);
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
        runCommand(code == ButtonOpen ? CommandOpenPicture : CommandProperties);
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

void CAlbumBaseView::contextMenuEvent(QContextMenuEvent *event)
{
    noteActivity();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The key names no place in the view: the menu is the selected picture's, at its cell.
        const int index = selectedIndex();
        if (index < 0)
            return;
        makeVisible(index);
        showContextMenu(mapToGlobal(pictureRect(cellRect(index)).center()));
        return;
    }
    const ViewHit hit = hitTest(event->pos());
    if (hit.kind != ViewHit::Picture && hit.kind != ViewHit::CellButton)
        return;
    selectIndex(hit.index);
    showContextMenu(event->globalPos());
}

void CAlbumBaseView::showContextMenu(const QPoint &globalPos)
{
    struct Entry
    {
        int id;
        const char *text;
    };
    static const Entry entries[] = {
        {CommandOpenPicture, "&Open"},
        {CommandRotateLeft, "Rotate &Left"},
        {CommandRotateRight, "Rotate &Right"},
        {CommandEditCut, "Cu&t"},
        {CommandEditCopy, "&Copy"},
        {CommandEditPaste, "&Paste"},
        {CommandEditDelete, "&Delete"},
        {CommandSaveToFile, "&Save to File..."},
        {CommandPrintPicture, "&Print Picture..."},
        {CommandSendMail, "Send &Mail..."},
        {CommandSetWallpaper, "Set as &Wallpaper"},
        {CommandProperties, "P&roperties..."},
    };
    QMenu menu(this);
    CMainFrame *owner = frame();
    QPointer<CAlbumBaseView> self(this);
    for (const Entry &entry : entries) {
        QAction *action = menu.addAction(QString::fromUtf8(entry.text));
        bool enabled = false;
        QAction *command = owner ? owner->command(entry.id) : nullptr;
        if (entry.id == CommandEditPaste)
            enabled = canPaste();
        else if (entry.id == CommandEditCut || entry.id == CommandEditCopy ||
                 entry.id == CommandEditDelete)
            enabled = canCopy();
        else
            enabled = command && command->isEnabled();
        action->setEnabled(enabled);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->runCommand(id);
        });
    }
    if (entries[0].id == CommandOpenPicture)
        menu.setDefaultAction(menu.actions().value(0));
    menu.exec(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CAlbumBaseView::runCommand(int commandId)
{
    CMainFrame *owner = frame();
    if (owner && owner->command(commandId))
        return owner->runCommand(commandId);
    return handleCommand(commandId);
}

bool CAlbumBaseView::handleCommand(int commandId)
{
    switch (commandId) {
    case CommandEditCopy:
        if (!canCopy())
            return false;
        copy();
        return true;
    case CommandEditCut:
        if (!canCopy())
            return false;
        cut();
        return true;
    case CommandEditPaste:
        if (!canPaste())
            return false;
        paste();
        return true;
    case CommandEditDelete:
        if (!canCopy())
            return false;
        deleteSelected();
        return true;
    case CommandViewSmall:
    case CommandViewMedium:
    case CommandViewLarge:
        return switchView(frame(), viewCodeForCommand(commandId)) != nullptr;
    default:
        return false;
    }
}

bool CAlbumBaseView::canPaste() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return false;
    return pictureRecordFrom(data).has_value() || hasImageData(data);
}

QMimeData *CAlbumBaseView::makeMimeData(CPicItem *item) const
{
    return new CPictureMimeData(m_document, m_document->albumId(), item->picId());
}

void CAlbumBaseView::copy()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    QMimeData *data = makeMimeData(item);
    QGuiApplication::clipboard()->setMimeData(data);
    m_document->setClipboardSource(data);
}

void CAlbumBaseView::cut()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    copy();
    // In "Deleted Pictures" the picture stays where it is.
    if (m_document->isDeletedAlbum())
        return;
    m_document->removePicture(item, true, true);
    clampFirstIndex();
    makeVisible(selectedIndex());
}

void CAlbumBaseView::deleteSelected()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    m_document->removePicture(item, true, true);
    clampFirstIndex();
    makeVisible(selectedIndex());
}

void CAlbumBaseView::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !m_document)
        return;
    CPicItem *before = selectedItem();
    if (pictureRecordFrom(data))
        dropPictureRecord(data, Qt::CopyAction, before);
    else if (hasImageData(data))
        dropImage(data, before);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void CAlbumBaseView::setDragRunner(DragRunner runner)
{
    g_dragRunner = std::move(runner);
}

void CAlbumBaseView::setTransitionsEnabled(bool enabled)
{
    g_transitionsEnabled = enabled;
}

bool CAlbumBaseView::transitionsEnabled()
{
    return g_transitionsEnabled;
}

Qt::DropAction CAlbumBaseView::dragPicture(int index)
{
    CPicItem *item = itemAt(index);
    if (!item || !m_document)
        return Qt::IgnoreAction;
    QPointer<CAlbumBaseView> self(this);
    QPointer<CAlbumDoc> document(m_document);
    QMimeData *data = makeMimeData(item);
    // The picture leaves this album only once the target has committed its copy; the drag's
    // result alone does not show that (see picturemove.h).
    const QString albumId = m_document->albumId();
    const QString databasePath = m_document->databasePath();
    const QString picId = item->picId();
    const QString token = PictureMoves::instance().offer(
        data, databasePath, [document, albumId, databasePath, picId] {
            if (!document || document->albumId() != albumId ||
                document->databasePath() != databasePath)
                return;
            if (CPicItem *moved = document->findItem(picId))
                document->removePicture(moved, false, true);
        });
    m_document->setDraggedItem(item);
    Qt::DropAction action = Qt::IgnoreAction;
    if (g_dragRunner) {
        action = g_dragRunner(this, data, Qt::CopyAction | Qt::MoveAction);
    } else {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const QRect cell = cellRect(index);
        if (cell.isValid()) {
            drag->setPixmap(renderArea(cell));
            drag->setHotSpot(m_pressPoint - cell.topLeft());
        }
        action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    if (document)
        document->setDraggedItem(nullptr);
    PictureMoves::instance().dragEnded(token, action);
    if (self) {
        self->clampFirstIndex();
        self->makeVisible(self->selectedIndex());
    }
    return action;
}

Qt::DropAction CAlbumBaseView::dropActionFor(const QMimeData *data, Qt::DropActions possible,
                                             Qt::KeyboardModifiers modifiers) const
{
    if (!data || !m_document || !m_document->isDatabaseOpen())
        return Qt::IgnoreAction;
    bool movable = false;
    if (pictureRecordFrom(data) && !namesPicturesOf(data, m_document->databasePath())) {
        // A picture of another database comes as its bitmap, and only as a copy: the source
        // keeps its own.
        if (!hasImageData(data) || !(possible & Qt::CopyAction))
            return Qt::IgnoreAction;
        return Qt::CopyAction;
    }
    if (pictureRecordFrom(data) || hasImageData(data))
        movable = true;
    else if (localFiles(data).isEmpty())
        return Qt::IgnoreAction;
    const bool copyPossible = possible & Qt::CopyAction;
    const bool movePossible = movable && (possible & Qt::MoveAction);
    if ((modifiers & Qt::ControlModifier) && copyPossible)
        return Qt::CopyAction;
    if (!movePossible)
        return copyPossible ? Qt::CopyAction : Qt::IgnoreAction;
    return Qt::MoveAction;
}

void CAlbumBaseView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CAlbumBaseView::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // Resting over the header turns back, over the bottom margin forward.
    static QElapsedTimer lastTurn;
    const QPoint pos = event->position().toPoint();
    const int pageBottom = bottomEdge(m_layout.drawnArea());
    const bool up = pos.y() < bottomEdge(headerRect()) && m_layout.headerButtonAt(pos) < 0;
    const bool down = pos.y() >= pageBottom - 16;
    if ((up || down) && (!lastTurn.isValid() || lastTurn.elapsed() >= kDragScrollMs)) {
        lastTurn.start();
        if (up)
            previousPage();
        else
            nextPage();
    }
    event->setDropAction(action);
    event->accept();
}

void CAlbumBaseView::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    // A drop that added nothing is refused, so the source never deletes its picture for it.
    if (action == Qt::IgnoreAction ||
        !dropData(event->mimeData(), action, event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

bool CAlbumBaseView::dropData(const QMimeData *data, Qt::DropAction action, const QPoint &point)
{
    if (!data || !m_document || action == Qt::IgnoreAction)
        return false;
    noteActivity();
    const ViewHit hit = hitTest(point);
    CPicItem *before = hit.kind == ViewHit::Picture || hit.kind == ViewHit::CellButton
                           ? itemAt(hit.index)
                           : nullptr;
    if (pictureRecordFrom(data) && namesPicturesOf(data, m_document->databasePath()))
        return dropPictureRecord(data, action, before);
    if (hasImageData(data))
        return dropImage(data, before);
    return dropFiles(data, before);
}

bool CAlbumBaseView::dropPictureRecord(const QMimeData *data, Qt::DropAction action,
                                       CPicItem *before)
{
    const std::optional<PicRecord> record = pictureRecordFrom(data);
    if (!record)
        return false;
    CPicItem *dragged = m_document->draggedItem();
    if (action == Qt::MoveAction && dragged && dragged->picId() == record->picId &&
        record->albumId == m_document->albumId() && m_document->indexOf(dragged) >= 0) {
        // Within this album: one link row gets a new key. Clearing the remembered item tells
        // the source not to delete it.
        if (m_document->movePicture(dragged, before) != S_OK)
            return false;
        m_document->setDraggedItem(nullptr);
        selectItem(dragged);
        makeVisible(m_document->indexOf(dragged));
        return true;
    }
    const std::optional<PictureMoveNote> move =
        action == Qt::MoveAction ? pictureMoveNoteFrom(data) : std::nullopt;
    CPicItem *added = nullptr;
    if (!copyPicture(record->picId, before, &added) || !added)
        return false;
    // The copy is in the database: now the source may delete its picture.
    if (move)
        PictureMoves::copyCommitted(*move);
    selectItem(added);
    makeVisible(m_document->indexOf(added));
    return true;
}

bool CAlbumBaseView::copyPicture(const QString &picId, CPicItem *before, CPicItem **added)
{
    *added = nullptr;
    CVTPicSet *images = m_document->vtPicSet();
    if (!images)
        return false;
    PictureRecord record;
    if (!m_document->getPictureRecord(picId, record))
        return false;
    CPicData image;
    if (!images->read(picId, kStoredPicture, image) || !image.hasData())
        return false;
    QPointer<CAlbumDoc> document(m_document);
    if (m_document->addNewPicture(image, record, false, before, added) != S_OK || !*added)
        return false;
    if (!document || m_document->indexOf(*added) < 0)
        return false;
    // The thumbnail comes along as it is stored.
    CPicData thumbnail;
    if (images->read(picId, kStoredThumbnail, thumbnail) && thumbnail.hasData())
        images->write((*added)->picId(), kStoredThumbnail, StoreOptions(), thumbnail);
    return true;
}

bool CAlbumBaseView::dropFiles(const QMimeData *data, CPicItem *before)
{
    CPicItem *last = nullptr;
    QPointer<CAlbumDoc> document(m_document);
    for (const QString &path : localFiles(data)) {
        FileInfo info;
        if (engine::fileInfo(path, &info) != EngineSuccess)
            continue; // not a picture the engine can read
        CPicData picture;
        if (!picture.referToFile(path))
            continue;
        const PictureRecord record = pictureRecordForFile(path);
        StoreOptions options;
        options.wantedKind = PicKindFile;
        CPicItem *added = nullptr;
        if (m_document->addNewPicture(picture, record, false, before, &added, &options) == S_OK &&
            added)
            last = added;
        if (!document)
            return false;
        if (before && m_document->indexOf(before) < 0)
            before = nullptr;
    }
    if (!last || m_document->indexOf(last) < 0)
        return false;
    selectItem(last);
    makeVisible(m_document->indexOf(last));
    return true;
}

bool CAlbumBaseView::dropImage(const QMimeData *data, CPicItem *before)
{
    CPicData picture;
    bool read = false;
    // Bytes from outside go through the engine's own coders only.
    for (const QString &type : imageByteTypes()) {
        if (!data->hasFormat(type))
            continue;
        const QByteArray bytes = data->data(type);
        CEngineBitmap bitmap;
        LoadOptions options;
        options.source = DataSource::Outside;
        if (!bytes.isEmpty() &&
            engine::loadUntrustedMemory(bytes, &bitmap, options) == EngineSuccess) {
            picture.setBitmap(std::move(bitmap));
            read = true;
            break;
        }
    }
    if (!read && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        CEngineBitmap bitmap;
        if (!image.isNull() && bitmap.setImage(image) == EngineSuccess) {
            picture.setBitmap(std::move(bitmap));
            read = true;
        }
    }
    if (!read || !picture.hasData())
        return false;
    PictureRecord record;
    record.sourceType = kSourceBitmap;
    record.dateCreated = CDatabase::now();
    CPicItem *added = nullptr;
    if (m_document->addNewPicture(picture, record, false, before, &added) != S_OK || !added)
        return false;
    selectItem(added);
    makeVisible(m_document->indexOf(added));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Idle work

void CAlbumBaseView::noteActivity()
{
    m_idleCount = 0;
    m_idleWanted = true;
}

void CAlbumBaseView::onAboutToBlock()
{
    if (!m_idleWanted || !isVisible() || m_idleTimer->isActive())
        return;
    CMainFrame *owner = frame();
    if (owner && owner->view() != this)
        return;
    m_idleTimer->start();
}

void CAlbumBaseView::idleTick()
{
    if (!onIdle(m_idleCount++))
        m_idleWanted = false;
}

bool CAlbumBaseView::onIdle(int idleCount)
{
    if (idleCount < kIdleCountBeforePrefetch)
        return true;
    if (picturesPending() || isTransitionRunning())
        return true;
    return m_document && m_document->prefetch(m_firstIndex, 2 * perPage());
}

} // namespace lumora
