// Engine behaviour beyond the format round trips: damaged and oversized data, outside data,
// reduced JPEG decoding, colour resolution, geometry, effects, DIBs and the error report.
#include "engine_testutil.h"
#include "imaging/engine.h"
#include "imaging/engine_p.h"
#include "imaging/formats.h"

#include "testsupport.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray saved(const EngineBitmap &b, int format, int bits)
{
    QByteArray out;
    EXPECT_EQ(engine::saveMemory(b, &out, format, bits, 0), EngineSuccess) << format;
    return out;
}

quint32 get32le(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uchar(b.at(at + i));
    return v;
}

quint16 get16le(const QByteArray &b, qsizetype at)
{
    return quint16(uchar(b.at(at)) | (uchar(b.at(at + 1)) << 8));
}

void put32be(QByteArray &b, qsizetype at, quint32 v)
{
    qToBigEndian<quint32>(v, reinterpret_cast<uchar *>(b.data()) + at);
}

void put16be(QByteArray &b, qsizetype at, quint16 v)
{
    qToBigEndian<quint16>(v, reinterpret_cast<uchar *>(b.data()) + at);
}

void put32le(QByteArray &b, qsizetype at, quint32 v)
{
    qToLittleEndian<quint32>(v, reinterpret_cast<uchar *>(b.data()) + at);
}

void put16le(QByteArray &b, qsizetype at, quint16 v)
{
    qToLittleEndian<quint16>(v, reinterpret_cast<uchar *>(b.data()) + at);
}

// Files of our own coders whose header now claims a picture far above the limits.
struct Oversized
{
    const char *name;
    QByteArray bytes;
};

std::vector<Oversized> oversizedFiles()
{
    std::vector<Oversized> v;
    const EngineBitmap colour = makeTestBitmap(24, 16, 16);
    const EngineBitmap mono = makeTestBitmap(1, 16, 16);
    {
        QByteArray b = saved(colour, FormatBmp, 24);
        put32le(b, 18, 40000);
        put32le(b, 22, 40000);
        v.push_back({"BMP", b});
    }
    {
        QByteArray b = saved(colour, FormatPng, 24);
        put32be(b, 16, 30000);
        put32be(b, 20, 30000); // 900 megapixels, each side within 32000
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 12), 17));
        put32be(b, 29, crc);
        v.push_back({"PNG", b});
    }
    {
        QByteArray b = saved(colour, FormatPng, 24);
        put32be(b, 16, 40000); // one side beyond 32000, few pixels
        put32be(b, 20, 10);
        const quint32 crc =
            quint32(crc32(0, reinterpret_cast<const Bytef *>(b.constData() + 12), 17));
        put32be(b, 29, crc);
        v.push_back({"PNG, wide", b});
    }
    {
        QByteArray b = saved(makeTestBitmap(8, 16, 16), FormatGif, 8);
        put16le(b, 6, 40000);
        put16le(b, 8, 40000);
        // The image descriptor follows the screen and its colour map.
        const qsizetype desc = b.indexOf(',', 13);
        put16le(b, desc + 5, 40000);
        put16le(b, desc + 7, 40000);
        v.push_back({"GIF", b});
    }
    {
        QByteArray b = saved(colour, FormatJpeg420, 24);
        const qsizetype sof = b.indexOf(QByteArray("\xFF\xC0", 2));
        put16be(b, sof + 5, 60000);
        put16be(b, sof + 7, 60000);
        v.push_back({"JPEG", b});
    }
    {
        QByteArray b = saved(colour, FormatPsd, 24);
        put32be(b, 14, 33000);
        put32be(b, 18, 100);
        v.push_back({"PSD", b});
    }
    {
        QByteArray b = saved(mono, FormatMsp, 1);
        put16le(b, 4, 40000);
        put16le(b, 6, 40000);
        quint16 x = 0;
        for (int i = 0; i < 12; ++i)
            x ^= get16le(b, 2 * i);
        put16le(b, 24, x);
        v.push_back({"MSP", b});
    }
    {
        QByteArray b = saved(mono, FormatGemImg, 1);
        put16be(b, 12, 40000);
        put16be(b, 14, 40000);
        v.push_back({"GEM", b});
    }
    {
        // A TIFF whose width and length tags claim 50000 × 50000.
        QByteArray b = saved(colour, FormatTif, 24);
        const quint32 ifd = get32le(b, 4);
        const int count = get16le(b, ifd);
        for (int i = 0; i < count; ++i) {
            const qsizetype e = ifd + 2 + 12 * i;
            const int tag = get16le(b, e);
            if (tag == 256 || tag == 257) {
                put16le(b, e + 2, 4); // LONG
                put32le(b, e + 8, 50000);
            }
        }
        v.push_back({"TIFF", b});
    }
    return v;
}

} // namespace

