#pragma once

// CAlbumBaseView: what the three album views share. A view shows the open album's pictures in
// pages: a header strip with seven buttons and a status text, a page of picture cells, and each
// cell's caption. It handles selection, keys and mouse, drag and drop, the clipboard and the
// context menu, and animates page changes. The views differ only in geometry and in how they
// draw backgrounds and captions (CThumbView, CAlbumView, CSingleView).
//
// Painting goes straight to the window. Backgrounds, header and captions are drawn at once,
// together with every picture the cache already holds; the view tells the picture source once
// which pictures the page still wants, and paints each as it arrives, so a page never waits for
// all of its pictures. The view keeps the pictures of its page once shown (they share their
// pixels with the cache), so any part of the page can be painted again without reading. Only a
// page transition paints into off-screen pages: the page it leaves and the page it brings.

#include "album/commands.h"
#include "album/viewgeometry.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QMimeData;
class QPainter;
class QTimer;
class QVariantAnimation;

namespace lumora {

struct AlbumViewArt;
class CAlbumDoc;
class CMainFrame;
class CPicData;
class CPicItem;

// What lies under a point of the view.
struct ViewHit
{
    enum Kind
    {
        Nothing,
        HeaderButton,
        CellButton,
        Picture,
    };
    Kind kind = Nothing;
    int code = ButtonNone; // the button's code
    int index = -1;        // list index of the cell's picture (cell buttons, pictures)
};

class CAlbumBaseView : public QWidget
{
    Q_OBJECT
public:
    // The view class for a size button code (4 Small, 5 Medium, 6 Large).
    static CAlbumBaseView *create(int viewCode, CAlbumDoc *document, QWidget *parent = nullptr);
    // Puts a view of the class in the frame unless its active view is of that class already:
    // the selected picture stays selected and its page is shown. The old view is destroyed once
    // the event that asked for the switch is done. Returns the frame's view.
    static CAlbumBaseView *switchView(CMainFrame *frame, int viewCode);
    // The View menu's three commands and the Edit commands, added to the frame and routed to
    // its active view.
    static void installCommands(CMainFrame *frame);

    ~CAlbumBaseView() override;

    CAlbumDoc *document() const { return m_document; }
    CMainFrame *frame() const;

    // Creates the shared drawing resources on first use, computes the layout, hands the cache
    // its display mode, selects the first picture and shows the first page.
    void initialize();

    // ---- Layout ----
    const ViewGeometry &layout() const { return m_layout; }
    int lineHeight() const { return m_lineHeight; }
    const QFont &captionFont() const { return m_captionFont; }
    int perPage() const;

    // ---- Paging and selection ----
    int firstIndex() const { return m_firstIndex; }
    // The selected picture; none while it is not in the document's list.
    CPicItem *selectedItem() const { return selectedIndex() >= 0 ? m_selected : nullptr; }
    int selectedIndex() const;
    int count() const;
    void setFirstIndex(int index);
    void makeVisible(int index);
    void selectItem(CPicItem *item);
    void selectIndex(int index);
    // The buttons of the header; each tells whether it did something.
    bool firstPage();
    bool previousPage();
    bool nextPage();
    bool lastPage();
    bool canFirstPage() const;
    bool canPreviousPage() const;
    bool canNextPage() const;
    bool canLastPage() const;
    // The page transition waiting for the next paint: 0 none, 1 backward, 2 forward.
    int pendingTransition() const { return m_transition; }
    bool isTransitionRunning() const;
    QString statusText() const;

    // ---- Progressive painting ----
    // Pictures of the page not drawn yet that the picture source is bringing.
    bool picturesPending() const;
    int pendingPictureCount() const;
    // Brings every picture of the page not shown yet now (waiting for those being decoded); the
    // next paint shows them (benchmarks and tests).
    void drawPendingPictures();

    // ---- Commands on the selected picture ----
    bool canCopy() const { return selectedItem() != nullptr; }
    bool canPaste() const;
    void copy();
    void cut();
    void paste();
    void deleteSelected();
    // Routes a command to the frame when it has one, else handles the views' own.
    bool runCommand(Command command);
    // The views' own commands: Cut, Copy, Paste, Delete and the three view sizes.
    bool handleCommand(Command command);

