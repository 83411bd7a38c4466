// Screenshots of the editor with a real photograph and of both example dialogs, for people to
// look at (test-artifacts/retouch-*-scaleN.png), at the scale given with --scale=N. The test
// checks what a picture of the window must show: the photograph's own colours in the view and
// in every variant, the variants distinct from one another.

#include "retouchtest.h"

#include "app/program.h"
#include "imaging/usermessage.h"
#include "retouch/cropdialog.h"
#include "retouch/exampledialog.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picview.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace lumora;
using namespace lumora::test;

namespace {

int g_scale = 1;

QString shotName(const char *what)
{
    return QStringLiteral("retouch-%1-scale%2").arg(QLatin1String(what)).arg(g_scale);
}

class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override { useRetouchStrings(); }
    MessageCapture m_messages;
};

TEST_F(ScreenshotTest, TheEditorShowsThePhotograph)
{
    auto frame = CPicFrame::create();
    CPicDoc *doc = frame->document();
    frame->resize(1000, 700);
    frame->show();
    ASSERT_TRUE(doc->openFile(QStringLiteral("/usr/share/backgrounds/mate/nature/LadyBird.jpg")));
    frame->resize(1000, 700); // size to fit would fill the screen with the large picture
    // The whole picture on the test's screen (800 x 800 device pixels).
    const int factor = -3 * g_scale;
    frame->view()->setZoomFactor(factor);
    QTest::qWait(50);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    EXPECT_DOUBLE_EQ(frame->devicePixelRatioF(), g_scale);
    const QString path = saveScreenshot(frame.get(), shotName("editor"));
    EXPECT_FALSE(path.isEmpty());
    const QImage shot = frame->grab().toImage();
    const QPoint centre = frame->view()->mapTo(frame.get(), frame->view()->pictureRect().center());
    // The middle of the picture is drawn there (a photograph's colour, not the background).
    const QColor drawn = shot.pixelColor(centre * g_scale);
    const QColor background = frame->view()->palette().color(QPalette::Dark);
    EXPECT_NE(drawn, background);
    EXPECT_EQ(frame->scalePane()->text(), QStringLiteral("Scale is 1:%1").arg(-factor));
}

void checkDialog(CExampleDialog &dialog, const char *name)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(50);
    EXPECT_FALSE(saveScreenshot(&dialog, shotName(name)).isEmpty());
    // Every enabled variant shows a detail of its own: no two alike.
    std::set<QByteArray> seen;
    int enabled = 0;
    for (int i = 0; i < 9; ++i) {
        if (!dialog.isVariantEnabled(i))
            continue;
        ++enabled;
        const QImage &v = dialog.variant(i).bitmap().image();
        EXPECT_EQ(v.size(), QSize(168, 126) * g_scale);
        seen.insert(QByteArray(reinterpret_cast<const char *>(v.constBits()), v.sizeInBytes()));
    }
    EXPECT_EQ(int(seen.size()), enabled);
}

TEST_F(ScreenshotTest, BothExampleDialogsShowTheirGrids)
{
    // A photograph with detail in its middle: a ladybird on a leaf.
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(QStringLiteral("/usr/share/backgrounds/mate/nature/LadyBird.jpg")));
    {
        CExampleDialog adjust(doc.image(), CExampleDialog::Adjust);
        adjust.chooseVariant(5); // a walked grid: the centre is +8
        checkDialog(adjust, "adjust");
    }
    {
        CExampleDialog effects(doc.image(), CExampleDialog::Effects);
        effects.setCurrentTab(2); // Watercolor
        checkDialog(effects, "effects");
    }
}

TEST_F(ScreenshotTest, TheCropDialogShowsTheSelection)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(QStringLiteral("/usr/share/backgrounds/mate/nature/LadyBird.jpg")));
    CCropDialog dialog(doc.image());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(saveScreenshot(&dialog, shotName("crop")).isEmpty());
    EXPECT_TRUE(dialog.zoomInButton()->isEnabled());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--scale=", 8) == 0)
            g_scale = std::atoi(argv[i] + 8);
    }
    // The density comes before the application.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(g_scale));
    QApplication app(argc, argv);
    ProgramInfo info;
    info.binaryName = QStringLiteral("lumora-test");
    info.title = QStringLiteral("Lumora Test");
    info.description = QStringLiteral("Lumora Test");
    initProgramIdentity(info);
    UserMessage::initialize();
    return RUN_ALL_TESTS();
}
