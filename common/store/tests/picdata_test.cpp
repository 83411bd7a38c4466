// CPicData: kinds and their measures, conversions, decoding and the image operations, on real
// image bytes.
#include "picdata_fixtures.h"
#include "store/picdata.h"
#include "testsupport.h"

#include "platform/stringtable.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

QString texts(const std::vector<MessageCapture::Box> &boxes)
{
    QStringList all;
    for (const auto &b : boxes)
        all << b.text;
    return all.join(QLatin1String(" | "));
}

QByteArray monoBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    for (int i = 0; i < std::min(width, height); ++i)
        image.setPixel(i, i, 0);
    QByteArray bytes;
    engine::saveMemory(bitmapOf(image, 1), &bytes, FormatMonochrome, 1);
    return bytes;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Kinds and measures

struct KindCase
{
    const char *name;
    std::function<bool(CPicData &, const QString &folder)> make;
    int kind;
    int bits;
    QSize size;
    std::function<qsizetype()> byteSize;
};

TEST(PicDataKinds, EachKindReportsItsMeasures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage photo = gradientImage(64, 48);
    const QByteArray jpeg = encodeImage(photo, "JPEG", 90);
    const QByteArray grey = encodeImage(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG");
    const QByteArray png = encodeImage(indexedImage(30, 20), "PNG");
    const QByteArray mono = monoBytes(40, 30);
    const QByteArray dib = dibOf(photo);
    const QString file =
        writeFile(dir.filePath(QStringLiteral("photo.png")), encodeImage(photo, "PNG"));
    ASSERT_FALSE(jpeg.isEmpty());
    ASSERT_FALSE(mono.isEmpty()) << "the engine writes its 1-bit format";

    // 24-bit DIB of 64 x 48: 40-byte header, no colour table, rows of 192 bytes.
    const qsizetype dibSize = 40 + 192 * 48;
    ASSERT_EQ(dib.size(), dibSize);

    const std::vector<KindCase> cases = {
        {"empty", [](CPicData &, const QString &) { return true; }, 0, 0, QSize(0, 0),
         [] { return qsizetype(0); }},
        {"dib with trailing bytes",
         [&](CPicData &p, const QString &) { return p.setDib(dib + QByteArray(100, 'x')); }, 1, 24,
         QSize(64, 48), [&] { return dibSize; }},
        {"bitmap",
         [&](CPicData &p, const QString &) {
             p.setBitmap(bitmapOf(indexedImage(30, 20)));
             return true;
         },
         2, 8, QSize(30, 20), [] { return qsizetype(32 * 20); }},
        {"jpeg bytes", [&](CPicData &p, const QString &) { return p.setFileBytes(jpeg); }, 3, 24,
         QSize(64, 48), [&] { return jpeg.size(); }},
        {"grey jpeg bytes", [&](CPicData &p, const QString &) { return p.setFileBytes(grey); }, 3,
         8, QSize(64, 48), [&] { return grey.size(); }},
        {"engine 1-bit bytes", [&](CPicData &p, const QString &) { return p.setFileBytes(mono); },
         5, 1, QSize(40, 30), [&] { return mono.size(); }},
        {"png bytes", [&](CPicData &p, const QString &) { return p.setFileBytes(png); }, 7, 8,
         QSize(30, 20), [&] { return png.size(); }},
        {"file reference", [&](CPicData &p, const QString &) { return p.referToFile(file); }, 9, 24,
         QSize(64, 48), [&] { return file.toUtf8().size() + 1; }},
        {"dib handle",
         [&](CPicData &p, const QString &) {
             return p.setMemory(dib + QByteArray(10, 'x'), PicKindDibHandle);
         },
         10, 24, QSize(64, 48), [] { return qsizetype(0); }},
        {"kind 4", [](CPicData &p, const QString &) { return p.setMemory("abc", 4); }, 4, 0,
         QSize(0, 0), [] { return qsizetype(3); }},
        {"kind 6", [](CPicData &p, const QString &) { return p.setMemory("abc", 6); }, 6, 24,
         QSize(0, 0), [] { return qsizetype(3); }},
        {"kind 8", [](CPicData &p, const QString &) { return p.setMemory("abc", 8); }, 8, 1,
         QSize(0, 0), [] { return qsizetype(3); }},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        ASSERT_TRUE(c.make(p, dir.path()));
        EXPECT_EQ(p.kind(), c.kind);
        EXPECT_EQ(p.bitsPerPixel(), c.bits);
        EXPECT_EQ(p.size(), c.size);
        EXPECT_EQ(p.byteSize(), c.byteSize());
        EXPECT_EQ(p.isCompressed(), c.kind >= 3 && c.kind <= 9);
    }
}

TEST(PicDataKinds, FileBytesAreKeptExactly)
{
    const QByteArray jpeg = encodeImage(gradientImage(80, 60), "JPEG", 75);
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(jpeg));
    EXPECT_EQ(p.memory(), jpeg);
    // Sharing, not copying: the stored copy of a file costs nothing extra.
    EXPECT_EQ(p.memory().constData(), jpeg.constData());
}