    // The print layout chosen for the last print from this view, offered for the next one.
    const QVariantMap &printLayout() const { return m_printLayout; }
    void setPrintLayout(const QVariantMap &layout) { m_printLayout = layout; }

    // ---- Drag and drop ----
    // What the drop of this data at the point would do, with the keys held: none, copy or move.
    Qt::DropAction dropActionFor(const QMimeData *data, Qt::DropActions possible,
                                 Qt::KeyboardModifiers modifiers) const;
    // Adds what the data holds at the point (before the picture there, else at the end); true
    // when something was added or moved. A drop that cannot be read adds nothing and leaves the
    // selection alone.
    bool dropData(const QMimeData *data, Qt::DropAction action, const QPoint &point);
    // Runs a drag of the data; returns the action the target took. The default runs QDrag.
    using DragRunner =
        std::function<Qt::DropAction(CAlbumBaseView *source, QMimeData *data, Qt::DropActions)>;
    static void setDragRunner(DragRunner runner);
    // Drags the picture at a list index out of the view (what a press and move on it starts).
    // After a move the picture is deleted here once the target has committed its copy, which
    // may be after this returns (picturemove.h).
    Qt::DropAction dragPicture(int index);

    // ---- Animation and idle work ----
    // Page transitions are animated unless turned off (benchmarks).
    static void setTransitionsEnabled(bool enabled);
    static bool transitionsEnabled();
    int idleCount() const { return m_idleCount; }

    // Room for the album page of the Medium and Large views.
    QSize sizeHint() const override
    {
        return QSize(ViewGeometry::kPageWidth, ViewGeometry::kPageHeight);
    }
    // The Medium and Large pages are drawn at one size, their page buttons at both ends of the
    // header: the window keeps room for the whole page rather than hide part of it. The Small
    // view fills whatever room it gets.
    QSize minimumSizeHint() const override
    {
        return viewCode() == ButtonSmallView ? QSize() : sizeHint();
    }

    // ---- Overridable operations ----
    virtual int viewCode() const = 0;
    virtual QSize cellSize() const { return m_layout.cellSize(); }
    virtual QRect pageRect() const { return m_layout.pageRect(); }
    // Caption font, line height and the geometry that follows from them.
    virtual void layoutCaptions();
    virtual QRect headerRect() const { return m_layout.headerRect(); }
    virtual QRect buttonRect(int code) const { return m_layout.headerButtonRect(code); }
    virtual QSize grid() const { return QSize(m_layout.columns(), m_layout.rows()); }
    // The cell of a list index on the current page (invalid when it is not on the page).
    virtual QRect cellRect(int index) const;
    virtual QRect pictureRect(const QRect &cell) const { return m_layout.pictureRect(cell); }
    virtual ViewHit hitTest(const QPoint &point) const;
    virtual void performButton(int code, CPicItem *item);
    virtual QString toolTipFor(int code) const;
    virtual int cacheFlags() const { return m_layout.cacheFlags(); }
    virtual const QPixmap *pageBackgroundPicture() const;
    // One idle call; true when more idle time is wanted.
    virtual bool onIdle(int idleCount);

signals:
    // The view finished drawing every picture of its page.
    void pagePainted();

protected:
    explicit CAlbumBaseView(CAlbumDoc *document, QWidget *parent = nullptr);

    // Drawing, each clipped to the painter's clip. Captions are drawn with the caption font
    // already set on the painter.
    virtual void drawPageBackground(QPainter &painter, const QRect &clip) = 0;
    virtual void drawCellPicture(QPainter &painter, int index, const QRect &cell,
                                 CPicData *picture);
    virtual void drawCellCaption(QPainter &painter, int index, const QRect &cell,
                                 bool selected) = 0;
    void drawHeader(QPainter &painter);
    void drawCellButtons(QPainter &painter, int index, const QRect &cell);
    // The cells of the page that hold pictures: (list index, cell rect).
    std::vector<std::pair<int, QRect>> pageCells() const;
    // The fixed page's backgrounds of Medium and Large.
    void drawFixedPageBackground(QPainter &painter, const QRect &clip);
    const AlbumViewArt &art() const;
    // Parts of the caption.
    void drawElidedLine(QPainter &painter, const QRect &line, const QString &text,
                        Qt::Alignment align = Qt::AlignLeft) const;
    void drawPathLine(QPainter &painter, const QRect &line, const QString &text) const;
    // Word-wrapped text in whole lines; the last line ends with an ellipsis when more is left.
    // A valid background is filled behind the lines' text only.
    void drawWrapped(QPainter &painter, const QRect &area, const QString &text,
                     Qt::Alignment align = Qt::AlignLeft,
                     const QColor &background = QColor()) const;
    QString pathEllipsis(const QString &text, int width) const;

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // A picture of the page as shown in its slot.
    struct Shown
    {
        QString picId;
        std::shared_ptr<CPicData> picture; // shares its pixels with the cache's
    };

