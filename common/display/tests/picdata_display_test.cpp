// Drawing picture data on real painters, the screen rules, and the picture button on the
// offscreen platform.
#include "app/bitmapbutton.h"
#include "display/picdata_display.h"
#include "picdata_fixtures.h"
#include "store/picdata.h"
#include "testsupport.h"

#include "platform/stringtable.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

int darkPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

QImage canvas(QRgb fill = qRgb(255, 255, 255))
{
    QImage image(220, 90, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

class CountingButton : public CBitmapFileButton
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        CBitmapFileButton::paintEvent(event);
    }
};

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
}

} // namespace

TEST(PicDataDraw, FallbackTextsInsideTheRectangle)
{
    QByteArray damaged = encodeImage(gradientImage(64, 64), "JPEG");
    damaged.truncate(150);
    struct Case
    {
        const char *name;
        std::function<void(CPicData &)> make;
        int message;
    };
    const std::vector<Case> cases = {
        {"empty", [](CPicData &) {}, 16044},
        {"a kind that is never decoded", [](CPicData &p) { p.setMemory("abc", 6); }, 16045},
        {"damaged compressed bytes, decoded by drawing",
         [&](CPicData &p) { p.setMemory(damaged, PicKindJpeg); }, 16043},
        {"decoding failed before",
         [&](CPicData &p) {
             p.setMemory(damaged, PicKindJpeg);
             MessageCapture quiet;
             p.decompress();
         },
         16043},
        {"unreadable bitmap bytes", [](CPicData &p) { p.setMemory(QByteArray(64, 'z'), 1); },
         16043},
    };
    std::vector<QImage> drawn;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        c.make(p);
        QImage image = canvas();
        {
            MessageCapture quiet;
            QPainter painter(&image);
            p.draw(&painter, QRect(10, 10, 200, 70));
        }
        QImage expected = canvas();
        {
            QPainter painter(&expected);
            painter.drawText(QRect(14, 14, 192, 62), Qt::TextWordWrap, str(c.message));
        }
        EXPECT_EQ(image, expected);
        EXPECT_GT(darkPixels(image), 20) << "the text is visible";
        drawn.push_back(image);
    }
    EXPECT_NE(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
    drawn[2].save(artifactPath(QStringLiteral("picdata_draw_fallback.png")));
}

TEST(PicDataDraw, CompressedKindsAndReferencesAreDecodedToBeDrawn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage colour = quadrantImage(64, 48);
    QByteArray mono;
    ASSERT_EQ(engine::saveMemory(bitmapOf(colour, 1), &mono, FormatMonochrome, 1), EngineSuccess);
    const QString file =
        writeFile(dir.filePath(QStringLiteral("quadrants.png")), encodeImage(colour, "PNG"));
    struct Case
    {
        const char *name;
        int kind;
        std::function<bool(CPicData &)> make;
        bool colours; // the quadrants keep their colours (not so at 1 bit)
    };
    const std::vector<Case> cases = {
        {"JPEG bytes", PicKindJpeg,
         [&](CPicData &p) { return p.setFileBytes(encodeImage(colour, "JPEG", 95)); }, true},
        {"1-bit bytes", PicKindMono, [&](CPicData &p) { return p.setFileBytes(mono); }, false},
        {"PNG bytes", PicKindCompressed,
         [&](CPicData &p) { return p.setFileBytes(encodeImage(colour, "PNG")); }, true},
        {"a file reference", PicKindFile, [&](CPicData &p) { return p.referToFile(file); }, true},
    };
    const QRect rect(10, 5, 128, 80);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        ASSERT_TRUE(c.make(p));
        ASSERT_EQ(p.kind(), c.kind);
        CPicData decoded;
        ASSERT_TRUE(decoded.copyFrom(p));
        ASSERT_TRUE(decoded.decompress());
        QImage expected = canvas();
        {
            QPainter painter(&expected);
            decoded.draw(&painter, rect);
        }

        MessageCapture messages;
        EXPECT_EQ(p.drawFallbackMessage(), 0);
        QImage image = canvas();
        {
            QPainter painter(&image);
            p.draw(&painter, rect);
        }
        EXPECT_EQ(image, expected) << "drawn as the decoded picture";
        if (c.colours) {
            EXPECT_TRUE(near(image.pixel(40, 25), qRgb(255, 0, 0), 40));
            EXPECT_TRUE(near(image.pixel(110, 65), qRgb(255, 255, 255), 40));
        }

        // The scaled drawing of the views and buttons decodes them alike.
        CPicData again;
        ASSERT_TRUE(c.make(again));
        QImage scaled = canvas();
        QImage scaledExpected = canvas();
        {
            QPainter painter(&scaled);
            ASSERT_TRUE(drawPicData(&painter, &again, QRect(0, 0, 64, 48), rect, QRect(), true));
            QPainter painterExpected(&scaledExpected);
            ASSERT_TRUE(
                drawPicData(&painterExpected, &decoded, QRect(0, 0, 64, 48), rect, QRect(), true));
        }
        EXPECT_EQ(scaled, scaledExpected);
        EXPECT_TRUE(messages.take().empty());
    }
}

