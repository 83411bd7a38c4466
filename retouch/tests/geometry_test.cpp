// The editor's geometry: zoom steps and their limits in the view, the resize dialog's kept
// proportions, cropping (the whole picture is no step; edges snap to the border at 1:4), the
// sphere and the vignette on the document, and the view's sizes at each factor.

#include "retouchtest.h"

#include "retouch/cropdialog.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picview.h"
#include "retouch/resizedialog.h"
#include "retouch/zoom.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;
using retouch::Command;

namespace {

class GeometryTest : public ::testing::Test
{
protected:
    void SetUp() override { useRetouchStrings(); }
    MessageCapture m_messages;
};

TEST_F(GeometryTest, ZoomStepsSkipTheFactorsThatDoNotExistAndStopAtTheLimits)
{
    struct Step
    {
        int from, in, out;
    };
    const Step steps[] = {
        {1, 2, -2}, {-2, 1, -3}, {2, 3, 1},     {-3, -2, -4},
        {9, 10, 8}, {10, 10, 9}, {-9, -8, -10}, {-10, -9, -10},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(zoom::zoomIn(s.from), s.in);
        EXPECT_EQ(zoom::zoomOut(s.from), s.out);
    }
    EXPECT_EQ(zoom::scaleText(-3), QStringLiteral("Scale is 1:3"));
    EXPECT_EQ(zoom::scaleText(4), QStringLiteral("Scale is 4:1"));

    // The commands in the window follow the same limits.
    auto doc = std::make_unique<CPicDoc>();
    CPicDoc *d = doc.get();
    CPicFrame frame(std::move(doc));
    frame.resize(800, 600);
    frame.show();
    d->applyResult(makePicture(64, 48), CPicDoc::OpAdjust); // no image yet: refused
    EXPECT_FALSE(frame.runCommand(Command::ZoomIn));
    ASSERT_TRUE(d->openFile(photographPath()));
    CPicView *view = frame.view();
    EXPECT_EQ(view->zoomFactor(), 1);
    EXPECT_TRUE(frame.runCommand(Command::ZoomOut));
    EXPECT_EQ(frame.scalePane()->text(), QStringLiteral("Scale is 1:2"));
    EXPECT_EQ(view->zoomedSize(), QSize(1280, 800));
    EXPECT_TRUE(frame.runCommand(Command::ZoomIn));
    EXPECT_EQ(view->zoomFactor(), 1);
    for (int i = 0; i < 12; ++i)
        frame.runCommand(Command::ZoomIn);
    EXPECT_EQ(view->zoomFactor(), 10);
    frame.updateCommands();
    EXPECT_FALSE(frame.command(Command::ZoomIn)->isEnabled());
    for (int i = 0; i < 25; ++i)
        frame.runCommand(Command::ZoomOut);
    EXPECT_EQ(view->zoomFactor(), -10);
    frame.updateCommands();
    EXPECT_FALSE(frame.command(Command::ZoomOut)->isEnabled());
    EXPECT_EQ(frame.scalePane()->text(), QStringLiteral("Scale is 1:10"));
    // A picture smaller than the window is centred.
    const QRect drawn = view->pictureRect();
    EXPECT_EQ(drawn.size(), QSize(256, 160));
    EXPECT_EQ(drawn.center().x(), view->viewport()->rect().center().x());
}

TEST_F(GeometryTest, ResizeKeepsTheProportionsWhileAsked)
{
    CResizeDialog dialog(QSize(640, 480));
    dialog.keepProportions()->setChecked(true);
    QLineEdit *w = dialog.widthEdit();
    QLineEdit *h = dialog.heightEdit();
    w->selectAll();
    QTest::keyClicks(w, QStringLiteral("320"));
    EXPECT_EQ(h->text(), QStringLiteral("240"));
    h->selectAll();
    QTest::keyClicks(h, QStringLiteral("100"));
    EXPECT_EQ(w->text(), QStringLiteral("133")); // 100 × 640 / 480 = 133.3
    h->selectAll();
    QTest::keyClick(h, Qt::Key_Backspace);
    EXPECT_TRUE(w->text().isEmpty()); // clearing one clears the other
    dialog.keepProportions()->setChecked(false);
    w->setText(QStringLiteral("50"));
    QTest::keyClicks(w, QStringLiteral("0"));
    EXPECT_TRUE(h->text().isEmpty());
    EXPECT_EQ(w->maxLength(), 5);

    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    EXPECT_FALSE(doc.resizeTo(2560, 1600)); // the same size: nothing happens
    EXPECT_FALSE(doc.canUndo());
    ASSERT_TRUE(doc.resizeTo(320, 200));
    EXPECT_EQ(doc.image().size(), QSize(320, 200));
    EXPECT_EQ(doc.properties().width, 320);
    EXPECT_EQ(doc.properties().storedSize, -1);
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Resize\tCtrl+Z"));
}

TEST_F(GeometryTest, CropOfTheWholePictureMakesNoStepAndEdgesSnapAtReducedScales)
{
    CPicDoc doc;
    doc.applyResult(makePicture(1, 1), CPicDoc::OpAdjust);
    ASSERT_TRUE(doc.openFile(photographPath()));
    EXPECT_FALSE(doc.crop(QRect(0, 0, 2560, 1600)));
    EXPECT_FALSE(doc.canUndo());
    EXPECT_FALSE(doc.isModified());
    ASSERT_TRUE(doc.crop(QRect(100, 50, 640, 480)));
    EXPECT_EQ(doc.image().size(), QSize(640, 480));
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Crop\tCtrl+Z"));

    // At 1:4 an edge within 3 picture pixels of the border is moved onto it; 4 away stays.
    const QSize picture(2560, 1600);
    EXPECT_EQ(CCropControl::pictureSelection(QRect(QPoint(2, 3), QPoint(2557, 1596)), picture, -4),
              QRect(QPoint(0, 0), QPoint(2559, 1599)));
    EXPECT_EQ(CCropControl::pictureSelection(QRect(QPoint(4, 4), QPoint(2555, 1595)), picture, -4),
              QRect(QPoint(4, 4), QPoint(2555, 1595)));
    // At 1:1 nothing snaps.
    EXPECT_EQ(CCropControl::pictureSelection(QRect(QPoint(1, 1), QPoint(20, 20)), picture, 1),
              QRect(QPoint(1, 1), QPoint(20, 20)));

    // The dialog: the centre half selected, the zoom that nearly fits and one step out.
    CPicDoc large;
    ASSERT_TRUE(large.openFile(photographPath()));
    CCropDialog dialog(large.image());
    EXPECT_EQ(dialog.selection(), QRect(QPoint(640, 400), QPoint(1919, 1199)));
    const QSize control = dialog.control()->areaSize();
    const int expected = zoom::zoomOut(-std::max(1600 / control.height(), 2560 / control.width()));
    EXPECT_EQ(dialog.control()->zoomFactor(), expected);
    EXPECT_EQ(expected, -9); // 2560 / 316 = 8, one step further out
    // A picture larger than the smallest factor allows starts at 1:10.
    EXPECT_EQ(CCropControl::initialZoom(QSize(20000, 12000), control), -10);
    EXPECT_EQ(CCropControl::initialZoom(QSize(300, 200), control), 1);
    EXPECT_EQ(dialog.scaleLine()->text(), zoom::scaleText(expected));
    EXPECT_EQ(dialog.sizeLine()->text(), QStringLiteral("Current cropping size is 1280 x 800"));
    // Dragging the left edge to 2 pixels of the border at 1:4 selects from column 0.
    dialog.show();
    dialog.control()->setZoomFactor(-4);
    CCropControl *c = dialog.control();
    c->horizontalScrollBar()->setValue(0);
    const QPoint leftEdge = c->toScreen(QPoint(640, 800));
    const QPoint target = c->toScreen(QPoint(2, 800));
    QTest::mousePress(c->viewport(), Qt::LeftButton, {}, leftEdge);
    QTest::mouseMove(c->viewport(), target);
    QTest::mouseRelease(c->viewport(), Qt::LeftButton, {}, target);
    EXPECT_EQ(dialog.selection().left(), 0);
    EXPECT_EQ(dialog.selection().right(), 1919);
}

TEST_F(GeometryTest, SphereGivesASquareDiscOnBlack)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    ASSERT_TRUE(doc.resizeTo(640, 480));
    ASSERT_TRUE(doc.mapToSphere());
    EXPECT_EQ(doc.image().size(), QSize(480, 480));
    EXPECT_EQ(doc.properties().width, 480);
    EXPECT_EQ(doc.properties().storedSize, -1);
    EXPECT_EQ(doc.undoMenuText(), QStringLiteral("&Undo Map to Sphere\tCtrl+Z"));
    const EngineBitmap &b = doc.image().bitmap();
    for (const QPoint &corner :
         {QPoint(0, 0), QPoint(479, 0), QPoint(0, 479), QPoint(479, 479), QPoint(40, 40)})
        EXPECT_EQ(qRgb(0, 0, 0), b.pixel(corner.x(), corner.y()) | 0xff000000u);
    // The middle of the disc shows the middle of the picture.
    EXPECT_NE(qRgb(0, 0, 0), b.pixel(240, 240) | 0xff000000u);
}