    // The document's changes.
    void onAlbumReloaded();
    void onPictureAdded(CPicItem *item);
    void onPictureRemoving(CPicItem *item);
    void onPictureChanged(CPicItem *item);
    void onSelectionRequested(CPicItem *item);
    void reloaded();
    void applyDisplayMode();
    void rebuildLayout();
    void invalidatePage();
    void invalidateFrom(int index);
    void invalidateIndex(int index);
    void invalidateCaption(int index);
    void invalidateHeader();
    void invalidateButton(int code, int index);
    void keepSelectionOnPage();
    void clampFirstIndex();
    const QPixmap &pageBackground();
    // Paints the part of the page in `region` (window coordinates) with the painter, on the
    // window or on an off-screen page. Pictures not shown yet are taken from the cache when it
    // holds them, else asked for.
    void paintRegion(QPainter &painter, const QRegion &region);
    // The part of the page as an image of the window's density.
    QPixmap renderArea(const QRect &area);
    // Brings the transition's off-screen page up to date.
    void renderTransitionPage();
    void drawPicture(QPainter &painter, const QRect &pictureRect, CPicData *picture);
    // Where a picture lands in its picture rectangle, and whether it is drawn there at its own
    // size (not scaled).
    QRect pictureTarget(const QRect &area, const CPicData &picture, bool *scaled = nullptr) const;
    // The picture shown for a list index of the page, if it is still the item's.
    CPicData *shownPicture(int index, const CPicItem *item) const;
    void setShown(int index, const QString &picId, const CPicData &picture);
    void dropShown(int fromIndex, int toIndex);
    void clearShown();
    // A picture the page asked for can be looked up: shown in its cell.
    void onPictureArrived(const QString &picId);
    // What an arriving picture repaints of its cell.
    QRect landingRect(const QRect &cell, const CPicData &picture) const;
    // Tells the picture source which pictures of the page it should bring (those not shown that
    // the cache lacks), replacing what the view asked for before.
    void requestPagePictures();
    void startTransition();
    void paintTransition(QPainter &painter, qreal progress);
    void showContextMenu(const QPoint &globalPos);
    void noteActivity();
    void idleTick();
    // Something the idle work waits for is on its way: no idle call until it has arrived.
    bool idleWaits() const;
    void onAboutToBlock();
    bool dropPictureRecord(const QMimeData *data, Qt::DropAction action, CPicItem *before);
    bool dropFiles(const QMimeData *data, CPicItem *before);
    bool dropImage(const QMimeData *data, CPicItem *before);
    QMimeData *makeMimeData(CPicItem *item) const;
    CPicItem *itemAt(int index) const;

    QPointer<CAlbumDoc> m_document; // a view that waits for its deletion may outlive it
    ViewGeometry m_layout;
    QFont m_captionFont;
    int m_lineHeight = 14;
    bool m_initialized = false;

    int m_firstIndex = 0;
    CPicItem *m_selected = nullptr;

    int m_pressedCode = ButtonNone;
    CPicItem *m_pressedItem = nullptr;
    bool m_pressedDrawn = false;
    int m_dragIndex = -1;
    QPoint m_pressPoint;

    int m_transition = 0;
    QPixmap m_page;       // the page a running transition brings, as painted so far
    QPixmap m_oldPage;    // the page the transition leaves
    QPixmap m_background; // the page's background without header, captions and pictures
    int m_backgroundCells = -1;
    QRegion m_dirty;            // parts of m_page to draw again
    std::vector<Shown> m_shown; // by slot of the page
    QVariantAnimation *m_animation = nullptr;
    int m_runningTransition = 0;
    qreal m_progress = 0.0;

    QVariantMap m_printLayout;

    QTimer *m_idleTimer = nullptr;
    int m_idleCount = 0;
    bool m_idleWanted = false;
};

} // namespace lumora
