// Every row of the format table, every depth it claims to save: written by the engine, read
// back by the engine, compared pixel by pixel (JPEG and EPS by PSNR).
#include "engine_testutil.h"
#include "imaging/engine.h"
#include "imaging/formats.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

enum class Check
{
    Exact,       // every pixel equal
    Lossy,       // PSNR at least minPsnr
    Fax,         // exact in the picture's area; rows are 1728 pixels
    NotWritable, // the engine refuses to write this format
};

struct RowCase
{
    int format;
    int identifiesAs; // FormatFromFileInfo of the written file
    Check check;
    bool bySignature; // recognised in memory without a file name
    bool keepsDepth;  // reads back at the depth it was written with
    double minPsnr = 0;
};

const RowCase kCases[] = {
    {FormatPcx, FormatPcx, Check::Exact, true, false},
    {FormatGif, FormatGif, Check::Exact, true, true},
    {FormatTif, FormatTif, Check::Exact, true, false},
    {FormatTga, FormatTga, Check::Exact, true, false},
    {FormatCmp, 0, Check::NotWritable, false, false},
    {FormatBmp, FormatBmp, Check::Exact, true, true},
    {FormatOs2Bmp, FormatOs2Bmp, Check::Exact, true, true},
    {FormatWmf, 0, Check::NotWritable, false, false},
    {FormatEps, FormatEps, Check::Lossy, true, false, 20},
    {FormatTifLzw, FormatTifLzw, Check::Exact, true, false},
    {FormatJpeg420, FormatJpeg420, Check::Lossy, true, true, 30},
    {FormatTifJpeg, FormatTifJpeg, Check::Lossy, true, false, 30},
    {FormatCcittTif, FormatCcittTif, Check::Exact, true, true},
    {FormatMonochrome, FormatMonochrome, Check::Exact, true, true},
    {FormatCcittG31D, FormatCcittG31D, Check::Exact, true, true},
    {FormatCcittG32D, FormatCcittG31D, Check::Exact, true, true},
    {FormatCcittG4, FormatCcittG4, Check::Exact, true, true},
    {FormatWinfaxG31D, 0, Check::NotWritable, false, false},
    {FormatWinfaxG4, 0, Check::NotWritable, false, false},
    {FormatIocaG31D, 0, Check::NotWritable, false, false},
    {FormatIocaG32D, 0, Check::NotWritable, false, false},
    {FormatIocaG4, 0, Check::NotWritable, false, false},
    {FormatRawG31D, FormatRawG31D, Check::Fax, false, true},
    {FormatRawG32D, FormatRawG31D, Check::Fax, false, true},
    {FormatRawG4, FormatRawG4, Check::Fax, false, true},
    {FormatCals, FormatCals, Check::Exact, true, true},
    {FormatMacPaint, 0, Check::NotWritable, false, false},
    {FormatGemImg, FormatGemImg, Check::Exact, true, true},
    {FormatMsp, FormatMsp, Check::Exact, true, true},
    {FormatWpg, 0, Check::NotWritable, false, false},
    {FormatSunRaster, FormatSunRaster, Check::Exact, true, false},
    {FormatPict, FormatPict, Check::Exact, false, false},
    {FormatPsd, FormatPsd, Check::Exact, true, true},
    {FormatPng, FormatPng, Check::Exact, true, true},
};

// The grey picture an 8-bit JPEG holds.
EngineBitmap greyOf(const EngineBitmap &b)
{
    EngineBitmap g;
    g.initialize(b.width(), b.height(), 24);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb c = b.pixel(x, y);
            const int v = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000;
            g.image().setPixel(x, y, qRgb(v, v, v));
        }
    return g;
}

