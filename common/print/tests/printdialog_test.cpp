// The print dialog's "Page Layout" page: the choices, the single-picture rule and its look.
#include "print/printdialog.h"
#include "testsupport.h"

#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

QTabWidget *tabsOf(QWidget *page)
{
    for (QWidget *w = page; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            return tabs;
    }
    return nullptr;
}

} // namespace

TEST(PrintDialog, ChoosingALayoutShowsItsPicture)
{
    QPrinter printer;
    CMNPrintDlg dialog(&printer);
    EXPECT_EQ(dialog.pageLayout(), PageLayout::Medium);
    EXPECT_TRUE(dialog.layoutButton(PageLayout::Medium)->isChecked());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTabWidget *tabs = tabsOf(dialog.layoutPage());
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentWidget(dialog.layoutPage());
    for (int i = 0; i < kPageLayoutCount; ++i) {
        QRadioButton *button = dialog.layoutButton(PageLayout(i));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QStringLiteral("layout%1").arg(10048 + i));
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(dialog.pageLayout(), PageLayout(i));
        const QImage shown = dialog.layoutPicture()->pixmap().toImage();
        const QImage expected = QImage(CMNPrintDlg::layoutPictureResource(PageLayout(i)));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_GE(dialog.layoutPicture()->width(), CMNPrintDlg::kPictureMinWidth);
    EXPECT_GE(dialog.layoutPicture()->height(), CMNPrintDlg::kPictureMinHeight);
    QTest::mouseClick(dialog.layoutButton(PageLayout::Small), Qt::LeftButton);
    // The options pages show once the dialog is opened out.
    for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
        if (button->text().contains(QStringLiteral("Options")) && button->isVisible())
            button->click();
    }
    QTest::qWait(50);
    dialog.adjustSize();
    QTest::qWait(50);
    EXPECT_TRUE(dialog.layoutPage()->isVisible());
    test::saveScreenshot(&dialog, QStringLiteral("print_dialog_layout_page"));
    dialog.reject();
}

TEST(PrintDialog, OnePictureCannotBePrintedSmallOrMedium)
{
    QPrinter printer;
    CMNPrintDlg dialog(&printer);
    dialog.setPageLayout(PageLayout::Small);
    dialog.setAlbumFlag(false);
    EXPECT_EQ(dialog.pageLayout(), PageLayout::Large);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.layoutButton(PageLayout::Small)->isEnabled());
    EXPECT_FALSE(dialog.layoutButton(PageLayout::Medium)->isEnabled());
    EXPECT_TRUE(dialog.layoutButton(PageLayout::Large)->isChecked());
    QTest::mouseClick(dialog.layoutButton(PageLayout::FullPage), Qt::LeftButton);
    EXPECT_EQ(dialog.pageLayout(), PageLayout::FullPage);
    dialog.reject();
    // Back to albums: every choice again.
    dialog.setAlbumFlag(true);
    EXPECT_TRUE(dialog.layoutButton(PageLayout::Small)->isEnabled());
}
