// The views' geometry to the pixel, with a line height of 16.
#include "album/albumviewart.h"
#include "album/viewgeometry.h"

#include <QString>

#include <gtest/gtest.h>

#include <ostream>

namespace lumora {

void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

constexpr int L = 16;

// The exclusive bottom edge.
int bottomOf(const QRect &r)
{
    return r.top() + r.height();
}

ViewGeometry medium(int type)
{
    return ViewGeometry(ButtonMediumView, type, QSize(800, 600), L);
}

ViewGeometry large(int type)
{
    return ViewGeometry(ButtonLargeView, type, QSize(800, 600), L);
}

TEST(ViewGeometry, FixedPageOfMediumAndLarge)
{
    for (int code : {int(ButtonMediumView), int(ButtonLargeView)}) {
        const ViewGeometry g(code, 0, QSize(1000, 900), L);
        EXPECT_EQ(g.headerRect(), QRect(0, 0, 640, 40));
        EXPECT_EQ(g.pageRect(), QRect(0, 40, 640, 424));
        EXPECT_EQ(g.drawnArea(), QRect(0, 0, 640, 472));
    }
    EXPECT_EQ(medium(0).cellSize(), QSize(320, 200));
    EXPECT_EQ(medium(0).perPage(), 4);
    EXPECT_EQ(large(0).cellSize(), QSize(640, 424));
    EXPECT_EQ(large(0).perPage(), 1);
    EXPECT_EQ(large(1).cellRect(0), QRect(0, 40, 640, 424));
}

TEST(ViewGeometry, MediumCellOrderFollowsTheAlbumType)
{
    // Photo-corner pages fill column by column: the second picture sits below the first.
    const ViewGeometry corners = medium(LookPhotoCorners);
    EXPECT_EQ(corners.cellRect(0), QRect(0, 40, 320, 200));
    EXPECT_EQ(corners.cellRect(1), QRect(0, 240, 320, 200));
    EXPECT_EQ(corners.cellRect(2), QRect(320, 40, 320, 200));
    EXPECT_EQ(corners.cellRect(3), QRect(320, 240, 320, 200));
    for (int type : {int(LookFilmStrip), int(LookPinBoard)}) {
        const ViewGeometry g = medium(type);
        EXPECT_EQ(g.cellRect(1), QRect(320, 40, 320, 200)) << type;
        EXPECT_EQ(g.cellRect(2), QRect(0, 240, 320, 200)) << type;
    }
    EXPECT_EQ(corners.slotAt(QPoint(10, 250)), 1);
    EXPECT_EQ(medium(LookFilmStrip).slotAt(QPoint(330, 50)), 1);
    EXPECT_EQ(corners.slotAt(QPoint(10, 450)), -1);
}

TEST(ViewGeometry, PictureRectsAreSevenByFiveCentredWithTheirTopKept)
{
    struct Case
    {
        ViewGeometry geometry;
        int slot;
        QRect picture;
    };
    const Case cases[] = {
        // 304 x 134 after the margins: 187 x 134.
        {medium(LookPhotoCorners), 0, QRect(66, 48, 187, 134)},
        {medium(LookPhotoCorners), 1, QRect(66, 248, 187, 134)},
        {medium(LookPinBoard), 1, QRect(386, 48, 187, 134)},
        // Film: the bands above and below take 16 each, the sides keep 8.
        {medium(LookFilmStrip), 0, QRect(77, 56, 165, 118)},
        {medium(LookFilmStrip), 3, QRect(397, 256, 165, 118)},
        {large(LookPhotoCorners), 0, QRect(92, 56, 456, 326)},
        {large(LookFilmStrip), 0, QRect(92, 56, 456, 326)},
        {ViewGeometry(ButtonSmallView, 0, QSize(1920, 1080), L), 17, QRect(152, 172, 105, 79)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.geometry.pictureRect(c.geometry.cellRect(c.slot)), c.picture)
            << "view " << c.geometry.viewCode() << " type " << c.geometry.albumType() << " slot "
            << c.slot;
    }
    EXPECT_EQ(medium(0).targetSize(), QSize(187, 134));
    EXPECT_EQ(medium(0).cacheFlags(), 15);
    EXPECT_EQ(large(2).targetSize(), QSize(456, 326));
    EXPECT_EQ(large(2).cacheFlags(), 10);
}

TEST(ViewGeometry, CaptionsAndCellButtons)
{
    const QRect cell(0, 40, 320, 200);
    EXPECT_EQ(medium(0).captionRect(cell), QRect(32, 190, 204, 50));
    EXPECT_EQ(medium(1).captionRect(cell), QRect(32, 190, 204, 50));
    // Pin boards keep the caption inside the card's outline.
    EXPECT_EQ(medium(2).captionRect(cell), QRect(32, 189, 204, 49));
    EXPECT_EQ(medium(0).cellButtonRect(cell, ButtonOpen), QRect(268, 190, 20, 16));
    EXPECT_EQ(medium(0).cellButtonRect(cell, ButtonProperties), QRect(268, 206, 20, 16));
    EXPECT_EQ(medium(0).cellButtonAt(cell, QPoint(270, 210)), ButtonProperties);
    EXPECT_EQ(medium(0).cellButtonAt(cell, QPoint(250, 210)), ButtonNone);

    const QRect page(0, 40, 640, 424);
    EXPECT_EQ(large(0).captionRect(page), QRect(32, 398, 524, 66));
    EXPECT_EQ(large(0).cellButtonRect(page, ButtonOpen), QRect(588, 398, 20, 16));

    // Small: the two lines end at the cell's bottom; a pin board's card is 2 px smaller on
    // every side and its outline takes its last pixel row, so there they end a pixel above it.
    struct SmallCase
    {
        int type;
        QRect caption;
    };
    for (const SmallCase c : {SmallCase{LookPhotoCorners, QRect(150, 258, 109, 32)},
                              SmallCase{LookFilmStrip, QRect(150, 258, 109, 32)},
                              SmallCase{LookPinBoard, QRect(150, 254, 109, 32)}}) {
        const ViewGeometry small(ButtonSmallView, c.type, QSize(1920, 1080), L);
        const QRect cell = small.cellRect(17);
        EXPECT_EQ(small.captionRect(cell), c.caption) << c.type;
        EXPECT_GE(small.captionRect(cell).top(), bottomOf(small.pictureRect(cell))) << c.type;
        EXPECT_FALSE(small.cellButtonRect(cell, ButtonOpen).isValid());
    }
    const ViewGeometry pinBoard(ButtonSmallView, LookPinBoard, QSize(1920, 1080), L);
    const QRect card = pinBoard.cardRect(pinBoard.cellRect(17));
    EXPECT_EQ(bottomOf(pinBoard.captionRect(pinBoard.cellRect(17))), card.bottom() - 1);
}

TEST(ViewGeometry, SmallViewFillsTheWindowAndKeepsOneColumnWhenNarrow)
{
    const ViewGeometry full(ButtonSmallView, 1, QSize(1920, 1080), L);
    EXPECT_EQ(full.headerRect(), QRect(0, 0, 1920, 40));
    EXPECT_EQ(full.pageRect(), QRect(32, 40, 1856, 1024));
    EXPECT_EQ(full.columns(), 16);
    EXPECT_EQ(full.rows(), 8);
    EXPECT_EQ(full.cellRect(17), QRect(147, 165, 115, 125));
    EXPECT_EQ(full.targetSize(), QSize(105, 79));
    EXPECT_EQ(full.cacheFlags(), 31);

    for (const QSize size : {QSize(100, 300), QSize(178, 180), QSize(20, 20), QSize(0, 0)}) {
        const ViewGeometry narrow(ButtonSmallView, 0, size, L);
        EXPECT_EQ(narrow.columns(), 1) << size.width();
        EXPECT_EQ(narrow.rows(), 1) << size.height();
        EXPECT_EQ(narrow.cellRect(0).topLeft(), QPoint(32, 40));
    }
    EXPECT_EQ(ViewGeometry(ButtonSmallView, 0, QSize(179 + 115, 181), L).columns(), 2);
}

TEST(ViewGeometry, HeaderButtonsOfEachSet)
{
    struct Case
    {
        int type;
        int width;
        int code;
        QRect rect;
    };
    const Case cases[] = {
        {0, 640, ButtonFirstPage, QRect(23, 12, 32, 28)},
        {0, 640, ButtonPreviousPage, QRect(23, 12, 32, 28)},
        {0, 640, ButtonNextPage, QRect(583, 12, 32, 28)},
        {0, 640, ButtonLastPage, QRect(583, 12, 32, 28)},
        {0, 640, ButtonSmallView, QRect(431, 12, 32, 28)},
        {0, 640, ButtonMediumView, QRect(467, 12, 32, 28)},
        {0, 640, ButtonLargeView, QRect(503, 12, 32, 28)},
        {1, 640, ButtonFirstPage, QRect(4, 4, 32, 32)},
        {1, 640, ButtonPreviousPage, QRect(40, 4, 32, 32)},
        {2, 640, ButtonNextPage, QRect(564, 4, 32, 32)},
        {2, 640, ButtonLastPage, QRect(600, 4, 32, 32)},
        {1, 640, ButtonSmallView, QRect(456, 4, 32, 32)},
        {2, 640, ButtonLargeView, QRect(528, 4, 32, 32)},
        // The Small view's header runs across the whole window.
        {0, 1000, ButtonNextPage, QRect(943, 12, 32, 28)},
        {1, 1000, ButtonLargeView, QRect(888, 4, 32, 32)},
    };
    for (const Case &c : cases) {
        const int view = c.width == 640 ? ButtonMediumView : ButtonSmallView;
        const ViewGeometry g(view, c.type, QSize(c.width, 600), L);
        EXPECT_EQ(g.headerButtonRect(c.code), c.rect) << "type " << c.type << " code " << c.code;
    }
}

TEST(ViewGeometry, SharedCornerButtonsSplitAlongTheDiagonal)
{
    const ViewGeometry g = medium(LookPhotoCorners);
    struct Case
    {
        QPoint point;
        int code;
    };
    const Case cases[] = {
        {QPoint(24, 13), ButtonFirstPage},
        {QPoint(53, 38), ButtonPreviousPage},
        // The diagonal: x + y < 32 within the rect is the upper-left triangle.
        {QPoint(23 + 16, 12 + 15), ButtonFirstPage},
        {QPoint(23 + 16, 12 + 16), ButtonPreviousPage},
        {QPoint(23 + 31, 12), ButtonFirstPage},
        {QPoint(23 + 31, 12 + 1), ButtonPreviousPage},
        {QPoint(23, 12 + 27), ButtonFirstPage},
        {QPoint(584, 13), ButtonNextPage},
        {QPoint(613, 38), ButtonLastPage},
        {QPoint(583 + 10, 12 + 21), ButtonNextPage},
        {QPoint(583 + 10, 12 + 22), ButtonLastPage},
        {QPoint(470, 20), ButtonMediumView},
        {QPoint(300, 20), ButtonNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(g.headerButtonAt(c.point), c.code) << c.point.x() << "," << c.point.y();
    // Round buttons are never split.
    EXPECT_EQ(medium(LookFilmStrip).headerButtonAt(QPoint(60, 30)), ButtonPreviousPage);
    EXPECT_EQ(medium(LookFilmStrip).headerButtonAt(QPoint(5, 5)), ButtonFirstPage);
}

TEST(ViewGeometry, StatusText)
{
    const QString none = QStringLiteral("No pictures in album");
    const QString one = QStringLiteral("Picture %1 of %3");
    const QString range = QStringLiteral("Pictures %1 to %2 of %3");
    EXPECT_EQ(headerStatusText(0, 0, 4, none, one, range), none);
    EXPECT_EQ(headerStatusText(5, 4, 4, none, one, range), QStringLiteral("Picture 5 of 5"));
    EXPECT_EQ(headerStatusText(9, 4, 4, none, one, range), QStringLiteral("Pictures 5 to 8 of 9"));
    EXPECT_EQ(headerStatusText(1, 0, 1, none, one, range), QStringLiteral("Picture 1 of 1"));
    EXPECT_EQ(headerStatusText(300, 128, 128, none, one, range),
              QStringLiteral("Pictures 129 to 256 of 300"));
}

// The layout's constants are the artwork's sizes.
TEST(ViewGeometry, ArtworkHasTheSizesTheLayoutAssumes)
{
    for (qreal ratio : {1.0, 2.0}) {
        const AlbumViewArt &art = AlbumViewArt::forRatio(ratio);
        auto logical = [](const QPixmap &p) { return p.deviceIndependentSize().toSize(); };
        EXPECT_EQ(logical(art.page), QSize(ViewGeometry::kPageWidth, ViewGeometry::kPageHeight));
        EXPECT_EQ(logical(art.filmTop).height(), ViewGeometry::kFilmTopHeight);
        EXPECT_EQ(logical(art.filmBottom).height(), ViewGeometry::kFilmBottomHeight);
        EXPECT_EQ(logical(art.smallFilmTop).height(), ViewGeometry::kSmallFilmHeight);
        EXPECT_EQ(logical(art.smallFilmBottom).height(), ViewGeometry::kSmallFilmHeight);
        EXPECT_EQ(logical(art.cornerButtons[13]), QSize(32, 28));
        EXPECT_EQ(logical(art.roundButtons[13]), QSize(32, 32));
        EXPECT_EQ(logical(art.cellButtons[3]),
                  QSize(ViewGeometry::kCellButtonWidth, ViewGeometry::kCellButtonHeight));
        EXPECT_EQ(logical(art.corners[3]), QSize(20, 20));
        EXPECT_EQ(logical(art.smallCorners[3]), QSize(10, 10));
        EXPECT_EQ(logical(art.pins[1]), QSize(14, 14));
        EXPECT_EQ(art.page.devicePixelRatio(), ratio);
        EXPECT_FALSE(art.cork.isNull());
    }
}

} // namespace
} // namespace lumora