TEST(PicDataDraw, ADamagedPictureIsReportedOnceNotAtEveryPaint)
{
    QByteArray damaged = encodeImage(gradientImage(64, 64), "JPEG");
    damaged.truncate(150);
    CPicData p;
    ASSERT_TRUE(p.setMemory(damaged, PicKindJpeg));
    MessageCapture messages;
    for (int paint = 0; paint < 3; ++paint) {
        QImage image = canvas();
        QPainter painter(&image);
        p.draw(&painter, QRect(10, 10, 200, 70));
        EXPECT_FALSE(
            drawPicData(&painter, &p, QRect(0, 0, 64, 64), QRect(0, 0, 64, 64), QRect(), true));
    }
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u) << "one decoding, one report";
    EXPECT_NE(boxes[0].text.indexOf(str(16058)), -1);
}

TEST(PicDataDraw, PicturesAreScaledIntoTheRectangle)
{
    CPicData colour;
    ASSERT_TRUE(colour.setDib(dibOf(quadrantImage(2, 2))));
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        colour.draw(&painter, QRect(0, 0, 100, 100));
    }
    EXPECT_TRUE(near(image.pixel(20, 20), qRgb(255, 0, 0), 40));
    EXPECT_TRUE(near(image.pixel(80, 20), qRgb(0, 255, 0), 40));
    EXPECT_TRUE(near(image.pixel(20, 80), qRgb(0, 0, 255), 40));
    EXPECT_TRUE(near(image.pixel(80, 80), qRgb(255, 255, 255), 40));

    // A 1-bit picture goes through the screen bitmap.
    QImage mono(8, 8, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x)
            mono.setPixel(x, y, 0);
    CPicData bw;
    bw.setBitmap(bitmapOf(mono, 1));
    image.fill(qRgb(128, 128, 128));
    {
        QPainter painter(&image);
        bw.draw(&painter, QRect(0, 0, 80, 80));
    }
    EXPECT_FALSE(bw.screenBitmap().isNull());
    EXPECT_EQ(image.pixel(10, 40), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(70, 40), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(90, 90), qRgb(128, 128, 128));
}

TEST(PicDataDraw, ScaledDrawingHonoursSourceAndClip)
{
    CPicData p;
    p.setBitmap(bitmapOf(quadrantImage(40, 40)));
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(qRgb(128, 128, 128));
    {
        QPainter painter(&image);
        ASSERT_TRUE(drawPicData(&painter, &p, QRect(20, 0, 20, 40), QRect(0, 0, 100, 100),
                                QRect(0, 0, 100, 50), false));
    }
    EXPECT_EQ(image.pixel(50, 25), qRgb(0, 255, 0)) << "right half of the picture";
    EXPECT_EQ(image.pixel(50, 75), qRgb(128, 128, 128)) << "clipped";

    CPicData empty;
    QPainter painter(&image);
    EXPECT_FALSE(
        drawPicData(&painter, &empty, QRect(0, 0, 8, 8), QRect(0, 0, 8, 8), QRect(), true));
}

// ---------------------------------------------------------------------------------------------
// The picture button

