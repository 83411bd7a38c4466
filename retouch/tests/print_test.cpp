// The editor's printing: the picture alone on one page through the shared print dialog, the
// layout remembered in the view for the next print, and the preview drawing the same page.
#include "pdfpages.h"
#include "print/printdialog.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picprint.h"
#include "retouch/picview.h"
#include "retouchtest.h"

#include <QAction>
#include <QPrinter>
#include <QPrintPreviewDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;
using retouch::Command;

namespace {

class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useRetouchStrings();
        // A landscape picture of one colour, so that the page shows where it went.
        QImage image(600, 400, QImage::Format_RGB32);
        image.fill(testColour(1));
        m_path = m_dir.filePath(QStringLiteral("Harbour.png"));
        ASSERT_TRUE(image.save(m_path));
        m_frame = CPicFrame::create();
        ASSERT_TRUE(m_frame->document()->openFile(m_path));
        m_pdf = m_dir.filePath(QStringLiteral("page.pdf"));
        QPrinter *printer = m_frame->printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(m_pdf);
        printer->setPageSize(QPageSize(QPageSize::Letter));
        printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    }
    void TearDown() override
    {
        PicPrinting::setDialogRunner({});
        PicPrinting::setPreviewRunner({});
    }

    QTemporaryDir m_dir;
    QString m_path;
    QString m_pdf;
    std::unique_ptr<CPicFrame> m_frame;
    MessageCapture m_messages;
};

TEST_F(PrintTest, OnePageInTheChosenLayoutWhichTheNextPrintOffers)
{
    std::vector<PageLayout> offered;
    PageLayout choose = PageLayout::FullPage;
    PicPrinting::setDialogRunner([&](CMNPrintDlg &dialog) {
        offered.push_back(dialog.pageLayout());
        EXPECT_EQ(dialog.maxPage(), 1);
        dialog.setPageLayout(choose);
        return true;
    });
    ASSERT_TRUE(m_frame->runCommand(Command::Print));
    const QList<QImage> pages = renderPdfPages(m_pdf, 100);
    ASSERT_EQ(pages.size(), 1);
    // Full Page: the picture spans the printable width (8 inches), centred, and no name.
    const QRect drawn = colourBox(pages[0], testColour(1));
    EXPECT_NEAR(drawn.width(), 800, 3);
    EXPECT_NEAR(drawn.center().y(), 25 + 1050 / 2, 3);
    EXPECT_TRUE(darkBox(pages[0], QRect(0, 0, pages[0].width(), 60)).isNull());
    EXPECT_EQ(m_frame->view()->printLayout(), PageLayout::FullPage);

    // The next print opens with Full Page; Large puts the name above the picture.
    choose = PageLayout::Large;
    ASSERT_TRUE(m_frame->runCommand(Command::Print));
    const QList<QImage> again = renderPdfPages(m_pdf, 100);
    ASSERT_EQ(again.size(), 1);
    EXPECT_FALSE(darkBox(again[0], QRect(0, 0, again[0].width(), 45)).isNull());
    EXPECT_GT(colourBox(again[0], testColour(1)).top(), 25 + 10);
    EXPECT_EQ(offered, (std::vector<PageLayout>{PageLayout::Medium, PageLayout::FullPage}));
    EXPECT_EQ(m_frame->view()->printLayout(), PageLayout::Large);
}

TEST_F(PrintTest, CancelPrintsNothingAndKeepsTheLayout)
{
    PicPrinting::setDialogRunner([](CMNPrintDlg &dialog) {
        dialog.setPageLayout(PageLayout::Small);
        return false;
    });
    EXPECT_FALSE(PicPrinting::print(m_frame.get()));
    EXPECT_FALSE(QFile::exists(m_pdf));
    EXPECT_EQ(m_frame->view()->printLayout(), PageLayout::Medium);
}

TEST_F(PrintTest, CommandsNeedAPictureAndThePreviewDrawsOnePage)
{
    auto empty = CPicFrame::create();
    empty->updateCommands();
    EXPECT_FALSE(empty->command(Command::Print)->isEnabled());
    EXPECT_FALSE(empty->command(Command::PrintPreview)->isEnabled());
    EXPECT_TRUE(empty->command(Command::PrintSetup)->isEnabled());
    EXPECT_TRUE(m_frame->contextMenu()->actions().contains(m_frame->command(Command::Print)));

    int pages = 0;
    PicPrinting::setPreviewRunner([&](QPrintPreviewDialog &preview) {
        // The preview draws into a picture printer of its own; count the pages it asks for.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                         [&](QPrinter *) { ++pages; });
        preview.show();
        preview.close();
    });
    EXPECT_TRUE(m_frame->runCommand(Command::PrintPreview));
    EXPECT_GE(pages, 1);
}

TEST_F(PrintTest, AFailingPrinterIsReported)
{
    m_frame->printer()->setOutputFileName(m_dir.filePath(QStringLiteral("no such folder/p.pdf")));
    PicPrinting::setDialogRunner([](CMNPrintDlg &) { return true; });
    EXPECT_FALSE(PicPrinting::print(m_frame.get()));
    const auto boxes = m_messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("could not be printed")));
}

} // namespace
