// The example dialogs driven as the user drives them: walking the parameter by clicking
// variants, the grid emptying past the range, the tabs a 1-bit picture offers, adjustments
// accumulating across tabs into one undo step, the remembered tab and the pulsing highlight.

#include "retouchtest.h"

#include "effects_fixtures.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "retouch/exampledialog.h"
#include "retouch/exampleops.h"
#include "retouch/picdoc.h"

#include <QFile>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class ExampleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useRetouchStrings();
        for (auto kind : {CExampleDialog::Adjust, CExampleDialog::Effects})
            Settings::setValue(CExampleDialog::settingsSection(kind),
                               QStringLiteral("DefaultTabIndex"), 0);
    }
    MessageCapture m_messages;
};

std::vector<std::optional<int>> grid(const CExampleDialog &dialog)
{
    std::vector<std::optional<int>> out;
    for (int i = 0; i < 9; ++i)
        out.push_back(dialog.isVariantEnabled(i) ? dialog.variantParameter(i) : std::nullopt);
    return out;
}

std::vector<std::optional<int>> values(std::initializer_list<int> list)
{
    std::vector<std::optional<int>> out;
    for (int v : list)
        out.push_back(v == 999 ? std::nullopt : std::optional<int>(v));
    return out;
}

TEST_F(ExampleTest, ClickingAVariantMakesItTheCentreAndTheGridEmptiesPastTheRange)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    CExampleDialog dialog(doc.image(), CExampleDialog::Adjust);
    ASSERT_EQ(str(dialog.tab().nameId), QStringLiteral("Brightness"));
    EXPECT_EQ(grid(dialog), values({-32, -24, -16, -8, 0, 8, 16, 24, 32}));
    EXPECT_EQ(dialog.selectedIndex(), 4);

    // Below-right of the centre: +32 becomes the centre.
    QTest::mouseClick(dialog.button(8), Qt::LeftButton);
    EXPECT_EQ(dialog.selectedIndex(), 4);
    EXPECT_EQ(dialog.variantParameter(4), 32);
    EXPECT_EQ(grid(dialog), values({0, 8, 16, 24, 32, 40, 48, 56, 64}));
    // The centre variant shows what the result shows: the detail of the result.
    CPicData detail;
    detail.cropFrom(dialog.result(), dialog.detailRect());
    EXPECT_EQ(detail.bitmap().image(), dialog.variant(4).bitmap().image());

    // Walking on: past +100 the variants are empty and their buttons disabled.
    dialog.chooseVariant(8); // centre +64
    dialog.chooseVariant(8); // centre +96
    EXPECT_EQ(dialog.variantParameter(4), 96);
    EXPECT_EQ(grid(dialog), values({64, 72, 80, 88, 96, 999, 999, 999, 999}));
    for (int i = 5; i < 9; ++i) {
        EXPECT_FALSE(dialog.button(i)->isEnabled());
        EXPECT_TRUE(dialog.variant(i).isEmpty());
    }
    // A disabled variant cannot be chosen.
    dialog.chooseVariant(7);
    EXPECT_EQ(dialog.variantParameter(4), 96);
}

TEST_F(ExampleTest, APictureOfOneBitOffersOnlyWhatItCanShow)
{
    CPicData mono = makePicture(200, 150);
    ASSERT_TRUE(mono.toMono());
    ASSERT_EQ(mono.bitsPerPixel(), 1);
    CExampleDialog adjust(mono, CExampleDialog::Adjust);
    ASSERT_EQ(adjust.tabCount(), 2);
    EXPECT_EQ(adjust.tabBar()->tabText(0), QStringLiteral("Brightness"));
    EXPECT_EQ(adjust.tabBar()->tabText(1), QStringLiteral("Contrast"));
    CExampleDialog effects(mono, CExampleDialog::Effects);
    QStringList names;
    for (int i = 0; i < effects.tabCount(); ++i)
        names << effects.tabBar()->tabText(i);
    EXPECT_EQ(names, QStringList({QStringLiteral("Mosaic"), QStringLiteral("Impressionist"),
                                  QStringLiteral("Watercolor"), QStringLiteral("Emboss")}));
    EXPECT_EQ(effects.tabBar()->tabToolTip(0),
              QStringLiteral("'Pixelate' the image to produce a mosaic effect"));

    CPicData colour = makePicture(200, 150);
    CExampleDialog all(colour, CExampleDialog::Adjust);
    EXPECT_EQ(all.tabCount(), 7);
}

