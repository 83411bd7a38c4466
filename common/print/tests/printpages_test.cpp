// The printed pages: the layouts' grids and choices, and PDF pages read back through pdftoppm.
#include "pdfpages.h"
#include "print/printpages.h"

#include <QPageLayout>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Pictures of one solid colour each, of a given shape.
class ColourSource : public PrintSource
{
public:
    ColourSource(int count, QSize shape, QString notes = {})
        : m_count(count), m_shape(shape), m_notes(std::move(notes))
    {}
    int count() const override { return m_count; }
    PrintedPicture picture(int index) override
    {
        PrintedPicture p;
        p.name = QStringLiteral("Picture number %1").arg(index + 1);
        p.dateCreated = QDateTime(QDate(1998, 7, 4), QTime(12, 30));
        p.source = QStringLiteral("/photos/%1.jpg").arg(index + 1);
        p.notes = m_notes;
        return p;
    }
    QImage image(int index, bool, const QSize &) override
    {
        QImage image(m_shape, QImage::Format_RGB32);
        image.fill(testColour(index));
        return image;
    }

private:
    int m_count;
    QSize m_shape;
    QString m_notes;
};

struct Pdf
{
    QTemporaryDir dir;
    QString path = dir.filePath("pages.pdf");
};

// A Letter page with a quarter inch of margin all round: 8 × 10.5 inches to print on.
void letter(QPdfWriter &writer, int dpi)
{
    writer.setResolution(dpi);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
}

// How the printer measured the page.
struct Measured
{
    QRect content;
    PageGrid grid;
    int lineHeight = 0;
};

// Prints the job to a PDF file.
bool printPdf(const QString &path, PrintSource &source, PagePrinter::Job job, int dpi = 300,
              Measured *measured = nullptr)
{
    QPdfWriter writer(path);
    letter(writer, dpi);
    PagePrinter printer(source, job);
    const bool ok = printer.print(&writer);
    if (measured)
        *measured = {printer.contentArea(), printer.grid(), printer.lineHeight()};
    return ok;
}

PagePrinter::Job albumJob(PageLayout layout)
{
    PagePrinter::Job job;
    job.layout = layout;
    job.albumName = QStringLiteral("Summer");
    return job;
}

} // namespace

TEST(PrintLayoutChoice, SinglePicturesArePrintedLargeAndLeaveAlbumChoicesAlone)
{
    struct Case
    {
        PageLayout remembered;
        bool wholeAlbum;
        PageLayout offered;
        PageLayout chosen;
        PageLayout rememberedAfter;
    };
    const Case cases[] = {
        {PageLayout::Small, true, PageLayout::Small, PageLayout::Medium, PageLayout::Medium},
        {PageLayout::Small, false, PageLayout::Large, PageLayout::Large, PageLayout::Small},
        {PageLayout::Medium, false, PageLayout::Large, PageLayout::Large, PageLayout::Medium},
        {PageLayout::Small, false, PageLayout::Large, PageLayout::FullPage, PageLayout::FullPage},
        {PageLayout::FullPage, false, PageLayout::FullPage, PageLayout::Large, PageLayout::Large},
        {PageLayout::Large, false, PageLayout::Large, PageLayout::FullPage, PageLayout::FullPage},
        {PageLayout::FullPage, true, PageLayout::FullPage, PageLayout::Small, PageLayout::Small},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "remembered " << int(c.remembered) << " album "
                                        << c.wholeAlbum << " chosen " << int(c.chosen));
        EXPECT_EQ(offeredLayout(c.remembered, c.wholeAlbum), c.offered);
        EXPECT_EQ(rememberedLayout(c.remembered, c.chosen, c.wholeAlbum), c.rememberedAfter);
    }
    PageLayout parsed = PageLayout::Medium;
    EXPECT_TRUE(pageLayoutFromWord("FULL", &parsed));
    EXPECT_EQ(parsed, PageLayout::FullPage);
    EXPECT_FALSE(pageLayoutFromWord("huge", &parsed));
    EXPECT_EQ(pageLayoutOf(7), PageLayout::Medium);
}

