#pragma once

// The geometry of the three album views, to the pixel: header strip, header buttons, page,
// cells, picture rectangles, captions and cell buttons. Pure arithmetic on the view's kind, the
// album type, the client size and the caption font's line height, so it can be checked without
// a window.
//
// Rectangles are QRects whose right() and bottom() are the last pixel inside; the formulas below
// work with exclusive right and bottom edges (left + width, top + height), as the layout rules
// are written.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumora {

// The button codes: header buttons 0-6 (the size buttons double as the views' own codes), cell
// buttons 7 and 8.
enum ViewButton : int
{
    ButtonNone = -1,
    ButtonFirstPage = 0,
    ButtonPreviousPage = 1,
    ButtonNextPage = 2,
    ButtonLastPage = 3,
    ButtonSmallView = 4,
    ButtonMediumView = 5,
    ButtonLargeView = 6,
    ButtonOpen = 7,
    ButtonProperties = 8,
};

// How an album's pages look follows its type: albums the user made have photo corners on paper,
// albums of device pictures are film strips, search results and "Deleted Pictures" are pin
// boards (the album type numbers 0, 1, 2).
enum AlbumLook : int
{
    LookPhotoCorners = 0,
    LookFilmStrip = 1,
    LookPinBoard = 2,
};

// The display-mode flags each view asks of the picture cache.
inline constexpr int kSmallCacheFlags = 31;
inline constexpr int kMediumCacheFlags = 15;
inline constexpr int kLargeCacheFlags = 10;

class ViewGeometry
{
public:
    // The fixed page of the Medium and Large views.
    static constexpr int kPageWidth = 640;
    static constexpr int kPageHeight = 472;
    static constexpr int kHeaderHeight = 40;
    // Heights of the film bands above and below the frames (Medium and Large, Small).
    static constexpr int kFilmTopHeight = 16;
    static constexpr int kFilmBottomHeight = 16;
    static constexpr int kSmallFilmHeight = 7;
    static constexpr int kSmallCellWidth = 115;
    static constexpr int kSmallCellHeight = 125;
    static constexpr int kMediumCellWidth = 320;
    static constexpr int kMediumCellHeight = 200;
    static constexpr int kCellButtonWidth = 20;
    static constexpr int kCellButtonHeight = 16;
    // Header buttons: 32 x 28 on photo-corner pages, 32 x 32 on the others.
    static constexpr int kHeaderButtonWidth = 32;
    static constexpr int kCornerButtonHeight = 28;
    static constexpr int kRoundButtonHeight = 32;

    ViewGeometry() = default;
    // viewCode: ButtonSmallView, ButtonMediumView or ButtonLargeView.
    ViewGeometry(int viewCode, int albumType, const QSize &clientSize, int lineHeight);

    int viewCode() const { return m_viewCode; }
    int albumType() const { return m_albumType; }
    int lineHeight() const { return m_lineHeight; }
    QSize clientSize() const { return m_client; }
    bool isSmall() const { return m_viewCode == ButtonSmallView; }
    bool isLarge() const { return m_viewCode == ButtonLargeView; }

    // What the view paints with its page: the whole client area (Small) or the fixed page
    // (Medium, Large); the rest of the window is plain white.
    QRect drawnArea() const;
    QRect headerRect() const;
    QRect pageRect() const;
    QSize cellSize() const;
    int columns() const;
    int rows() const;
    int perPage() const { return columns() * rows(); }
    // Medium pages of photo-corner albums fill column by column, the others row by row.
    bool columnMajor() const;
    // The cell of the slot-th picture of a page (0 .. perPage() - 1).
    QRect cellRect(int slot) const;
    // The page slot at a point, or -1 outside every cell.
    int slotAt(const QPoint &point) const;

    QRect pictureRect(const QRect &cell) const;
    // The mat drawn round a picture rect on photo-corner pages.
    QRect matRect(const QRect &picture) const;
    // The white card of a cell on pin-board pages.
    QRect cardRect(const QRect &cell) const;
    // The caption's height below the picture (Medium 3L + 2, Large 4L + 2, Small 2L + 7).
    int captionHeight() const;
    QRect captionRect(const QRect &cell) const;
    // Cell buttons (Medium, Large): Open at the caption top, Properties below it. Invalid for
    // the Small view and for other codes.
    QRect cellButtonRect(const QRect &cell, int code) const;
    int cellButtonAt(const QRect &cell, const QPoint &point) const;

    QSize headerButtonSize() const;
    QRect headerButtonRect(int code) const;
    // Photo-corner pages share one rectangle between 0 and 1 and between 2 and 3, split along
    // its diagonal: the upper-left triangle is the first code of the pair.
    bool sharesButtonRect(int code) const;
    int headerButtonAt(const QPoint &point) const;
    // The band the status text is centred in (text height + 4 high, from the header's left
    // edge + 2 to its right edge).
    QRect statusTextBand(int textHeight) const;

    // What the picture cache is told: the view's flags and the size of the first picture rect.
    int cacheFlags() const;
    QSize targetSize() const;

private:
    int m_viewCode = ButtonMediumView;
    int m_albumType = LookPhotoCorners;
    QSize m_client;
    int m_lineHeight = 14;
};

// A rectangle from exclusive edges.
inline QRect rectFromEdges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The status text for n pictures, the first index f and p pictures a page, with the texts
// 106 / 107 / 108 given ("%1", "%2", "%3" stand for f + 1, min(f + p, n) and n).
QString headerStatusText(int count, int firstIndex, int perPage, const QString &none,
                         const QString &one, const QString &range);

} // namespace lumora
