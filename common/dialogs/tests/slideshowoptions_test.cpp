// "Slide Show Options" (10004) as a person uses it, on the offscreen platform.
#include "testsupport.h"

#include "dialogs/slideshowoptionsdialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <climits>

using namespace lumora;
using namespace lumora::test;

namespace {

void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Clicks a radio button or check box on its indicator, where a person clicks it.
void clickOn(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

TEST(SlideShowOptions, TheDelayShowsAsWholeSecondsRoundedHalfUp)
{
    struct Case
    {
        int delay;
        const char *shown;
    };
    const Case cases[] = {
        {5000, "5"}, {5499, "5"},       {5500, "6"},          {0, "0"}, {499, "0"}, {500, "1"},
        {999, "1"},  {1000000, "1000"}, {INT_MAX, "2147484"},
    };
    for (const Case &c : cases) {
        SlideShowSettings settings{c.delay, false, true};
        SlideShowOptionsDialog dialog(nullptr, &settings);
        EXPECT_EQ(dialog.secondsEdit()->text(), QLatin1String(c.shown)) << c.delay;
    }
}

TEST(SlideShowOptions, ManualModeDisablesTheSecondsAndTheRepeatAtOnce)
{
    for (const bool autoShow : {true, false}) {
        SlideShowSettings settings{5000, true, autoShow};
        SlideShowOptionsDialog dialog(nullptr, &settings);
        dialog.show();
        EXPECT_EQ(dialog.automaticButton()->isChecked(), autoShow);
        EXPECT_EQ(dialog.manualButton()->isChecked(), !autoShow);
        EXPECT_EQ(dialog.secondsEdit()->isEnabled(), autoShow);
        EXPECT_EQ(dialog.repeatBox()->isEnabled(), autoShow);
        EXPECT_TRUE(dialog.repeatBox()->isChecked());
        clickOn(autoShow ? dialog.manualButton() : dialog.automaticButton());
        EXPECT_EQ(dialog.secondsEdit()->isEnabled(), !autoShow);
        EXPECT_EQ(dialog.repeatBox()->isEnabled(), !autoShow);
    }
}

TEST(SlideShowOptions, OkWritesTheChoicesBackAndCancelLeavesThem)
{
    SlideShowSettings settings{5000, false, true};
    {
        SlideShowOptionsDialog dialog(nullptr, &settings);
        dialog.show();
        typeInto(dialog.secondsEdit(), QStringLiteral("7"));
        clickOn(dialog.manualButton());
        dialog.reject();
    }
    EXPECT_EQ(settings, (SlideShowSettings{5000, false, true})) << "Cancel changed the settings";

    SlideShowOptionsDialog dialog(nullptr, &settings);
    dialog.show();
    typeInto(dialog.secondsEdit(), QStringLiteral(" 7 "));
    clickOn(dialog.repeatBox());
    clickOn(dialog.manualButton());
    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(settings, (SlideShowSettings{7000, true, false}));
}

TEST(SlideShowOptions, SecondsOutsideTheRangeAreRefusedAndTheDialogStaysOpen)
{
    MessageCapture messages;
    for (const char *typed : {"1001", "-1", "abc", "", "99999999999"}) {
        SCOPED_TRACE(typed);
        SlideShowSettings settings{5000, false, true};
        SlideShowOptionsDialog dialog(nullptr, &settings);
        dialog.show();
        typeInto(dialog.secondsEdit(), QLatin1String(typed));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_TRUE(dialog.isVisible()) << "the dialog closed";
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings, (SlideShowSettings{5000, false, true}));
        const auto boxes = messages.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].text.startsWith(QLatin1String("Please enter an integer")))
            << qPrintable(boxes[0].text);
        EXPECT_EQ(boxes[0].severity, Severity::Warning);
    }
    // The ends of the range are taken.
    for (const int seconds : {0, 1000}) {
        SlideShowSettings settings{5000, false, true};
        SlideShowOptionsDialog dialog(nullptr, &settings);
        dialog.show();
        typeInto(dialog.secondsEdit(), QString::number(seconds));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(settings.delay, seconds * 1000);
    }
    EXPECT_TRUE(messages.take().empty());
}

TEST(SlideShowOptions, Screenshot)
{
    SlideShowSettings settings{5000, true, true};
    SlideShowOptionsDialog dialog(nullptr, &settings);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    saveScreenshot(&dialog, QStringLiteral("slide-options-dialog"));
    clickOn(dialog.manualButton());
    saveScreenshot(&dialog, QStringLiteral("slide-options-dialog-manual"));
}

} // namespace