TEST(PicDataKinds, SetMemoryRefusesImpossibleBlocks)
{
    const QByteArray bytes = encodeImage(gradientImage(8, 8), "PNG");
    CPicData p;
    ASSERT_TRUE(p.setMemory(bytes, PicKindCompressed));
    EXPECT_EQ(p.byteSize(), bytes.size());

    struct Case
    {
        const char *name;
        QByteArray block;
        int kind;
        qsizetype count;
    };
    const Case refused[] = {
        {"kind 2 has no bytes", bytes, PicKindBitmap, 0},
        {"kind above 10", bytes, 11, 0},
        {"negative kind", bytes, -1, 0},
        {"count beyond the block", bytes, PicKindCompressed, bytes.size() + 1},
        {"no bytes for a kind", QByteArray(), PicKindJpeg, 0},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(p.setMemory(c.block, c.kind, c.count));
        EXPECT_EQ(p.kind(), PicKindCompressed) << "unchanged";
        EXPECT_EQ(p.memory(), bytes);
    }
    ASSERT_TRUE(p.setMemory(bytes, PicKindCompressed, 10));
    EXPECT_EQ(p.byteSize(), 10);
    EXPECT_EQ(p.memory(), bytes.left(10));
}

TEST(PicDataKinds, BytesOutsideDataMayNotUseAreRefused)
{
    // PSD is one of the engine's own coders, open only for files the user chose.
    QByteArray psd;
    ASSERT_EQ(engine::saveMemory(bitmapOf(gradientImage(16, 16)), &psd, FormatPsd, 24),
              EngineSuccess);
    CPicData p;
    EXPECT_FALSE(p.setFileBytes(psd));
    EXPECT_TRUE(p.isEmpty());

    // Stored as kind 7 anyway (an old database, a hand-made row): decoding refuses it.
    ASSERT_TRUE(p.setMemory(psd, PicKindCompressed));
    MessageCapture capture;
    EXPECT_FALSE(p.decompress());
    EXPECT_EQ(p.kind(), PicKindCompressed);
    EXPECT_EQ(texts(capture.take()), shownTogether({str(16201), str(16058)}));
}

TEST(PicDataKinds, KeptDownloadsAreDecodedAsOutsideData)
{
    // Files the programs wrote from downloads and camera streams live in the kept pictures
    // folder; a file there is decoded like the bytes it came from.
    QByteArray psd;
    ASSERT_EQ(engine::saveMemory(bitmapOf(gradientImage(16, 16)), &psd, FormatPsd, 24),
              EngineSuccess);
    const QString kept =
        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Lumora";
    ASSERT_TRUE(QDir().mkpath(kept));
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    const QString inKept = writeFile(kept + "/download.psd", psd);
    const QString byUser = writeFile(chosen.filePath("chosen.psd"), psd);

    CPicData user;
    ASSERT_TRUE(user.referToFile(byUser));
    EXPECT_TRUE(user.decompress()) << "a file the user chose opens with every coder";

    CPicData download;
    ASSERT_TRUE(download.referToFile(inKept));
    MessageCapture capture;
    EXPECT_FALSE(download.decompress());
    EXPECT_EQ(texts(capture.take()), shownTogether({str(16201), str(16005).replace("%1", inKept)}));
    QFile::remove(inKept);
}