TEST(EngineLimits, OversizedPicturesAreRefusedBeforeDecoding)
{
    for (const Oversized &o : oversizedFiles()) {
        SCOPED_TRACE(o.name);
        FileInfo info;
        EXPECT_EQ(engine::fileInfo(o.bytes, &info), EngineErrorTooLarge);
        EngineBitmap b;
        EXPECT_EQ(engine::loadMemory(o.bytes, &b), EngineErrorTooLarge);
        EXPECT_FALSE(b.isAllocated());
    }
    EngineBitmap b;
    EXPECT_EQ(b.initialize(32001, 10, 24), EngineErrorTooLarge);
    EXPECT_EQ(b.initialize(12000, 9000, 8), EngineErrorTooLarge);
    EXPECT_EQ(b.initialize(10000, 10000, 1), EngineSuccess);
}

TEST(EngineLimits, TruncatedAndDamagedFilesGiveErrorsNeverCrashes)
{
    const EngineBitmap colour = makeTestBitmap(24, 40, 30);
    const EngineBitmap palette = makeTestBitmap(8, 40, 30);
    const EngineBitmap mono = makeTestBitmap(1, 40, 30);
    struct Sample
    {
        int format;
        const EngineBitmap *bitmap;
        int bits;
        bool strict; // our own checks: a file cut in half must fail
    } samples[] = {
        {FormatBmp, &colour, 24, true},        {FormatBmp, &palette, 8, true},
        {FormatOs2Bmp, &palette, 8, true},     {FormatPng, &colour, 24, true},
        {FormatGif, &palette, 8, true},        {FormatJpeg420, &colour, 24, true},
        {FormatTif, &colour, 24, true},        {FormatTifLzw, &palette, 8, true},
        {FormatCcittG4, &mono, 1, true},       {FormatMonochrome, &mono, 1, true},
        {FormatTifJpeg, &colour, 24, true},    {FormatPsd, &colour, 24, true},
        {FormatPsd, &palette, 8, true},        {FormatGemImg, &mono, 1, true},
        {FormatMsp, &mono, 1, true},           {FormatPcx, &palette, 8, false},
        {FormatSunRaster, &colour, 24, false}, {FormatCals, &mono, 1, false},
    };
    for (const Sample &s : samples) {
        SCOPED_TRACE(FormatName(s.format).toStdString());
        const QByteArray whole = saved(*s.bitmap, s.format, s.bits);
        ASSERT_FALSE(whole.isEmpty());
        for (qsizetype cut = 0; cut < whole.size();
             cut += std::max<qsizetype>(1, whole.size() / 97)) {
            const QByteArray part = whole.left(cut);
            EngineBitmap b;
            FileInfo info;
            const int infoRc = engine::fileInfo(part, &info);
            const int rc = engine::loadMemory(part, &b);
            EXPECT_NE(infoRc, 0);
            EXPECT_TRUE(rc == EngineSuccess || rc < 0);
            if (s.strict && cut == whole.size() / 2) {
                EXPECT_LT(rc, 0) << "cut at " << cut;
            }
        }
        // Damaged bytes everywhere after the signature.
        for (int seed = 1; seed <= 40; ++seed) {
            QByteArray bad = whole;
            quint32 r = quint32(seed) * 2654435761u;
            for (int k = 0; k < 8; ++k) {
                r = r * 1103515245u + 12345u;
                const qsizetype at =
                    8 + qsizetype(r % quint32(std::max<qsizetype>(1, bad.size() - 8)));
                bad[at] = char(r >> 16);
            }
            EngineBitmap b;
            const int rc = engine::loadMemory(bad, &b);
            EXPECT_TRUE(rc == EngineSuccess || rc < 0);
            if (rc == EngineSuccess) {
                EXPECT_TRUE(b.isAllocated());
            }
        }
    }
    EngineBitmap b;
    EXPECT_EQ(engine::loadMemory(QByteArray(), &b), EngineErrorFileRead);
    EXPECT_EQ(engine::loadMemory(QByteArray("not a picture at all"), &b), EngineErrorUnknownFormat);
}

