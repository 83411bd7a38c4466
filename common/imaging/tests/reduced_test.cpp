// PNG and TIFF pictures wanted small (thumbnails) are shrunk while they are read: the result is
// near the box instead of the picture's full size, and looks like the full picture shrunk.
#include "engine_testutil.h"

#include "imaging/engine.h"

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QSize kBox(200, 143);
const char kPhotograph[] = "/usr/share/backgrounds/mate/nature/Storm.jpg";

// A real photograph (1920 x 1280) as 8-bit RGB; with alpha, a soft gradient of opacity.
QImage photograph(bool alpha)
{
    QImage image(QString::fromLatin1(kPhotograph));
    if (image.isNull())
        return image;
    image = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (alpha) {
        for (int y = 0; y < image.height(); ++y) {
            uchar *p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                p[x * 4 + 3] = uchar(255 - (x * 64 / image.width()));
        }
    }
    return image;
}

void appendBytes(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(n));
}

void noFlush(png_structp) {}

// A PNG file of the picture (RGB888 or RGBA8888), Adam7-interlaced when asked.
QByteArray pngOf(const QImage &image, bool interlaced)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return QByteArray();
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    const bool alpha = image.format() == QImage::Format_RGBA8888;
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    std::vector<png_bytep> rows(size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        rows[size_t(y)] = const_cast<png_bytep>(image.constScanLine(y));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A TIFF file of RGB888 scanlines, in strips of 16 rows; with `reduced`, a copy at a quarter of
// the size follows as a reduced-resolution subfile, drawn in solid blue so that a test can
// tell which of the two was read.
QByteArray tiffOf(const QImage &image, bool reduced)
{
    const QString path = QStringLiteral("/tmp/lumora-reduced-%1.tif").arg(qint64(::getpid()));
    TIFF *tif = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tif)
        return QByteArray();
    auto writePage = [tif](const QImage &page, bool subfile) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(subfile ? FILETYPE_REDUCEDIMAGE : 0));
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(page.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(page.height()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(16));
        for (int y = 0; y < page.height(); ++y)
            TIFFWriteScanline(tif, const_cast<uchar *>(page.constScanLine(y)), uint32_t(y), 0);
        TIFFWriteDirectory(tif);
    };
    writePage(image, false);
    if (reduced) {
        QImage small(image.width() / 4, image.height() / 4, QImage::Format_RGB888);
        small.fill(QColor(0, 0, 255));
        writePage(small, true);
    }
    TIFFClose(tif);
    const QByteArray bytes = readAll(path);
    QFile::remove(path);
    return bytes;
}

// The picture fitted into the box as the store shrinks a thumbnail (the engine's smooth
// resampling), as 24-bit RGB.
EngineBitmap fitted(const EngineBitmap &picture)
{
    EngineBitmap out;
    out.setImage(picture.image().convertToFormat(QImage::Format_RGB888), 24);
    const QSize fit = picture.size().scaled(kBox, Qt::KeepAspectRatio);
    engine::resample(&out, fit.width(), fit.height());
    return out;
}

TEST(ReducedDecoding, PngAndTiffThumbnailsShrinkWhileReadingAndMatchTheFullPicture)
{
    const QImage rgb = photograph(false);
    const QImage rgba = photograph(true);
    ASSERT_FALSE(rgb.isNull()) << "mate-backgrounds is missing";
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"PNG", pngOf(rgb, false)},
        {"interlaced PNG", pngOf(rgb, true)},
        {"interlaced PNG with alpha", pngOf(rgba, true)},
        {"TIFF strips", tiffOf(rgb, false)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EngineBitmap full, reduced;
        ASSERT_EQ(engine::loadMemory(c.bytes, &full), EngineSuccess);
        LoadOptions options;
        options.targetSize = kBox;
        ASSERT_EQ(engine::loadMemory(c.bytes, &reduced, options), EngineSuccess);
        EXPECT_EQ(reduced.bitsPerPixel(), full.bitsPerPixel());
        // Never smaller than the picture fitted into the box, and under four times its size:
        // the picture was not decoded whole.
        const QSize fit = fitted(full).size();
        EXPECT_GE(reduced.width(), fit.width());
        EXPECT_GE(reduced.height(), fit.height());
        EXPECT_LT(reduced.width(), 4 * fit.width());
        EXPECT_LT(reduced.height(), 4 * fit.height());
        // Shrunk to the thumbnail, it is the full picture shrunk, within what two ways of
        // averaging pixels differ by (49 dB and 6 levels at most for this photograph): at
        // least 40 dB, no channel further off than 16 levels.
        const EngineBitmap a = fitted(full), b = fitted(reduced);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_GE(psnr(a, b), 40.0);
        EXPECT_LE(maxChannelDifference(a, b), 16);
    }
}

TEST(ReducedDecoding, TiffReadsItsReducedSubfileWhenItCoversTheBox)
{
    const QImage rgb = photograph(false);
    ASSERT_FALSE(rgb.isNull()) << "mate-backgrounds is missing";
    const QByteArray bytes = tiffOf(rgb, true);
    ASSERT_FALSE(bytes.isEmpty());
    struct Case
    {
        QSize box;
        bool subfile; // the quarter-size copy (480 x 320) covers the box
    };
    for (const Case &c : {Case{kBox, true}, Case{QSize(900, 600), false}, Case{QSize(), false}}) {
        SCOPED_TRACE(c.box.width());
        LoadOptions options;
        options.targetSize = c.box;
        EngineBitmap picture;
        ASSERT_EQ(engine::loadMemory(bytes, &picture, options), EngineSuccess);
        const QRgb centre = picture.pixel(picture.width() / 2, picture.height() / 2);
        EXPECT_EQ(centre == qRgb(0, 0, 255), c.subfile);
        if (c.subfile) {
            EXPECT_EQ(picture.size(), QSize(480, 320));
        } else if (!c.box.isValid()) {
            EXPECT_EQ(picture.size(), rgb.size());
        }
    }
}

} // namespace