TEST(PicDataKinds, AFileReferenceFromAStreamIsReadOnlyByTheCommonCoders)
{
    // Pasted or dropped stream data is outside data, and so is the file a reference in it
    // names: the JPEG, PNG, GIF, BMP and TIFF coders read it; PostScript never runs for it,
    // nor do the other coders.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage image = quadrantImage(40, 30);
    QByteArray pcx, eps, tif;
    ASSERT_EQ(engine::saveMemory(bitmapOf(image), &pcx, FormatPcx, 24), EngineSuccess);
    ASSERT_EQ(engine::saveMemory(bitmapOf(image, 8), &eps, FormatEps, 8), EngineSuccess);
    ASSERT_EQ(engine::saveMemory(bitmapOf(image), &tif, FormatTifLzw, 24), EngineSuccess);
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool fromOutside;
    } files[] = {
        {"photo.jpg", encodeImage(image, "JPEG"), true},
        {"photo.png", encodeImage(image, "PNG"), true},
        {"photo.tif", tif, true},
        {"photo.pcx", pcx, false},
        {"drawing.eps", eps, false},
        // Named like a photograph: the bytes decide.
        {"drawing.jpg", eps, false},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString path = writeFile(dir.filePath(f.name), f.bytes);
        CPicData chosen;
        ASSERT_TRUE(chosen.referToFile(path));
        EXPECT_FALSE(chosen.isFromOutside());
        const QByteArray stream = chosen.toStreamBytes();
        EXPECT_EQ(chosen.size(), QSize(40, 30)) << "a file the user chose opens with every coder";

        CPicData pasted;
        QDataStream in(stream);
        pasted.load(in);
        ASSERT_EQ(pasted.kind(), PicKindFile);
        EXPECT_TRUE(pasted.isFromOutside());
        EXPECT_EQ(pasted.size(), f.fromOutside ? QSize(40, 30) : QSize(0, 0));
        // Copies and moves stay outside data.
        CPicData copy;
        ASSERT_TRUE(copy.copyFrom(pasted));
        CPicData moved(std::move(copy));
        EXPECT_TRUE(moved.isFromOutside());
        MessageCapture capture;
        EXPECT_EQ(moved.decompress(), f.fromOutside);
        EXPECT_EQ(moved.lastDecodeResult(),
                  f.fromOutside ? int(EngineSuccess) : int(EngineErrorNotSupported));
        if (!f.fromOutside) {
            EXPECT_EQ(texts(capture.take()),
                      shownTogether({str(16201), str(16005).replace("%1", path)}));
        }

        EXPECT_TRUE(chosen.decompress());
    }
}

TEST(PicDataKinds, NeverProducedKindsCannotBeDecoded)
{
    for (int kind : {4, 6, 8}) {
        SCOPED_TRACE(kind);
        CPicData p;
        ASSERT_TRUE(p.setMemory(QByteArray("xyz"), kind));
        MessageCapture capture;
        EXPECT_FALSE(p.decompress());
        EXPECT_EQ(p.kind(), kind);
        EXPECT_EQ(texts(capture.take()), shownTogether({str(16201), str(16058)}));
    }
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(PicDataConvert, DibAndBitmapRoundTripKeepsPixelsTopDown)
{
    const QImage image = quadrantImage(20, 10);
    CPicData p;
    ASSERT_TRUE(p.setDib(dibOf(image)));
    ASSERT_TRUE(p.makeBitmap());
    EXPECT_EQ(p.kind(), PicKindBitmap);
    EXPECT_TRUE(p.memory().isEmpty());
    EXPECT_EQ(p.bitmap().pixel(0, 0), qRgb(255, 0, 0)) << "the top-left of a bottom-up DIB";
    EXPECT_EQ(p.bitmap().pixel(19, 9), qRgb(255, 255, 255));

    ASSERT_TRUE(p.makeDib());
    EXPECT_EQ(p.kind(), PicKindDib);
    EXPECT_FALSE(p.bitmap().isAllocated());
    EXPECT_EQ(p.memory(), dibOf(image));
}

TEST(PicDataConvert, CompressedKindsNeedDecompressing)
{
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(encodeImage(gradientImage(16, 16), "JPEG")));
    EXPECT_FALSE(p.makeBitmap());
    EXPECT_FALSE(p.makeDib());
    EXPECT_FALSE(p.flip(true));
    EXPECT_FALSE(p.rotate(90, true));
    EXPECT_FALSE(p.crop(QRect(0, 0, 4, 4)));
    EXPECT_FALSE(p.resize(8, 8, true, true));
    EXPECT_FALSE(p.adjust(ColorAdjust{.brightness = 10}));
    EXPECT_EQ(p.kind(), PicKindJpeg);
}