TEST(EngineFiles, PathErrors)
{
    QTemporaryDir dir;
    EngineBitmap b;
    FileInfo info;
    EXPECT_EQ(engine::fileInfo(dir.filePath(QStringLiteral("missing.png")), &info),
              EngineErrorFileNotFound);
    EXPECT_EQ(engine::loadFile(dir.filePath(QStringLiteral("missing.png")), &b),
              EngineErrorFileNotFound);
    EXPECT_EQ(engine::loadFile(QString(), &b), EngineErrorInvalidFileName);
    EXPECT_EQ(engine::loadFile(dir.path(), &b), EngineErrorFileOpen);
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    writeAll(text, "hello, this is no picture");
    EXPECT_EQ(engine::fileInfo(text, &info), EngineErrorUnknownFormat);
    // Rows of the table that nobody can read answer "not supported".
    const QString fax = dir.filePath(QStringLiteral("page.fxs"));
    writeAll(fax, QByteArray(300, '\x11'));
    EXPECT_EQ(engine::loadFile(fax, &b), EngineErrorNotSupported);
    EXPECT_EQ(engine::saveFile(makeTestBitmap(24), dir.filePath(QStringLiteral("x/y/z.bmp")),
                               FormatBmp, 24),
              EngineErrorInvalidFileName);
    EXPECT_EQ(engine::saveFile(makeTestBitmap(24), QString(), FormatBmp, 24),
              EngineErrorInvalidFileName);
}

TEST(EngineOutsideData, OnlyTheCommonCodersDecodeIt)
{
    const EngineBitmap palette = makeTestBitmap(8);
    const EngineBitmap colour = makeTestBitmap(24);
    for (int format : {FormatJpeg420, FormatPng, FormatBmp, FormatTifLzw}) {
        const QByteArray bytes = saved(colour, format, 24);
        EngineBitmap b;
        EXPECT_EQ(engine::loadUntrustedMemory(bytes, &b), EngineSuccess) << format;
    }
    EngineBitmap b;
    EXPECT_EQ(engine::loadUntrustedMemory(saved(palette, FormatGif, 8), &b), EngineSuccess);
    for (int format : {FormatPcx, FormatPsd, FormatSunRaster, FormatEps}) {
        const int bits = format == FormatEps ? 8 : 24;
        const QByteArray bytes = saved(bits == 8 ? palette : colour, format, bits);
        EngineBitmap out;
        EXPECT_EQ(engine::loadUntrustedMemory(bytes, &out), EngineErrorNotSupported) << format;
        EXPECT_FALSE(out.isAllocated());
        FileInfo info;
        EXPECT_EQ(engine::fileInfo(bytes, &info, DataSource::Outside), EngineErrorNotSupported);
        EXPECT_EQ(engine::fileInfo(bytes, &info, DataSource::Trusted), EngineSuccess);
    }
}

TEST(EngineJpeg, ReducedDecodeNeverDecodesFullSize)
{
    EngineBitmap photo;
    ASSERT_EQ(photo.initialize(1600, 1200, 24), EngineSuccess);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            photo.image().setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    const QByteArray bytes = saved(photo, FormatJpeg420, 24);
    struct Case
    {
        QSize box;
        QSize expected;
    } cases[] = {
        {QSize(200, 143), QSize(200, 150)}, // 1/8
        {QSize(400, 300), QSize(400, 300)}, // 2/8
        {QSize(401, 301), QSize(600, 450)}, // 3/8
        {QSize(1600, 1200), QSize(1600, 1200)}, {QSize(), QSize(1600, 1200)},
    };
    for (const Case &c : cases) {
        LoadOptions o;
        o.targetSize = c.box;
        EngineBitmap b;
        ASSERT_EQ(engine::loadMemory(bytes, &b, o), EngineSuccess);
        EXPECT_EQ(b.size(), c.expected) << c.box.width() << "x" << c.box.height();
        EXPECT_EQ(b.bitsPerPixel(), 24);
    }
    LoadOptions grey;
    grey.bitsPerPixel = 8;
    EngineBitmap g;
    ASSERT_EQ(engine::loadMemory(bytes, &g, grey), EngineSuccess);
    EXPECT_EQ(g.bitsPerPixel(), 8);
    LoadOptions argb;
    argb.bitsPerPixel = 32;
    EngineBitmap a;
    ASSERT_EQ(engine::loadMemory(bytes, &a, argb), EngineSuccess);
    EXPECT_EQ(a.bitsPerPixel(), 32);
    EXPECT_EQ(qAlpha(a.pixel(10, 10)), 255);
    EngineBitmap full;
    ASSERT_EQ(engine::loadMemory(bytes, &full), EngineSuccess);
    EXPECT_EQ(a.pixel(100, 100), full.pixel(100, 100) | 0xff000000u);
    // The fitted size of a box follows the documented rounding.
    EXPECT_EQ(detail::fitSize(640, 480, QSize(200, 143)), QSize(191, 143));
    EXPECT_EQ(detail::fitSize(300, 100, QSize(200, 143)), QSize(200, 67));
}

