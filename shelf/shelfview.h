#pragma once

// The shelf: a column of book spines, one per album in shelf order, each with its title and two
// small buttons (open, properties) beside it. Selecting, opening, describing, reordering by
// drag and drop, and dropping pictures or picture files onto a book start here; every change
// goes through the document. User-interface thread only.

#include <QAbstractScrollArea>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QPointer>

namespace lumora {

class CAlbumItem;
class CShelfDoc;

class CShelfView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Layout in view coordinates: book W x H, rows 20 + W + 8 wide.
    static constexpr int kBookWidth = 304;
    static constexpr int kRowHeight = 54;
    static constexpr int kRowWidth = 20 + kBookWidth + 8;
    static constexpr int kButtonWidth = 20;
    static constexpr int kButtonHeight = 16;
    static constexpr int kMarkHeight = 26;

    // Title colours: gold for user and device albums, yellow for search results, white when
    // selected.
    static QColor titleColor(qint16 albumType, bool selected);

    explicit CShelfView(CShelfDoc *document, QWidget *parent = nullptr);
    ~CShelfView() override;

    CShelfDoc *document() const { return m_document; }

    struct Hit
    {
        CAlbumItem *item = nullptr;
        int button = -1; // 0 open, 1 properties, -1 the book
    };
    // What lies under a point of the view (viewport coordinates).
    Hit hitTest(const QPoint &point) const;
    // The rectangles of a row and of its buttons in content coordinates.
    static QRect rowRect(int row);
    static QRect buttonRect(int row, int button);
    static QRect titleRect(int row, int lineHeight);

    CAlbumItem *selected() const { return m_selected; }
    void select(CAlbumItem *item);
    // Scrolls the selected book fully into view.
    void ensureSelectedVisible();
    int contentHeight() const;
    const QFont &titleFont() const { return m_titleFont; }

    QSize sizeHint() const override;

signals:
    void selectionChanged(lumora::CAlbumItem *item);
    void openRequested(lumora::CAlbumItem *item);
    void propertiesRequested(lumora::CAlbumItem *item);
    void deleteRequested(lumora::CAlbumItem *item);
    void contextMenuRequested(lumora::CAlbumItem *item, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void loadArt();
    void updateScrollBars();
    void updateRow(const CAlbumItem *item);
    int rowOf(const CAlbumItem *item) const;
    QPoint contentOffset() const;
    void startDrag(CAlbumItem *item);
    Qt::DropAction dropActionFor(QDropEvent *event) const;
    void onReloaded();
    void onItemRemoving(CAlbumItem *item);

    QPointer<CShelfDoc> m_document;
    QPointer<CAlbumItem> m_selected;
    QPixmap m_books[3];
    QPixmap m_mark;
    QPixmap m_buttons;
    qreal m_artRatio = 0;
    QFont m_titleFont;
    int m_pressedButton = -1;
    QPointer<CAlbumItem> m_pressedItem;
    bool m_pressedInside = false;
    QPoint m_dragStart;
    QPointer<CAlbumItem> m_dragCandidate;
    bool m_firstShow = true;
};

} // namespace lumora