void compare(const RowCase &c, int bits, const EngineBitmap &original, const EngineBitmap &read)
{
    ASSERT_TRUE(read.isAllocated());
    switch (c.check) {
    case Check::Exact:
        EXPECT_EQ(maxChannelDifference(original, read), 0);
        break;
    case Check::Lossy: {
        const EngineBitmap reference =
            (bits == 8 && (c.format == FormatJpeg420 || c.format == FormatTifJpeg))
                ? greyOf(original)
                : original;
        ASSERT_EQ(read.size(), original.size());
        EXPECT_GE(psnr(reference, read), c.minPsnr);
        break;
    }
    case Check::Fax: {
        ASSERT_EQ(read.width(), 1728);
        ASSERT_EQ(read.height(), original.height());
        EngineBitmap part;
        ASSERT_EQ(engine::copyRect(read, original.image().rect(), &part), EngineSuccess);
        EXPECT_EQ(maxChannelDifference(original, part), 0);
        // The padding is white.
        EXPECT_EQ(read.pixel(1000, original.height() / 2), qRgb(255, 255, 255));
        break;
    }
    case Check::NotWritable:
        break;
    }
    if (c.keepsDepth) {
        EXPECT_EQ(read.bitsPerPixel(), bits);
    }
}

} // namespace

TEST(EngineRoundTrip, CoversEveryRowOfTheTable)
{
    for (const FormatRow &row : formatTable()) {
        if (row.depths == 0)
            continue;
        const bool listed =
            std::any_of(std::begin(kCases), std::end(kCases),
                        [&row](const RowCase &c) { return c.format == row.number; });
        EXPECT_TRUE(listed) << row.number;
    }
}

TEST(EngineRoundTrip, EveryRowEveryDepthItSaves)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const RowCase &c : kCases) {
        for (int bits : saveDepths(c.format)) {
            SCOPED_TRACE(QStringLiteral("format %1 (%2), %3 bits")
                             .arg(c.format)
                             .arg(FormatName(c.format))
                             .arg(bits)
                             .toStdString());
            const EngineBitmap original = makeTestBitmap(bits);
            const QString path = FixExtension(
                dir.filePath(QStringLiteral("f%1_%2").arg(c.format).arg(bits)), c.format, false);
            const int rc = engine::saveFile(original, path, c.format, bits, 0);
            if (c.check == Check::NotWritable) {
                EXPECT_EQ(rc, EngineErrorNotSupported);
                continue;
            }
            ASSERT_EQ(rc, EngineSuccess);

            FileInfo info;
            ASSERT_EQ(engine::fileInfo(path, &info), EngineSuccess);
            EXPECT_EQ(FormatFromFileInfo(info), c.identifiesAs);
            EXPECT_EQ(info.height, original.height());
            if (c.check != Check::Fax) {
                EXPECT_EQ(info.width, original.width());
            }

            EngineBitmap read;
            ASSERT_EQ(engine::loadFile(path, &read), EngineSuccess);
            compare(c, bits, original, read);

            if (c.bySignature) {
                QByteArray bytes;
                ASSERT_EQ(engine::saveMemory(original, &bytes, c.format, bits, 0), EngineSuccess);
                EngineBitmap fromMemory;
                ASSERT_EQ(engine::loadMemory(bytes, &fromMemory), EngineSuccess);
                compare(c, bits, original, fromMemory);
            }
        }
    }
}

TEST(EngineRoundTrip, DepthsATableRowDoesNotSaveAreRefused)
{
    const EngineBitmap b = makeTestBitmap(24);
    QByteArray out;
    EXPECT_EQ(engine::saveMemory(b, &out, FormatGif, 24, 0), EngineErrorBadOptions);
    EXPECT_EQ(engine::saveMemory(b, &out, FormatCcittG4, 24, 0), EngineErrorBadOptions);
    EXPECT_EQ(engine::saveMemory(b, &out, FormatPhotoCd, 24, 0), EngineErrorNotSupported);
    EXPECT_EQ(engine::saveMemory(b, &out, 999, 24, 0), EngineErrorUnknownFormat);
    EXPECT_EQ(engine::saveMemory(b, &out, FormatJpeg420, 24, 1), EngineErrorBadOptions);
    EXPECT_EQ(engine::saveMemory(EngineBitmap(), &out, FormatBmp, 24, 0), EngineErrorNoBitmap);
    EXPECT_TRUE(out.isEmpty());
}