TEST_F(GeometryTest, VignetteKeepsTheCentreAndBlackensTheCorners)
{
    CPicDoc doc;
    ASSERT_TRUE(doc.openFile(photographPath()));
    const QRgb centre = doc.image().bitmap().pixel(1280, 800);
    ASSERT_TRUE(doc.vignette());
    const EngineBitmap &b = doc.image().bitmap();
    EXPECT_EQ(b.pixel(1280, 800), centre);
    for (const QPoint &corner :
         {QPoint(0, 0), QPoint(2559, 0), QPoint(0, 1599), QPoint(2559, 1599)})
        EXPECT_EQ(b.pixel(corner.x(), corner.y()) | 0xff000000u, qRgb(0, 0, 0));
    EXPECT_EQ(doc.image().size(), QSize(2560, 1600));
    EXPECT_TRUE(doc.isModified());
}

} // namespace

namespace {

TEST_F(GeometryTest, ANewPictureSizesTheWindowToFit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.png"));
    CPicData small = makePicture(420, 300);
    ASSERT_TRUE(small.bitmap().image().save(path));
    auto frame = CPicFrame::create();
    frame->resize(700, 700);
    frame->show();
    ASSERT_TRUE(frame->document()->openFile(path));
    // The view's area is the picture, without scroll bars.
    EXPECT_EQ(frame->view()->viewport()->size(), QSize(420, 300));
    EXPECT_EQ(frame->view()->pictureRect(), QRect(0, 0, 420, 300));
    // Enlarged beyond the screen, the window stays on it with scroll bars.
    frame->view()->setZoomFactor(4);
    frame->view()->sizeToFit();
    const QRect screen = frame->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame->geometry()) || frame->isMaximized());
    EXPECT_GT(frame->view()->horizontalScrollBar()->maximum(), 0);
}

} // namespace