TEST(PrintGrid, LayoutsGiveTheirGrids)
{
    // 8 × 10.5 inches at 300 dpi, less a header line of 0.15 inch.
    const QSize content(8 * 300, 3150 - 45);
    struct Case
    {
        PageLayout layout;
        int columns, rows;
    };
    for (const Case &c : {Case{PageLayout::Small, 4, 4}, Case{PageLayout::Medium, 2, 2},
                          Case{PageLayout::Large, 1, 1}, Case{PageLayout::FullPage, 1, 1}}) {
        const PageGrid grid = pageGrid(c.layout, content, 300, 300);
        EXPECT_EQ(grid.columns, c.columns) << int(c.layout);
        EXPECT_EQ(grid.rows, c.rows) << int(c.layout);
    }
    // Half an inch of width and 12/5 inches of height make one more column and row.
    EXPECT_EQ(pageGrid(PageLayout::Small, QSize(600, 720), 100, 100).columns, 3);
    EXPECT_EQ(pageGrid(PageLayout::Small, QSize(600, 720), 100, 100).rows, 3);
    EXPECT_EQ(pageGrid(PageLayout::Small, QSize(599, 719), 100, 100).columns, 2);
    EXPECT_EQ(pageGrid(PageLayout::Small, QSize(599, 719), 100, 100).rows, 2);
    // A page too small for one cell still has one.
    EXPECT_EQ(pageGrid(PageLayout::Small, QSize(10, 10), 100, 100).perPage(), 1);
    EXPECT_EQ(pageCount(0, PageGrid{2, 2}), 1);
    EXPECT_EQ(pageCount(9, PageGrid{2, 2}), 3);
    EXPECT_EQ(captionLineCount(199, 10), 2);
    EXPECT_EQ(captionLineCount(200, 10), 5);
}

TEST(PrintPages, NinePicturesInMediumMakeThreePagesWithTheLastInTheTopLeftCell)
{
    Pdf pdf;
    ColourSource source(9, QSize(400, 300));
    Measured measured;
    ASSERT_TRUE(printPdf(pdf.path, source, albumJob(PageLayout::Medium), 300, &measured));
    const int dpi = 50;
    const QList<QImage> pages = renderPdfPages(pdf.path, dpi);
    ASSERT_EQ(pages.size(), 3);
    // Content area in the rendered page's pixels (the quarter-inch margin is the page's).
    const double scale = dpi / 300.0;
    const QRect content = measured.content;
    const int margin = dpi / 4;
    const QPoint middle(margin + int((content.left() + content.width() / 2) * scale),
                        margin + int((content.top() + content.height() / 2) * scale));
    for (int page = 0; page < 3; ++page) {
        for (int slot = 0; slot < 4; ++slot) {
            const int index = page * 4 + slot;
            const QRect box = colourBox(pages[page], testColour(index), 30);
            SCOPED_TRACE(testing::Message() << "page " << page + 1 << " slot " << slot);
            if (index >= 9)
                continue;
            ASSERT_FALSE(box.isNull());
            EXPECT_EQ(box.center().x() > middle.x(), slot % 2 == 1);
            EXPECT_EQ(box.center().y() > middle.y(), slot / 2 == 1);
        }
    }
    // The third page holds the ninth picture and nothing of the fourth slot's colours.
    for (int other = 0; other < 8; ++other)
        EXPECT_TRUE(colourBox(pages[2], testColour(other), 30).isNull()) << other;
    // Its header: the album name at the left, the page number at the right.
    const QRect header(0, 0, pages[2].width(), margin + int(content.top() * scale));
    const QRect text = darkBox(pages[2], header);
    ASSERT_FALSE(text.isNull());
    EXPECT_LT(text.left(), pages[2].width() / 4);
    EXPECT_GT(text.right(), pages[2].width() * 3 / 4);
}

TEST(PrintPages, SmallOnLetterPrintsFourByFour)
{
    Pdf pdf;
    ColourSource source(17, QSize(300, 300));
    Measured measured;
    ASSERT_TRUE(printPdf(pdf.path, source, albumJob(PageLayout::Small), 300, &measured));
    EXPECT_EQ(measured.grid.columns, 4);
    EXPECT_EQ(measured.grid.rows, 4);
    EXPECT_EQ(measured.content.width(), 2400);
    EXPECT_EQ(renderPdfPages(pdf.path, 20).size(), 2);
}

TEST(PrintPages, FullPageHasNeitherHeaderNorCaptions)
{
    Pdf pdf;
    ColourSource source(2, QSize(300, 400), QStringLiteral("Notes that would show"));
    ASSERT_TRUE(printPdf(pdf.path, source, albumJob(PageLayout::FullPage)));
    const QList<QImage> pages = renderPdfPages(pdf.path, 50);
    ASSERT_EQ(pages.size(), 2);
    const QRect box = colourBox(pages[0], testColour(0), 30);
    ASSERT_FALSE(box.isNull());
    // A tall picture fills the printable height (10.5 of 11 inches), centred across.
    EXPECT_NEAR(box.height(), 525, 3);
    EXPECT_NEAR(box.center().x(), pages[0].width() / 2, 2);
    EXPECT_TRUE(darkBox(pages[0], pages[0].rect()).isNull());
}