// libjpeg-turbo on its own, every scan read, at scale 1/8.
EngineBitmap referenceEighth(const QByteArray &bytes)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    EngineBitmap b;
    b.initialize(int(cinfo.output_width), int(cinfo.output_height), 24);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = b.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return b;
}

// A progressive file as libjpeg writes one, with its standard scan script.
QByteArray progressiveJpeg(const EngineBitmap &photo, bool grey, int lumaSampling, int restartRows)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(photo.width());
    c.image_height = JDIMENSION(photo.height());
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    if (!grey) {
        c.comp_info[0].h_samp_factor = lumaSampling;
        c.comp_info[0].v_samp_factor = lumaSampling;
    }
    c.restart_in_rows = restartRows;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uchar> row(std::size_t(photo.width()) * 3);
    while (c.next_scanline < c.image_height) {
        const int y = int(c.next_scanline);
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb px = photo.pixel(x, y);
            if (grey) {
                row[std::size_t(x)] = uchar(qGray(px));
            } else {
                row[std::size_t(x) * 3] = uchar(qRed(px));
                row[std::size_t(x) * 3 + 1] = uchar(qGreen(px));
                row[std::size_t(x) * 3 + 2] = uchar(qBlue(px));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    jpeg_destroy_compress(&c);
    return out;
}

// Where each scan of a JPEG file starts.
std::vector<qsizetype> scanOffsets(const QByteArray &bytes)
{
    std::vector<qsizetype> offsets;
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i)
        if (uchar(bytes[i]) == 0xFF && uchar(bytes[i + 1]) == 0xDA)
            offsets.push_back(i);
    return offsets;
}

// A picture with detail in every block and every colour.
EngineBitmap patternPhoto(int width, int height)
{
    EngineBitmap photo;
    photo.initialize(width, height, 24);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            photo.image().setPixel(x, y, qRgb((x * 3 + y) & 255, (y * 2) & 255, (x ^ y) & 255));
    return photo;
}

// A thumbnail-sized load of the file gives the same pixels as libjpeg reading every scan at
// that scale; returns that reference.
EngineBitmap expectEighthAsFullRead(const QByteArray &bytes)
{
    LoadOptions o;
    o.targetSize = QSize(100, 75);
    EngineBitmap fast;
    EXPECT_EQ(engine::loadMemory(bytes, &fast, o), EngineSuccess);
    EngineBitmap reference = referenceEighth(bytes);
    EXPECT_EQ(fast.size(), reference.size());
    EXPECT_EQ(maxChannelDifference(fast, reference), 0);
    return reference;
}