TEST_F(ExampleTest, AdjustmentsOnTwoTabsAreOneUndoStep)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    CPicData original;
    original.copyFrom(doc.image());
    CExampleDialog dialog(doc.image(), CExampleDialog::Adjust);
    dialog.chooseVariant(6); // Brightness +16
    EXPECT_EQ(dialog.variantParameter(4), 16);
    dialog.setCurrentTab(1); // Contrast starts from the result so far
    ASSERT_EQ(str(dialog.tab().nameId), QStringLiteral("Contrast"));
    EXPECT_EQ(dialog.variantParameter(4), 0);
    dialog.chooseVariant(6); // Contrast +20
    EXPECT_EQ(dialog.variantParameter(4), 20);
    dialog.accept();

    // What the dialog hands back is both changes, made one after the other.
    CPicData expected;
    expected.copyFrom(original);
    ASSERT_TRUE(example::apply(expected, example::OpBrightness, 16));
    ASSERT_TRUE(example::apply(expected, example::OpContrast, 20));
    EXPECT_EQ(dialog.result().bitmap().image(), expected.bitmap().image());

    ASSERT_TRUE(doc.applyResult(dialog.takeResult(), CPicDoc::OpAdjust));
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Adjust\tCtrl+Z"));
    EXPECT_TRUE(doc.isModified());
    doc.undo();
    EXPECT_EQ(doc.image().bitmap().image(), original.bitmap().image());
    EXPECT_FALSE(doc.isModified());
    // OK remembered the tab.
    EXPECT_EQ(Settings::value(QStringLiteral("AdjustByExample"), QStringLiteral("DefaultTabIndex"))
                  .toInt(),
              1);
}

TEST_F(ExampleTest, TheRememberedTabOpensUnlessItDoesNotExist)
{
    CPicData picture = makePicture(300, 200);
    Settings::setValue(QStringLiteral("SpecialFXByExample"), QStringLiteral("DefaultTabIndex"), 4);
    {
        CExampleDialog dialog(picture, CExampleDialog::Effects);
        EXPECT_EQ(dialog.currentTab(), 4);
        ASSERT_EQ(str(dialog.tab().nameId), QStringLiteral("Posterize"));
        // Posterize starts with four empty buttons, the unchanged centre, then 64, 16, 12, 8.
        EXPECT_EQ(grid(dialog), values({999, 999, 999, 999, 0, 64, 16, 12, 8}));
    }
    Settings::setValue(QStringLiteral("SpecialFXByExample"), QStringLiteral("DefaultTabIndex"), 9);
    CExampleDialog dialog(picture, CExampleDialog::Effects);
    EXPECT_EQ(dialog.currentTab(), 0);
    // Mosaic: tiles 1 (unchanged) at the centre, 2 to 5 after it; none before.
    EXPECT_EQ(grid(dialog), values({999, 999, 999, 999, 1, 2, 3, 4, 5}));
}

TEST_F(ExampleTest, TheSelectedVariantPulsesEveryFiftyMilliseconds)
{
    CPicData picture = makePicture(300, 200);
    CExampleDialog dialog(picture, CExampleDialog::Adjust);
    EXPECT_TRUE(dialog.highlightTimer().isActive());
    EXPECT_EQ(dialog.highlightTimer().interval(), 50);
    EXPECT_EQ(dialog.highlightPhase(), 0);
    const int expectedPhase[] = {16, 32, 48, 64, 80, 96, 112, 128, 144, 160};
    for (int phase : expectedPhase) {
        dialog.advanceHighlight();
        EXPECT_EQ(dialog.highlightPhase(), phase);
    }
    for (int i = 0; i < 6; ++i)
        dialog.advanceHighlight();
    EXPECT_EQ(dialog.highlightPhase(), 0); // 256 wraps to 0
    // Dimming down to 127 at phase 128, then brightening again.
    EXPECT_EQ(CExampleDialog::highlightBlue(0), 255);
    EXPECT_EQ(CExampleDialog::highlightBlue(128), 127);
    EXPECT_EQ(CExampleDialog::highlightBlue(144), 144);
    EXPECT_TRUE(dialog.button(4)->isSelected());
    EXPECT_FALSE(dialog.button(3)->isSelected());
}