TEST(PicDataConvert, DecompressMakesABitmapAndHonoursTheTargetSize)
{
    const QImage photo = gradientImage(640, 480);
    const QByteArray jpeg = encodeImage(photo, "JPEG", 90);

    CPicData full;
    ASSERT_TRUE(full.setFileBytes(jpeg));
    ASSERT_TRUE(full.decompress());
    EXPECT_EQ(full.kind(), PicKindBitmap);
    EXPECT_EQ(full.size(), QSize(640, 480));
    EXPECT_EQ(full.bitsPerPixel(), 24);
    EXPECT_TRUE(near(full.bitmap().pixel(639, 0), qRgb(255, 0, 96), 12));

    CPicData thumb;
    ASSERT_TRUE(thumb.setFileBytes(jpeg));
    ASSERT_TRUE(thumb.decompress(QSize(160, 120)));
    EXPECT_LT(thumb.width(), 640) << "a thumbnail is never decoded at full size";
    EXPECT_GE(thumb.width(), 160);
    EXPECT_GE(thumb.height(), 120);
}

TEST(PicDataConvert, DamagedBytesReportAndKeepTheData)
{
    QByteArray jpeg = encodeImage(gradientImage(64, 64), "JPEG");
    jpeg.truncate(200);
    CPicData p;
    ASSERT_TRUE(p.setMemory(jpeg, PicKindJpeg));
    MessageCapture capture;
    EXPECT_FALSE(p.decompress());
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith(str(16058) + QLatin1String("\n\n")))
        << boxes[0].text.toStdString();
    EXPECT_EQ(p.kind(), PicKindJpeg);
    EXPECT_EQ(p.memory(), jpeg);
    EXPECT_LT(p.lastDecodeResult(), 0);
}

TEST(PicDataConvert, DetachHandsOverTheBytes)
{
    CPicData p;
    p.setBitmap(bitmapOf(quadrantImage(8, 8)));
    int kind = -1;
    const QByteArray dib = p.detach(&kind);
    EXPECT_EQ(kind, PicKindDib) << "a bitmap is handed over as its DIB, not dropped";
    EXPECT_EQ(dib, dibOf(quadrantImage(8, 8)));
    EXPECT_TRUE(p.isEmpty());
}