TEST(EngineJpeg, ProgressiveThumbnailsReadOnlyTheScansTheyNeed)
{
    const EngineBitmap photo = patternPhoto(803, 597);

    struct Case
    {
        const char *name;
        bool grey;
        int lumaSampling; // 2: colour at half resolution, 1: at full
        int restartRows;
    };
    const Case cases[] = {
        {"colour 4:2:0", false, 2, 0},
        {"colour 4:4:4", false, 1, 0},
        {"grey", true, 1, 0},
        {"colour 4:2:0, restart markers", false, 2, 1},
        {"grey, restart markers", true, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = progressiveJpeg(photo, c.grey, c.lumaSampling, c.restartRows);
        ASSERT_FALSE(bytes.isEmpty());
        const EngineBitmap reference = expectEighthAsFullRead(bytes);
        LoadOptions o;
        o.targetSize = QSize(100, 75);

        // A file cut inside its last scan still gives its thumbnail, though not the picture.
        const std::vector<qsizetype> scans = scanOffsets(bytes);
        ASSERT_GE(scans.size(), 6u);
        const QByteArray cutLate = bytes.left((scans.back() + bytes.size()) / 2);
        EngineBitmap partial;
        EXPECT_EQ(engine::loadMemory(cutLate, &partial, o), EngineSuccess);
        EXPECT_EQ(maxChannelDifference(partial, reference), 0);
        EXPECT_EQ(engine::loadMemory(cutLate, &partial), EngineErrorFileRead);
        // Cut inside its first scan, it gives nothing.
        const QByteArray cutEarly = bytes.left((scans[0] + scans[1]) / 2);
        EXPECT_EQ(engine::loadMemory(cutEarly, &partial, o), EngineErrorFileRead);
    }
}

TEST(EngineJpeg, ProgressiveThumbnailsOfOtherWriters)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!haveTool(python))
        GTEST_SKIP();
    QTemporaryDir dir;
    const EngineBitmap photo = patternPhoto(800, 600);
    const QString png = dir.filePath(QStringLiteral("in.png"));
    const QString jpg = dir.filePath(QStringLiteral("p.jpg"));
    ASSERT_EQ(engine::saveFile(photo, png, FormatPng, 24), EngineSuccess);
    if (!runTool(python, {QStringLiteral("-c"),
                          QStringLiteral("import sys;from PIL import Image;Image.open(sys.argv[1])"
                                         ".save(sys.argv[2],quality=90,progressive=True)"),
                          png, jpg}))
        GTEST_SKIP() << "no imaging library for Python";
    const QByteArray bytes = readAll(jpg);
    expectEighthAsFullRead(bytes);
    // A larger picture still reads the whole file.
    LoadOptions o;
    o.targetSize = QSize(400, 300);
    EngineBitmap half;
    ASSERT_EQ(engine::loadMemory(bytes, &half, o), EngineSuccess);
    EXPECT_EQ(half.size(), QSize(400, 300));
}

TEST(EngineColourResolution, ReductionsKeepWhatFitsAndDitherTheRest)
{
    // Twelve colours: an optimised 4-bit reduction keeps them exactly.
    EngineBitmap few;
    few.initialize(30, 20, 24);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            few.image().setPixel(x, y, qRgb((x % 4) * 80, (y % 3) * 120, 30));
    EngineBitmap four = few;
    ASSERT_EQ(engine::changeBitsPerPixel(&four, 4), EngineSuccess);
    EXPECT_EQ(four.bitsPerPixel(), 4);
    EXPECT_LE(four.palette().size(), 16);
    EXPECT_EQ(maxChannelDifference(few, four), 0);

    // The fixed palette: 256 entries, the first 16 the standard colours.
    const QVector<QRgb> &fixed = engine::fixedPalette();
    ASSERT_EQ(fixed.size(), 256);
    EXPECT_EQ(fixed[0], qRgb(0, 0, 0));
    EXPECT_EQ(fixed[15], qRgb(255, 255, 255));
    EngineBitmap eight = few;
    ASSERT_EQ(
        engine::changeBitsPerPixel(&eight, 8, engine::Dither::None, engine::PaletteChoice::Fixed),
        EngineSuccess);
    EXPECT_EQ(eight.palette(), fixed);

    // Mid grey in 1 bit: plain reduction is all one colour, dithering mixes both.
    EngineBitmap grey;
    grey.initialize(64, 64, 24);
    grey.image().fill(qRgb(128, 128, 128));
    EngineBitmap plain = grey, dithered = grey;
    ASSERT_EQ(engine::changeBitsPerPixel(&plain, 1), EngineSuccess);
    ASSERT_EQ(engine::changeBitsPerPixel(&dithered, 1, engine::Dither::FloydSteinberg),
              EngineSuccess);
    int whitePlain = 0, whiteDithered = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            whitePlain += plain.pixel(x, y) == qRgb(255, 255, 255);
            whiteDithered += dithered.pixel(x, y) == qRgb(255, 255, 255);
        }
    EXPECT_TRUE(whitePlain == 0 || whitePlain == 64 * 64);
    EXPECT_GT(whiteDithered, 64 * 64 * 4 / 10);
    EXPECT_LT(whiteDithered, 64 * 64 * 6 / 10);

    // Many colours to 8 bits with an optimised palette stay close.
    const EngineBitmap photo = makeTestBitmap(24, 64, 64);
    EngineBitmap reduced = photo;
    ASSERT_EQ(engine::changeBitsPerPixel(&reduced, 8), EngineSuccess);
    EXPECT_GE(psnr(photo, reduced), 30);
    for (int bits : {16, 24, 32}) {
        EngineBitmap up = makeTestBitmap(8);
        const EngineBitmap before = up;
        ASSERT_EQ(engine::changeBitsPerPixel(&up, bits), EngineSuccess);
        EXPECT_EQ(up.bitsPerPixel(), bits);
        if (bits != 16) {
            EXPECT_EQ(maxChannelDifference(before, up), 0);
        }
    }
    EngineBitmap none;
    EXPECT_EQ(engine::changeBitsPerPixel(&none, 8), EngineErrorNoBitmap);
    EngineBitmap odd = makeTestBitmap(24);
    EXPECT_EQ(engine::changeBitsPerPixel(&odd, 2), EngineErrorInvalidParameter);
}