TEST(EngineRoundTrip, BlobStoreFormatsWork)
{
    // The three JPEG variants, LZW TIFF and the 1-bit format that stored pictures use.
    const EngineBitmap colour = makeTestBitmap(24, 64, 48);
    for (int format : {FormatJpeg, FormatJpeg422, FormatJpeg420}) {
        QByteArray bytes;
        ASSERT_EQ(engine::saveMemory(colour, &bytes, format, 24, 20), EngineSuccess) << format;
        FileInfo info;
        ASSERT_EQ(engine::fileInfo(bytes, &info), EngineSuccess);
        EXPECT_EQ(info.format, FormatJpeg);
        EXPECT_EQ(info.compression, QStringLiteral("JPEG"));
        EXPECT_EQ(info.bitsPerPixel, 24);
        // The sampling factors of the first component tell the subsampling.
        const qsizetype sof = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        ASSERT_GT(sof, 0);
        const uchar factors = uchar(bytes[sof + 11]);
        const uchar expected = format == FormatJpeg ? 0x11 : format == FormatJpeg422 ? 0x21 : 0x22;
        EXPECT_EQ(factors, expected) << format;
    }
    const EngineBitmap mono = makeTestBitmap(1, 64, 48);
    QByteArray bytes;
    ASSERT_EQ(engine::saveMemory(mono, &bytes, FormatMonochrome, 1, 0), EngineSuccess);
    FileInfo info;
    ASSERT_EQ(engine::fileInfo(bytes, &info), EngineSuccess);
    EXPECT_EQ(info.format, FormatMonochrome);
    EXPECT_EQ(info.compression, QStringLiteral("LEAD"));
    EXPECT_EQ(info.bitsPerPixel, 1);
    ASSERT_EQ(engine::saveMemory(colour, &bytes, FormatTifLzw, 24, 0), EngineSuccess);
    ASSERT_EQ(engine::fileInfo(bytes, &info), EngineSuccess);
    EXPECT_EQ(FormatFromFileInfo(info), FormatTifLzw);
    EXPECT_EQ(FormatName(FormatFromFileInfo(info)), QStringLiteral("TIFF LZW Bitmap (TIF)"));
}

TEST(EngineRoundTrip, QualityFactorRunsFromBestToSmallest)
{
    EngineBitmap photo;
    ASSERT_EQ(photo.initialize(160, 120, 24), EngineSuccess);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            photo.image().setPixel(x, y, qRgb((x * x + y * 7) & 255, (x * y) & 255, (y * 3) & 255));
    qsizetype previous = std::numeric_limits<qsizetype>::max();
    double previousPsnr = 100;
    for (int factor : {2, 20, 60, 120, 200, 255}) {
        QByteArray bytes;
        ASSERT_EQ(engine::saveMemory(photo, &bytes, FormatJpeg420, 24, factor), EngineSuccess);
        EngineBitmap back;
        ASSERT_EQ(engine::loadMemory(bytes, &back), EngineSuccess);
        const double p = psnr(photo, back);
        EXPECT_LT(bytes.size(), previous) << factor;
        EXPECT_LE(p, previousPsnr + 0.01) << factor;
        previous = bytes.size();
        previousPsnr = p;
    }
    int last = 101;
    for (int f = 2; f <= 255; ++f) {
        const int q = engine::jpegQualityForFactor(f);
        EXPECT_LE(q, last);
        EXPECT_GE(q, 1);
        last = q;
    }
    EXPECT_EQ(engine::jpegQualityForFactor(2), 100);
    EXPECT_EQ(engine::jpegQualityForFactor(255), 1);
    EXPECT_EQ(engine::jpegQualityForFactor(0), engine::jpegQualityForFactor(20));
}