TEST(PicDataConvert, CopyIsIndependentAndTakeLeavesTheSourceEmpty)
{
    CPicData original;
    original.setBitmap(bitmapOf(quadrantImage(10, 10)));
    CPicData copy;
    ASSERT_TRUE(copy.copyFrom(original));
    ASSERT_TRUE(copy.flip(true));
    EXPECT_EQ(copy.bitmap().pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(original.bitmap().pixel(0, 0), qRgb(255, 0, 0)) << "the original is unchanged";

    CPicData taken;
    taken.takeFrom(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_FALSE(copy.hasData());
    EXPECT_EQ(taken.kind(), PicKindBitmap);
    EXPECT_EQ(taken.bitmap().pixel(0, 0), qRgb(0, 0, 255));
}

// ---------------------------------------------------------------------------------------------
// Fitting and geometry

TEST(PicDataGeometry, FittingRule)
{
    struct Case
    {
        QSize box, image, fitted;
    };
    const Case cases[] = {
        {{200, 143}, {640, 480}, {191, 143}},
        {{200, 143}, {300, 100}, {200, 67}},
        {{200, 143}, {100, 100}, {143, 143}},
        {{200, 143}, {50, 30}, {200, 120}}, // fitting enlarges too; callers decide
        {{200, 143}, {0, 0}, {200, 143}},
        {{-200, 143}, {300, 100}, {-200, 67}},
        {{200, -143}, {640, 480}, {191, -143}},
        // Sides that would round to nothing keep one pixel.
        {{200, 143}, {1000, 2}, {200, 1}},
        {{200, 143}, {16584, 2}, {200, 1}},
        {{200, 143}, {2, 16584}, {1, 143}},
        {{-200, 143}, {16584, 2}, {-200, 1}},
        {{0, 143}, {640, 480}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 in %3x%4")
                         .arg(c.image.width())
                         .arg(c.image.height())
                         .arg(c.box.width())
                         .arg(c.box.height())
                         .toStdString());
        EXPECT_EQ(fitSize(c.box, c.image), c.fitted);
    }
    EXPECT_EQ(mulDiv(3, 1, 2), 2);
    EXPECT_EQ(mulDiv(-3, 1, 2), -2);
    EXPECT_EQ(mulDiv(5, 5, 0), -1);
}

TEST(PicDataGeometry, ResizeFitsUnlessExact)
{
    CPicData p;
    p.setBitmap(bitmapOf(gradientImage(640, 480)));
    ASSERT_TRUE(p.resize(200, 143, false, false));
    EXPECT_EQ(p.size(), QSize(191, 143));
    EXPECT_EQ(p.bitsPerPixel(), 24);

    ASSERT_TRUE(p.resize(200, 143, false, true));
    EXPECT_EQ(p.size(), QSize(200, 143));

    // Plain resizing keeps a palette picture's depth; resampling goes through 24 bits.
    CPicData palette;
    palette.setBitmap(bitmapOf(indexedImage(40, 40)));
    ASSERT_TRUE(palette.resize(20, 20, true, true));
    EXPECT_EQ(palette.bitsPerPixel(), 8);
    ASSERT_TRUE(palette.resize(10, 10, false, true));
    EXPECT_EQ(palette.bitsPerPixel(), 24);
    EXPECT_EQ(palette.size(), QSize(10, 10));

    EXPECT_FALSE(p.resize(0, 10, true, true));
    EXPECT_EQ(p.size(), QSize(200, 143));
}

TEST(PicDataGeometry, CropClipsAndAcceptsReversedCorners)
{
    const QImage image = quadrantImage(40, 20);
    struct Case
    {
        const char *name;
        QRect rect;
        QSize size;
        QRgb topLeft;
    };
    const Case cases[] = {
        {"plain", QRect(20, 0, 20, 10), {20, 10}, qRgb(0, 255, 0)},
        {"reversed corners", QRect(40, 10, -20, -10), {20, 10}, qRgb(0, 255, 0)},
        {"reaching outside", QRect(30, 15, 100, 100), {10, 5}, qRgb(255, 255, 255)},
        {"negative origin", QRect(-10, -10, 20, 20), {10, 10}, qRgb(255, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        ASSERT_TRUE(p.setDib(dibOf(image))); // a bottom-up DIB: coordinates still top-down
        ASSERT_TRUE(p.crop(c.rect));
        EXPECT_EQ(p.size(), c.size);
        EXPECT_EQ(p.bitmap().pixel(0, 0), c.topLeft);
    }
    CPicData p;
    p.setBitmap(bitmapOf(image));
    EXPECT_FALSE(p.crop(QRect(50, 50, 10, 10)));
    EXPECT_EQ(p.size(), QSize(40, 20)) << "a rectangle outside the picture changes nothing";
}

TEST(PicDataGeometry, CropFromLeavesTheSource)
{
    CPicData source;
    ASSERT_TRUE(source.setDib(dibOf(quadrantImage(40, 20))));
    CPicData part;
    ASSERT_TRUE(part.cropFrom(source, QRect(20, 20, -20, -10)));
    EXPECT_EQ(part.size(), QSize(20, 10));
    EXPECT_EQ(part.bitmap().pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(source.kind(), PicKindDib);
    EXPECT_EQ(source.size(), QSize(40, 20));
}

TEST(PicDataGeometry, RotateAndFlip)
{
    const QImage image = quadrantImage(40, 20);
    CPicData p;
    p.setBitmap(bitmapOf(image));
    ASSERT_TRUE(p.rotate(90, true));
    EXPECT_EQ(p.size(), QSize(20, 40));
    // Clockwise: the top-left (red) corner moves to the top-right.
    EXPECT_EQ(p.bitmap().pixel(19, 0), qRgb(255, 0, 0));
    ASSERT_TRUE(p.rotate(-90, true));
    EXPECT_EQ(p.size(), QSize(40, 20));
    EXPECT_EQ(p.bitmap().pixel(0, 0), qRgb(255, 0, 0));

    ASSERT_TRUE(p.flip(true));
    EXPECT_EQ(p.bitmap().pixel(0, 0), qRgb(0, 0, 255));
    ASSERT_TRUE(p.flip(false));
    EXPECT_EQ(p.bitmap().pixel(0, 0), qRgb(255, 255, 255));
}

// ---------------------------------------------------------------------------------------------
// Colour resolution and display preparation

TEST(PicDataColours, ReduceToAndBack)
{
    CPicData p;
    p.setBitmap(bitmapOf(gradientImage(64, 64)));
    ASSERT_TRUE(p.reduceTo(8, true, true));
    EXPECT_EQ(p.bitsPerPixel(), 8);
    const QVector<QRgb> &fixed = engine::fixedPalette();
    for (QRgb entry : p.bitmap().palette())
        EXPECT_TRUE(fixed.contains(entry)) << "the option picks the shared fixed palette";

    ASSERT_TRUE(p.to24());
    EXPECT_EQ(p.bitsPerPixel(), 24);
    ASSERT_TRUE(p.toMono());
    EXPECT_EQ(p.bitsPerPixel(), 1);
    EXPECT_FALSE(p.reduceTo(7, false, false));

    CPicData jpeg;
    ASSERT_TRUE(jpeg.setFileBytes(encodeImage(gradientImage(32, 32), "JPEG")));
    ASSERT_TRUE(jpeg.toMono()) << "decompresses first";
    EXPECT_EQ(jpeg.kind(), PicKindBitmap);
    EXPECT_EQ(jpeg.bitsPerPixel(), 1);
}

TEST(PicDataColours, PrepareForDisplayFollowsTheScreen)
{
    CPicData photo;
    photo.setBitmap(bitmapOf(gradientImage(48, 32)));
    {
        CPicData shown;
        ASSERT_TRUE(shown.prepareForDisplay(&photo, nullptr, false));
        EXPECT_EQ(shown.bitsPerPixel(), 24) << "a deep screen shows 24 bits as they are";
        EXPECT_EQ(photo.bitsPerPixel(), 24) << "the source is left alone";
    }
    {
        ScreenDepthScope palette(8);
        CPicData shown;
        ASSERT_TRUE(shown.prepareForDisplay(&photo, nullptr, true));
        EXPECT_EQ(shown.bitsPerPixel(), 8);
        const QVector<QRgb> &fixed = engine::fixedPalette();
        for (QRgb entry : shown.bitmap().palette())
            ASSERT_TRUE(fixed.contains(entry));

        // An 8-bit picture with its own palette is remapped onto the shared one.
        CPicData own;
        own.setBitmap(bitmapOf(indexedImage(16, 16)));
        ASSERT_TRUE(own.prepareForDisplay(nullptr, nullptr, true));
        EXPECT_EQ(own.bitsPerPixel(), 8);
        for (QRgb entry : own.bitmap().palette())
            ASSERT_TRUE(fixed.contains(entry));
    }
    {
        ColorAdjust darker;
        darker.brightness = -100;
        CPicData shown;
        ASSERT_TRUE(shown.prepareForDisplay(&photo, &darker, false));
        EXPECT_EQ(shown.bitmap().pixel(47, 31), qRgb(0, 0, 0));

        CPicData mono;
        mono.setBitmap(bitmapOf(gradientImage(8, 8), 1));
        const QVector<QRgb> before = mono.bitmap().palette();
        ASSERT_TRUE(mono.prepareForDisplay(nullptr, &darker, false));
        EXPECT_EQ(mono.bitmap().palette(), before) << "1-bit pictures are not adjusted";
    }
    CPicData jpeg;
    ASSERT_TRUE(jpeg.setFileBytes(encodeImage(gradientImage(8, 8), "JPEG")));
    CPicData shown;
    EXPECT_FALSE(shown.prepareForDisplay(&jpeg, nullptr, false));
}