TEST(EngineGeometry, RotateFlipCropResize)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const EngineBitmap src = makeTestBitmap(bits, 13, 7);
        EngineBitmap r = src;
        ASSERT_EQ(engine::rotate(&r, 90, true), EngineSuccess);
        ASSERT_EQ(r.size(), QSize(7, 13));
        EXPECT_EQ(r.bitsPerPixel(), bits);
        bool same = true;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                same &= r.pixel(6 - y, x) == src.pixel(x, y); // clockwise
        EXPECT_TRUE(same);
        EngineBitmap back = r;
        ASSERT_EQ(engine::rotate(&back, -90, true), EngineSuccess);
        EXPECT_EQ(maxChannelDifference(src, back), 0);
        EngineBitmap half = src;
        ASSERT_EQ(engine::rotate(&half, 180, true), EngineSuccess);
        EXPECT_EQ(half.pixel(0, 0), src.pixel(12, 6));

        EngineBitmap f = src;
        ASSERT_EQ(engine::flip(&f), EngineSuccess);
        EXPECT_EQ(f.pixel(3, 0), src.pixel(3, 6));
        EngineBitmap m = src;
        ASSERT_EQ(engine::reverse(&m), EngineSuccess);
        EXPECT_EQ(m.pixel(0, 2), src.pixel(12, 2));

        EngineBitmap c = src;
        ASSERT_EQ(engine::crop(&c, QRect(10, 5, 10, 10)), EngineSuccess); // clipped
        EXPECT_EQ(c.size(), QSize(3, 2));
        EXPECT_EQ(c.pixel(0, 0), src.pixel(10, 5));
        EXPECT_EQ(c.bitsPerPixel(), bits);

        EngineBitmap z = src;
        ASSERT_EQ(engine::resize(&z, 26, 14), EngineSuccess);
        EXPECT_EQ(z.bitsPerPixel(), bits);
        EXPECT_EQ(z.pixel(2 * 5, 2 * 3), src.pixel(5, 3));
    }
    EngineBitmap pal = makeTestBitmap(8, 40, 30);
    const QVector<QRgb> colours = pal.palette();
    ASSERT_EQ(engine::rotate(&pal, 30, true, qRgb(255, 255, 255)), EngineSuccess);
    EXPECT_GT(pal.width(), 40);
    EXPECT_EQ(pal.palette(), colours); // no new colours appear
    EngineBitmap keep = makeTestBitmap(24, 40, 30);
    ASSERT_EQ(engine::rotate(&keep, 30, false, qRgb(255, 0, 0)), EngineSuccess);
    EXPECT_EQ(keep.size(), QSize(40, 30));
    EXPECT_EQ(keep.pixel(0, 0), qRgb(255, 0, 0));

    EngineBitmap smooth = makeTestBitmap(24, 40, 30);
    ASSERT_EQ(engine::resample(&smooth, 20, 15), EngineSuccess);
    EXPECT_EQ(smooth.size(), QSize(20, 15));
    EngineBitmap indexed = makeTestBitmap(8);
    EXPECT_EQ(engine::resample(&indexed, 20, 15), EngineErrorWrongDepth);
    EngineBitmap out;
    EXPECT_EQ(engine::copyRect(makeTestBitmap(8), QRect(100, 100, 5, 5), &out),
              EngineErrorInvalidParameter);
}