TEST(BitmapFileButton, ShowsItsPictureFittedAndCentred)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage picture = gradientImage(96, 64);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(250, 220, 40));
        painter.setPen(QPen(Qt::black, 2));
        painter.drawEllipse(QRect(28, 12, 40, 40));
    }
    const QString file =
        writeFile(dir.filePath(QStringLiteral("button.png")), encodeImage(picture, "PNG"));

    QWidget window;
    window.resize(360, 160);
    auto *button = new CBitmapFileButton(&window);
    ASSERT_TRUE(button->loadFile(file));
    button->setGeometry(10, 10, 160, 120);
    auto *small = new CBitmapFileButton(&window);
    ASSERT_TRUE(small->loadFile(file));
    small->setGeometry(190, 10, 60, 40);
    auto *disabled = new CBitmapFileButton(&window);
    ASSERT_TRUE(disabled->loadFile(file));
    disabled->setGeometry(260, 10, 90, 70);
    disabled->setEnabled(false);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    const QString path = saveScreenshot(&window, QStringLiteral("picdata_bitmap_buttons"));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // The picture's centre (the yellow disc) sits at the button's centre, unscaled.
    EXPECT_TRUE(near(shot.pixel(90, 70), qRgb(250, 220, 40), 10));
    // Too large for the small button: shrunk to fit, still centred.
    EXPECT_TRUE(near(shot.pixel(220, 30), qRgb(250, 220, 40), 30));
    // Disabled: faded.
    const QRgb faded = shot.pixel(305, 45);
    EXPECT_FALSE(near(faded, qRgb(250, 220, 40), 10));
    EXPECT_GT(qGray(faded), 150);
    EXPECT_GE(button->sizeHint().width(), 96);
    EXPECT_GE(button->sizeHint().height(), 64);
}

TEST(BitmapFileButton, ShowsAStoredJpegAndAReference)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage picture = quadrantImage(96, 64);
    const QString file =
        writeFile(dir.filePath(QStringLiteral("quadrants.png")), encodeImage(picture, "PNG"));
    QWidget window;
    window.resize(360, 160);
    auto *jpeg = new CBitmapFileButton(&window);
    CPicData stored;
    ASSERT_TRUE(stored.setFileBytes(encodeImage(picture, "JPEG", 95)));
    jpeg->setPicData(std::move(stored));
    jpeg->setGeometry(10, 10, 160, 120);
    auto *reference = new CBitmapFileButton(&window);
    CPicData referred;
    ASSERT_TRUE(referred.referToFile(file));
    reference->setPicData(std::move(referred));
    reference->setGeometry(190, 10, 160, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    const QString path = saveScreenshot(&window, QStringLiteral("picdata_bitmap_buttons_decoded"));
    const QImage shot(path);
    ASSERT_FALSE(shot.isNull());
    // Unscaled and centred: the quadrants lie around the button's centre.
    for (const int centreX : {90, 270}) {
        SCOPED_TRACE(centreX);
        EXPECT_TRUE(near(shot.pixel(centreX - 24, 54), qRgb(255, 0, 0), 40));
        EXPECT_TRUE(near(shot.pixel(centreX + 24, 54), qRgb(0, 255, 0), 40));
        EXPECT_TRUE(near(shot.pixel(centreX - 24, 86), qRgb(0, 0, 255), 40));
        EXPECT_TRUE(near(shot.pixel(centreX + 24, 86), qRgb(255, 255, 255), 40));
    }
}

TEST(BitmapFileButton, PaletteMessagesOnlyMatterOnPaletteScreens)
{
    QWidget window;
    window.resize(120, 80);
    auto *button = new CountingButton;
    button->setParent(&window);
    CPicData picture;
    picture.setBitmap(bitmapOf(indexedImage(32, 24)));
    button->setPicData(std::move(picture));
    button->setGeometry(0, 0, 100, 60);
    QWidget other;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();

    button->paints = 0;
    EXPECT_EQ(button->realizePalette(), 0);
    button->systemPaletteChanged(&other);
    settle();
    EXPECT_EQ(button->paints, 0) << "a deep screen has no palette to follow";

    ScreenDepthScope depth(8);
    EXPECT_EQ(button->realizePalette(), 16);
    settle();
    EXPECT_GT(button->paints, 0);
    button->paints = 0;
    EXPECT_EQ(button->realizePalette(), 0) << "nothing changed since";
    button->systemPaletteChanged(button);
    settle();
    EXPECT_EQ(button->paints, 0) << "its own window's change does not repaint it";
    button->systemPaletteChanged(&other);
    settle();
    EXPECT_GT(button->paints, 0);
}
