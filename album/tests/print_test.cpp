// Printing the album: the print commands of a real window on a real album, printed to PDF files
// that pdftoppm turns back into pictures; the remembered layouts; the preview; PrintAlbum.
#include "album/albumprint.h"
#include "album/portfolio.h"
#include "pdfpages.h"
#include "print/printdialog.h"
#include "view_fixture.h"

#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QRadioButton>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

class PrintTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_albumId = buildAlbum(m_dbPath, QStringLiteral("Holidays"), 0, 9);
        m_doc = openDocument(m_albumId);
        m_frame = openWindow(m_doc, ButtonMediumView);
        AlbumPrinting::install(m_frame);
        m_view = viewOf(m_frame);
    }
    void TearDown() override
    {
        AlbumPrinting::setDialogRunner({});
        AlbumPrinting::setPreviewRunner({});
        ViewFixture::TearDown();
    }

    // The dialog prints to a PDF file, with the layout chosen; what it was offered is noted.
    void printsTo(const QString &pdf, std::optional<PageLayout> choose = std::nullopt,
                  bool accept = true)
    {
        AlbumPrinting::setDialogRunner([=, this](CMNPrintDlg &dialog) {
            ++m_dialogs;
            m_offered = dialog.pageLayout();
            m_album = dialog.albumFlag();
            m_smallEnabled = dialog.layoutButton(PageLayout::Small)->isEnabled();
            if (choose)
                dialog.layoutButton(*choose)->click();
            dialog.printer()->setOutputFormat(QPrinter::PdfFormat);
            dialog.printer()->setOutputFileName(pdf);
            dialog.printer()->setPageSize(QPageSize(QPageSize::Letter));
            dialog.printer()->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
            dialog.printer()->setResolution(300);
            return accept;
        });
    }

    QString m_albumId;
    CAlbumDoc *m_doc = nullptr;
    CMainFrame *m_frame = nullptr;
    CAlbumBaseView *m_view = nullptr;
    int m_dialogs = 0;
    PageLayout m_offered = PageLayout::Medium;
    bool m_album = true;
    bool m_smallEnabled = true;
};

// The bounding box of what is printed below the header line (anything not white).
QRect printedBox(const QImage &page, int headerBottom)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = headerBottom; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            if (qGray(page.pixel(x, y)) < 235) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

TEST_F(PrintTest, PrintAlbumInMediumPrintsThreePagesWithOnePictureOnTheLast)
{
    const QString pdf = m_dir.filePath("album.pdf");
    printsTo(pdf);
    ASSERT_TRUE(m_frame->runCommand(Command::PrintAlbum));
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_offered, PageLayout::Medium);
    EXPECT_TRUE(m_album);
    const QList<QImage> pages = renderPdfPages(pdf, 40);
    ASSERT_EQ(pages.size(), 3);
    // Below the header: the four cells of page 1 reach into every quarter; page 3 only into
    // the top-left one.
    const int header = 40 / 4 + 12;
    const QRect full = printedBox(pages[0], header);
    const QRect last = printedBox(pages[2], header);
    ASSERT_FALSE(last.isNull());
    const QPoint middle(pages[0].width() / 2, (pages[0].height() + header) / 2);
    EXPECT_GT(full.right(), middle.x());
    EXPECT_GT(full.bottom(), middle.y());
    EXPECT_LT(last.right(), middle.x());
    EXPECT_LT(last.bottom(), middle.y());
    EXPECT_TRUE(m_messages->take().empty());
}

TEST_F(PrintTest, PrintPictureOffersLargeAndKeepsTheAlbumsLayout)
{
    struct Case
    {
        PageLayout remembered;
        std::optional<PageLayout> chosen; // none: the offered one
        bool accept;
        PageLayout offered;
        PageLayout rememberedAfter;
    };
    const Case cases[] = {
        {PageLayout::Small, std::nullopt, true, PageLayout::Large, PageLayout::Small},
        {PageLayout::Small, PageLayout::FullPage, true, PageLayout::Large, PageLayout::FullPage},
        {PageLayout::FullPage, std::nullopt, true, PageLayout::FullPage, PageLayout::FullPage},
        {PageLayout::Medium, PageLayout::FullPage, false, PageLayout::Large, PageLayout::Medium},
    };
    m_view->selectIndex(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.remembered));
        const QString pdf = m_dir.filePath(QStringLiteral("picture%1.pdf").arg(int(c.remembered)));
        QFile::remove(pdf);
        AlbumPrinting::setRememberedLayout(m_view, c.remembered);
        printsTo(pdf, c.chosen, c.accept);
        m_frame->runCommand(Command::PrintPicture);
        EXPECT_EQ(m_offered, c.offered);
        EXPECT_FALSE(m_album);
        EXPECT_FALSE(m_smallEnabled);
        EXPECT_EQ(AlbumPrinting::rememberedLayout(m_view), c.rememberedAfter);
        EXPECT_EQ(renderPdfPages(pdf, 20).size(), c.accept ? 1 : 0);
    }
    // The album is offered what its last print chose.
    AlbumPrinting::setRememberedLayout(m_view, PageLayout::Small);
    printsTo(m_dir.filePath("again.pdf"), PageLayout::Large);
    m_frame->runCommand(Command::PrintAlbum);
    EXPECT_EQ(m_offered, PageLayout::Small);
    EXPECT_EQ(AlbumPrinting::rememberedLayout(m_view), PageLayout::Large);
    EXPECT_EQ(renderPdfPages(m_dir.filePath("again.pdf"), 20).size(), 9);
}

TEST_F(PrintTest, PrintAlbumFromAutomationRunsThePrintCommand)
{
    CPortfolio portfolio(m_doc, nullptr);
    const QString pdf = m_dir.filePath("automation.pdf");
    printsTo(pdf);
    EXPECT_EQ(portfolio.PrintAlbum(), S_OK);
    EXPECT_EQ(m_dialogs, 0); // the answer comes first
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_dialogs == 1; }, 5000));
    EXPECT_EQ(renderPdfPages(pdf, 20).size(), 3);

    // No album: nothing to print.
    CAlbumDoc empty;
    CPortfolio none(&empty, nullptr);
    EXPECT_EQ(none.PrintAlbum(), E_UNEXPECTED);
}

TEST_F(PrintTest, APrinterThatFailsIsReportedAndWritesNothing)
{
    const QString pdf = m_dir.filePath("no such folder/album.pdf");
    printsTo(pdf);
    EXPECT_TRUE(m_frame->runCommand(Command::PrintAlbum));
    const auto boxes = m_messages->take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("The pages could not be printed"))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(pdf));
    // The layout chosen still counts for the next print.
    EXPECT_EQ(AlbumPrinting::rememberedLayout(m_view), PageLayout::Medium);
}

TEST_F(PrintTest, PreviewShowsTheAlbumsPages)
{
    AlbumPrinting::setRememberedLayout(m_view, PageLayout::Medium);
    bool shown = false;
    AlbumPrinting::setPreviewRunner([&](QPrintPreviewDialog &preview) {
        preview.resize(900, 700);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        QTest::qWait(200);
        saveScreenshot(&preview, QStringLiteral("album_print_preview"));
        shown = true;
        preview.close();
    });
    ASSERT_TRUE(m_frame->runCommand(Command::PrintPreview));
    EXPECT_TRUE(shown);
}