TEST(EngineEffects, ToneAndFilterOperations)
{
    const EngineBitmap src = makeTestBitmap(24, 32, 32);
    EngineBitmap inv = src;
    ASSERT_EQ(engine::invert(&inv), EngineSuccess);
    EXPECT_EQ(inv.pixel(3, 4), qRgb(255 - qRed(src.pixel(3, 4)), 255 - qGreen(src.pixel(3, 4)),
                                    255 - qBlue(src.pixel(3, 4))));
    ASSERT_EQ(engine::invert(&inv), EngineSuccess);
    EXPECT_EQ(maxChannelDifference(src, inv), 0);
    EngineBitmap mono = makeTestBitmap(1);
    const EngineBitmap monoBefore = mono;
    ASSERT_EQ(engine::invert(&mono), EngineSuccess);
    EXPECT_EQ(mono.palette(), monoBefore.palette());
    EXPECT_NE(mono.pixel(0, 0), monoBefore.pixel(0, 0));

    EngineBitmap post = src;
    ASSERT_EQ(engine::posterize(&post, 2), EngineSuccess);
    for (int x = 0; x < 32; ++x) {
        const int r = qRed(post.pixel(x, 7));
        EXPECT_TRUE(r == 0 || r == 255);
    }
    EngineBitmap bright = src;
    ASSERT_EQ(engine::brightness(&bright, 1000), EngineSuccess);
    EXPECT_EQ(bright.pixel(5, 5), qRgb(255, 255, 255));
    EngineBitmap flat = src;
    ASSERT_EQ(engine::contrast(&flat, -1000), EngineSuccess);
    EXPECT_LE(std::abs(qRed(flat.pixel(0, 0)) - 128), 1);
    EXPECT_LE(std::abs(qRed(flat.pixel(31, 31)) - 128), 1);
    EngineBitmap palette = makeTestBitmap(8);
    ASSERT_EQ(engine::brightness(&palette, 200), EngineSuccess); // palette entries change
    EXPECT_EQ(palette.bitsPerPixel(), 8);
    EXPECT_EQ(engine::brightness(&palette, 1001), EngineErrorInvalidParameter);

    EngineBitmap tiles = src;
    ASSERT_EQ(engine::mosaic(&tiles, 8), EngineSuccess);
    EXPECT_EQ(tiles.pixel(0, 0), tiles.pixel(7, 7));
    EXPECT_EQ(tiles.pixel(8, 8), tiles.pixel(15, 15));

    EngineBitmap plain;
    plain.initialize(16, 16, 24);
    plain.image().fill(qRgb(90, 90, 90));
    ASSERT_EQ(engine::emboss(&plain, 7, 300), EngineSuccess);
    EXPECT_EQ(plain.pixel(8, 8), qRgb(128, 128, 128));

    // A step edge: sharpening steepens it, blurring softens it.
    EngineBitmap step;
    step.initialize(32, 8, 24);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            step.image().setPixel(x, y, x < 16 ? qRgb(60, 60, 60) : qRgb(180, 180, 180));
    EngineBitmap blurred = step, sharpened = step;
    ASSERT_EQ(engine::blur(&blurred, 500), EngineSuccess);
    ASSERT_EQ(engine::sharpen(&sharpened, 500), EngineSuccess);
    EXPECT_GT(qRed(blurred.pixel(15, 4)), 60);
    EXPECT_LT(qRed(sharpened.pixel(15, 4)), 60);
    EngineBitmap negative = step;
    ASSERT_EQ(engine::sharpen(&negative, -500), EngineSuccess); // negative values blur
    EXPECT_GT(qRed(negative.pixel(15, 4)), 60);
    EngineBitmap indexedBlur = makeTestBitmap(8);
    ASSERT_EQ(engine::blur(&indexedBlur, 200), EngineSuccess);
    EXPECT_EQ(indexedBlur.bitsPerPixel(), 8);
    EngineBitmap empty;
    EXPECT_EQ(engine::invert(&empty), EngineErrorNoBitmap);
}