TEST_F(ExampleTest, ClickingTheOriginalMovesTheDetail)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    CExampleDialog dialog(doc.image(), CExampleDialog::Adjust);
    const QRect first = dialog.detailRect();
    EXPECT_LE(std::abs(first.center().x() - 1280), 1);
    EXPECT_LE(std::abs(first.center().y() - 800), 1);
    // The top-left corner of the preview: the detail sticks out and is shifted back inside.
    const QRect area = dialog.originalPreview()->pictureArea();
    dialog.clickOriginal(area.topLeft());
    EXPECT_EQ(dialog.detailRect().topLeft(), QPoint(0, 0));
    EXPECT_EQ(dialog.detailRect().size(), first.size());
    CPicData expected;
    expected.cropFrom(doc.image(), dialog.detailRect());
    EXPECT_EQ(dialog.variant(4).bitmap().image(), expected.bitmap().image());
}

} // namespace

namespace {

// The operations behind the tabs that go through tables, against the independent fixtures.
TEST(ExampleOperations, TableOperationsMatchTheIndependentFixtures)
{
    // One pixel for every value 0..255 in each channel.
    auto ramp = [] {
        QImage image(256, 1, QImage::Format_RGB888);
        for (int i = 0; i < 256; ++i) {
            uchar *p = image.scanLine(0) + 3 * i;
            p[0] = p[1] = p[2] = uchar(i);
        }
        EngineBitmap b;
        EXPECT_EQ(b.setImage(image, 24), EngineSuccess);
        CPicData picture;
        picture.setBitmap(std::move(b));
        return picture;
    };
    struct Case
    {
        const char *name;
        int operation;
        int value;
        const int *expected;
    };
    const Case cases[] = {
        {"posterize 2", example::OpPosterize, 2, fixtures::kPosterize2},
        {"posterize 5", example::OpPosterize, 5, fixtures::kPosterize5},
        {"posterize 16", example::OpPosterize, 16, fixtures::kPosterize16},
        {"contrast +20", example::OpContrast, 20, fixtures::kContrastPlus20},
        {"contrast -30", example::OpContrast, -30, fixtures::kContrastMinus30},
        {"exposure +45", example::OpExposure, 45, fixtures::kExposurePlus45},
        {"exposure -27", example::OpExposure, -27, fixtures::kExposureMinus27},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData picture = ramp();
        ASSERT_TRUE(example::apply(picture, c.operation, c.value));
        ASSERT_EQ(picture.bitsPerPixel(), 24);
        const uchar *p = picture.bitmap().constScanLine(0);
        int wrong = 0;
        for (int i = 0; i < 256; ++i) {
            for (int k = 0; k < 3; ++k) {
                if (p[3 * i + k] != c.expected[i] && ++wrong <= 5)
                    ADD_FAILURE() << "value " << i << ": " << int(p[3 * i + k]) << " instead of "
                                  << c.expected[i];
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    // Posterize of a 16-bit picture goes through 24 bits and comes back at 16.
    CPicData deep = ramp();
    ASSERT_TRUE(deep.reduceTo(16, false, false));
    ASSERT_TRUE(example::apply(deep, example::OpPosterize, 4));
    EXPECT_EQ(deep.bitsPerPixel(), 16);
    // A compressed picture is refused.
    CPicData compressed;
    QFile file(photographPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(compressed.setFileBytes(file.readAll()));
    EXPECT_FALSE(example::apply(compressed, example::OpBrightness, 10));
}

} // namespace