TEST(PrintPages, CaptionsTakeFiveLinesInTallCellsAndTwoInLowOnes)
{
    // Tall pictures reach the bottom of their rect: what is left below them is the caption.
    const QString notes = QStringLiteral("Notes of the picture");
    struct Case
    {
        PageLayout layout;
        int lines;
    };
    for (const Case c : {Case{PageLayout::Large, 5}, Case{PageLayout::Small, 2}}) {
        SCOPED_TRACE(int(c.layout));
        Pdf pdf;
        ColourSource source(1, QSize(20, 400), notes);
        Measured measured;
        ASSERT_TRUE(printPdf(pdf.path, source, albumJob(c.layout), 600, &measured));
        const int dpi = 100;
        const QList<QImage> pages = renderPdfPages(pdf.path, dpi);
        ASSERT_EQ(pages.size(), 1);
        const double scale = dpi / 600.0;
        const QRect cell = pageCell(measured.content, measured.grid, 0);
        const int innerBottom = dpi / 4 + int((cell.bottom() + 1 - 60) * scale);
        const QRect box = colourBox(pages[0], testColour(0), 30);
        ASSERT_FALSE(box.isNull());
        const double L = measured.lineHeight * scale;
        EXPECT_NEAR((innerBottom - box.bottom() - 1) / L, c.lines, 0.3);
        // Text below the picture: the name starts right under it; notes only with five lines.
        const QRect below(0, box.bottom() + 1, pages[0].width(), innerBottom - box.bottom());
        const QRect text = darkBox(pages[0], below);
        ASSERT_FALSE(text.isNull());
        EXPECT_LT(text.top() - box.bottom(), L);
        const QRect notesArea(0, innerBottom - int(3 * L) + 1, pages[0].width(), int(L));
        EXPECT_EQ(darkBox(pages[0], notesArea).isNull(), c.lines == 2);
    }
}

TEST(PictureSheetPrint, NameAboveAndInsetForCaptionLayoutsWholePageForFullPage)
{
    constexpr int kDpi = 100;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(testColour(0));
    struct Case
    {
        PageLayout layout;
        bool caption;
    };
    for (const Case c : {Case{PageLayout::Small, true}, Case{PageLayout::Large, true},
                         Case{PageLayout::FullPage, false}}) {
        SCOPED_TRACE(int(c.layout));
        Pdf pdf;
        QPdfWriter writer(pdf.path);
        letter(writer, kDpi);
        PictureSheet sheet(picture, QStringLiteral("Harbour at dusk"), c.layout);
        ASSERT_TRUE(sheet.print(&writer));
        const QRect area = sheet.pictureArea();
        const int L = sheet.lineHeight();
        // 8 × 10.5 inches: the picture's width is the limit, so it spans the area's width.
        const QRect page(0, 0, 800, 1050);
        EXPECT_EQ(area, c.caption ? page.adjusted(10, L + 10, -10, -10) : page);
        const QRect expected = sheet.pictureRect();
        EXPECT_EQ(expected.width(), area.width());
        EXPECT_NEAR(expected.height(), area.width() * 3 / 4, 1);
        EXPECT_NEAR(expected.center().y(), area.center().y(), 1);

        const QList<QImage> pages = renderPdfPages(pdf.path, kDpi);
        ASSERT_EQ(pages.size(), 1);
        // The page image includes the quarter-inch margins.
        const QRect drawn = colourBox(pages[0], testColour(0)).translated(-25, -25);
        EXPECT_NEAR(drawn.left(), expected.left(), 2);
        EXPECT_NEAR(drawn.top(), expected.top(), 2);
        EXPECT_NEAR(drawn.width(), expected.width(), 2);
        EXPECT_NEAR(drawn.height(), expected.height(), 2);
        const QRect text = darkBox(pages[0], QRect(0, 0, pages[0].width(), 25 + L + 2));
        EXPECT_EQ(!text.isNull(), c.caption);
        if (c.caption) {
            EXPECT_LT(text.left(), 25 + 10); // at the left of the page area
        }
    }
}