TEST(EngineBitmap, DibRowsAndPainting)
{
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(bits);
        const EngineBitmap src = makeTestBitmap(bits, 19, 5);
        QByteArray dib;
        ASSERT_EQ(src.toDib(&dib), EngineSuccess);
        EXPECT_EQ(get32le(dib, 0), 40u);
        EXPECT_EQ(get16le(dib, 14), bits);
        EngineBitmap back;
        ASSERT_EQ(back.fromDib(dib), EngineSuccess);
        EXPECT_EQ(back.bitsPerPixel(), bits);
        EXPECT_EQ(maxChannelDifference(src, back), 0);

        // Rows out and in again in the packed form.
        EngineBitmap copy;
        ASSERT_EQ(copy.initialize(19, 5, bits), EngineSuccess);
        if (bits <= 8)
            copy.setPalette(src.palette());
        std::vector<uchar> row(size_t(src.packedRowBytes()));
        for (int y = 0; y < 5; ++y) {
            ASSERT_EQ(src.getRow(y, row.data(), int(row.size())), src.packedRowBytes());
            ASSERT_EQ(copy.putRow(y, row.data(), int(row.size())), src.packedRowBytes());
        }
        EXPECT_EQ(maxChannelDifference(src, copy), 0);
        EXPECT_LT(src.getRow(5, row.data(), int(row.size())), 0);
    }
    EngineBitmap four = makeTestBitmap(4, 3, 1);
    uchar packed[2] = {0, 0};
    ASSERT_EQ(four.getRow(0, packed, 2), 2);
    EXPECT_EQ(packed[0],
              uchar((four.image().pixelIndex(0, 0) << 4) | four.image().pixelIndex(1, 0)));
    EngineBitmap none;
    QByteArray dib;
    EXPECT_EQ(none.toDib(&dib), EngineErrorNoBitmap);
    EXPECT_LT(none.fromDib(QByteArray("\x28\0\0\0short", 9)), 0);

    EngineBitmap red;
    red.initialize(4, 4, 24);
    red.image().fill(qRgb(255, 0, 0));
    QImage target(40, 40, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        ASSERT_EQ(engine::paint(&p, red, QRect(0, 0, 4, 4), QRect(10, 10, 20, 20), false),
                  EngineSuccess);
    }
    EXPECT_EQ(target.pixel(20, 20), qRgb(255, 0, 0));
    EXPECT_EQ(target.pixel(5, 5), qRgb(255, 255, 255));
}

TEST(EngineErrors, ReportShowsTheMessageForEachCode)
{
    struct Case
    {
        int code;
        const char *expected; // nullptr: nothing at all
    } cases[] = {
        {EngineErrorCancelled, nullptr},
        {EngineErrorReported, nullptr},
        {EngineErrorUnknownFormat, "Error reading image file /x.pcx\n\nUnknown image file format"},
        {EngineErrorNotSupported,
         "Error reading image file /x.pcx\n\nThe image file format is not supported, or "
         "incorrect options were specified for this format."},
        {EngineErrorBadOptions,
         "Error reading image file /x.pcx\n\nThe image file format is not supported, or "
         "incorrect options were specified for this format."},
        {EngineErrorFileNotFound, "Error reading image file /x.pcx\n\nThe file could not be found"},
        {EngineErrorFileRead, "Error reading image file /x.pcx\n\nError -7"},
        {EngineErrorNoMemory, "Error reading image file /x.pcx\n\nOut of memory."},
        {EngineErrorTooLarge, "Error reading image file /x.pcx\n\nThe picture is too large: more "
                              "than 100 million pixels or 32000 pixels a side."},
        {EngineErrorInvalidFileName, "Error reading image file /x.pcx\n\nInvalid file name."},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        reportEngineError(c.code, 16005, QStringLiteral("/x.pcx"));
        const auto boxes = capture.take();
        if (!c.expected) {
            EXPECT_TRUE(boxes.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << c.code;
        // Newest first: the caller's message leads, the engine's reason follows.
        EXPECT_EQ(boxes[0].text.toStdString(), c.expected) << c.code;
        EXPECT_EQ(boxes[0].severity, Severity::Warning);
    }
}

TEST(EngineMagick, ReducedLoadsOfTheLongTail)
{
    // A vector picture is rendered at a lower density for a small box.
    const EngineBitmap palette = makeTestBitmap(8, 200, 100);
    QByteArray eps;
    ASSERT_EQ(engine::saveMemory(palette, &eps, FormatEps, 8, 0), EngineSuccess);
    LoadOptions o;
    o.targetSize = QSize(50, 50);
    EngineBitmap small;
    ASSERT_EQ(engine::loadMemory(eps, &small, o), EngineSuccess);
    EXPECT_LT(small.width(), 200);
    EXPECT_GE(small.width(), 50);
    EXPECT_NEAR(double(small.width()) / small.height(), 2.0, 0.2);
    // Raster coders read the whole picture; the hint does not change it.
    QByteArray pcx;
    ASSERT_EQ(engine::saveMemory(palette, &pcx, FormatPcx, 8, 0), EngineSuccess);
    EngineBitmap whole;
    ASSERT_EQ(engine::loadMemory(pcx, &whole, o), EngineSuccess);
    EXPECT_EQ(maxChannelDifference(palette, whole), 0);
}
