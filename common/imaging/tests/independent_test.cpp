// Every format the engine reads, read from files that other programs wrote (netpbm, libtiff's
// tools, ImageMagick, Python's imaging library). A missing tool skips its case.
#include "engine_testutil.h"
#include "imaging/engine.h"
#include "imaging/formats.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kConvert = QStringLiteral("/usr/bin/convert"); // ImageMagick, test-only
const QString kPython = QStringLiteral("/usr/bin/python3");

EngineBitmap colourPicture()
{
    EngineBitmap b;
    b.initialize(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            b.image().setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
    return b;
}

// At most 256 colours, for writers that take no more.
EngineBitmap fewColoursPicture()
{
    EngineBitmap b;
    b.initialize(64, 48, 24);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            b.image().setPixel(x, y, qRgb((x / 8) * 36, (y / 6) * 36, ((x + y) / 32) * 85));
    return b;
}

EngineBitmap monoPicture()
{
    EngineBitmap b;
    b.initialize(64, 48, 1);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            b.image().setPixel(x, y, ((x / 4 + y / 3) % 2 || x == y) ? 0 : 1);
    return b;
}

QByteArray ppm(const EngineBitmap &b)
{
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(b.width()).arg(b.height()).toLatin1();
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const QRgb c = b.pixel(x, y);
            out.append(char(qRed(c)));
            out.append(char(qGreen(c)));
            out.append(char(qBlue(c)));
        }
    return out;
}

QByteArray pbm(const EngineBitmap &b)
{
    // PBM: 1 is black.
    QByteArray out = QStringLiteral("P4\n%1 %2\n").arg(b.width()).arg(b.height()).toLatin1();
    for (int y = 0; y < b.height(); ++y) {
        uchar byte = 0;
        for (int x = 0; x < b.width(); ++x) {
            if (qRed(b.pixel(x, y)) < 128)
                byte |= uchar(0x80 >> (x & 7));
            if ((x & 7) == 7 || x == b.width() - 1) {
                out.append(char(byte));
                byte = 0;
            }
        }
    }
    return out;
}

enum class Source
{
    Colour,
    FewColours,
    Mono,
    FaxPage
};

struct Case
{
    const char *name;
    Source source;
    const char *file; // name of the file the tool writes
    QStringList (*command)(const QString &in, const QString &out, QString *program, bool *toStdout);
    int format;           // FormatFromFileInfo expected
    double minPsnr;       // 0: exact
    bool region = false;  // the file's page is larger; compare the part where it sits
    bool centred = false; // ... in the middle of the page rather than at its top left
};

#define TOOL(prog, stdoutFlag, ...)                                                                \
    [](const QString &in, const QString &out, QString *program, bool *toStdout) {                  \
        Q_UNUSED(in);                                                                              \
        Q_UNUSED(out);                                                                             \
        *program = prog;                                                                           \
        *toStdout = stdoutFlag;                                                                    \
        return QStringList{__VA_ARGS__};                                                           \
    }

QString pil(const char *script)
{
    return QString::fromLatin1(script);
}

const Case kCases[] = {
    {"PCX netpbm", Source::Colour, "a.pcx", TOOL(QStringLiteral("ppmtopcx"), true, in), FormatPcx,
     0},
    {"PCX ImageMagick", Source::Colour, "b.pcx", TOOL(kConvert, false, in, out), FormatPcx, 0},
    {"GIF Python", Source::Colour, "a.gif",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).quantize(256,dither=0)"
              ".save(sys.argv[2])"),
          in, out),
     FormatGif, 30},
    {"TIFF none", Source::Colour, "a.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-none"), in), FormatTif, 0},
    {"TIFF PackBits", Source::Colour, "b.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-packbits"), in), FormatTif, 0},
    {"TIFF LZW", Source::Colour, "c.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-lzw"), in), FormatTifLzw, 0},
    {"TIFF LZW 1 bit", Source::Mono, "d.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-lzw"), in), FormatTifLzw, 0},
    {"TIFF modified Huffman", Source::Mono, "e.tif",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).save(sys.argv[2],"
              "compression='tiff_ccitt')"),
          in, out),
     FormatCcittTif, 0},
    {"TIFF Group 3", Source::Mono, "f.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-g3"), in), FormatCcittG31D, 0},
    {"TIFF Group 3 2D", Source::Mono, "g.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-g3"), QStringLiteral("-2d"), in),
     FormatCcittG31D, 0},
    {"TIFF Group 4", Source::Mono, "h.tif",
     TOOL(QStringLiteral("pnmtotiff"), true, QStringLiteral("-g4"), in), FormatCcittG4, 0},
    {"TIFF JPEG", Source::Colour, "i.tif",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).save(sys.argv[2],"
              "compression='jpeg',quality=95)"),
          in, out),
     FormatTifJpeg, 30},
    {"TGA", Source::Colour, "a.tga",
     TOOL(QStringLiteral("ppmtotga"), true, QStringLiteral("-rgb"), in), FormatTga, 0},
    {"TGA run-length", Source::Colour, "b.tga",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).save(sys.argv[2],"
              "compression='tga_rle')"),
          in, out),
     FormatTga, 0},
    {"BMP Windows", Source::Colour, "a.bmp",
     TOOL(QStringLiteral("ppmtobmp"), true, QStringLiteral("-windows"), in), FormatBmp, 0},
    {"BMP OS/2", Source::Colour, "b.bmp",
     TOOL(QStringLiteral("ppmtobmp"), true, QStringLiteral("-os2"), in), FormatOs2Bmp, 0},
    {"BMP RLE8", Source::Colour, "c.bmp",
     TOOL(kConvert, false, in, QStringLiteral("-colors"), QStringLiteral("200"),
          QStringLiteral("-compress"), QStringLiteral("RLE"), QStringLiteral("BMP3:") + out),
     FormatBmp, 25},
    {"BMP 16 bits", Source::Colour, "d.bmp",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).convert('RGBA')"
              ".save(sys.argv[2])"),
          in, out),
     FormatBmp, 0},
    {"EPS", Source::Colour, "a.eps", TOOL(kConvert, false, in, QStringLiteral("EPS2:") + out),
     FormatEps, 20},
    {"JPEG", Source::Colour, "a.jpg",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).save(sys.argv[2],"
              "quality=95)"),
          in, out),
     FormatJpeg420, 30},
    {"CALS", Source::Mono, "a.cal", TOOL(kConvert, false, in, QStringLiteral("CALS:") + out),
     FormatCals, 0},
    {"MacPaint", Source::Mono, "a.mac", TOOL(QStringLiteral("pbmtomacp"), true, in), FormatMacPaint,
     0, true, true},
    {"GEM", Source::Mono, "a.img", TOOL(QStringLiteral("pbmtogem"), true, in), FormatGemImg, 0},
    {"MSP", Source::Mono, "a.msp",
     TOOL(kPython, false, QStringLiteral("-c"),
          pil("import sys;from PIL import Image;Image.open(sys.argv[1]).save(sys.argv[2],"
              "format='MSP')"),
          in, out),
     FormatMsp, 0},
    {"Sun raster", Source::Colour, "a.ras", TOOL(QStringLiteral("pnmtorast"), true, in),
     FormatSunRaster, 0},
    {"PICT", Source::FewColours, "a.pct", TOOL(QStringLiteral("ppmtopict"), true, in), FormatPict,
     0},
    {"PSD", Source::Colour, "a.psd", TOOL(kConvert, false, in, out), FormatPsd, 0},
    {"PNG", Source::Colour, "a.png", TOOL(QStringLiteral("pnmtopng"), true, in), FormatPng, 0},
    {"PNG 1 bit", Source::Mono, "b.png", TOOL(QStringLiteral("pnmtopng"), true, in), FormatPng, 0},
    {"raw Group 3", Source::Mono, "a.raw", TOOL(QStringLiteral("pbmtog3"), true, in), FormatRawG31D,
     0, true},
    {"raw Group 4", Source::FaxPage, "b.raw",
     TOOL(kConvert, false, in, QStringLiteral("GROUP4:") + out), FormatRawG4, 0, true},
};

} // namespace

class IndependentFiles : public ::testing::TestWithParam<Case>
{
};

TEST_P(IndependentFiles, AreReadAsTheToolWroteThem)
{
    const Case &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const bool mono = c.source == Source::Mono || c.source == Source::FaxPage;
    const EngineBitmap reference = mono                             ? monoPicture()
                                   : c.source == Source::FewColours ? fewColoursPicture()
                                                                    : colourPicture();
    const QString in = dir.filePath(mono ? QStringLiteral("in.pbm") : QStringLiteral("in.ppm"));
    if (c.source == Source::FaxPage) {
        // Raw Group 4 data carries no width: the writer gets a whole fax row of 1728 pixels.
        EngineBitmap page;
        page.initialize(1728, reference.height(), 1);
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                page.image().setPixel(x, y, reference.image().pixelIndex(x, y));
        ASSERT_TRUE(writeAll(in, pbm(page)));
    } else {
        ASSERT_TRUE(writeAll(in, mono ? pbm(reference) : ppm(reference)));
    }
    const QString out = dir.filePath(QString::fromLatin1(c.file));
    QString program;
    bool toStdout = false;
    const QStringList args = c.command(in, out, &program, &toStdout);
    if (!haveTool(program))
        GTEST_SKIP() << program.toStdString() << " is not installed";
    QByteArray written;
    if (!runTool(program, args, QByteArray(), toStdout ? &written : nullptr))
        GTEST_SKIP() << program.toStdString() << " could not write " << c.name;
    if (toStdout) {
        ASSERT_TRUE(writeAll(out, written));
    }

    FileInfo info;
    ASSERT_EQ(engine::fileInfo(out, &info), EngineSuccess);
    EXPECT_EQ(FormatFromFileInfo(info), c.format);
    EngineBitmap read;
    ASSERT_EQ(engine::loadFile(out, &read), EngineSuccess);
    EXPECT_EQ(info.width, read.width());
    EXPECT_EQ(info.height, read.height());
    EngineBitmap compared = read;
    if (c.region) {
        ASSERT_GE(read.width(), reference.width());
        ASSERT_GE(read.height(), reference.height());
        QRect where = reference.image().rect();
        if (c.centred)
            where.moveTo((read.width() - where.width()) / 2, (read.height() - where.height()) / 2);
        ASSERT_EQ(engine::copyRect(read, where, &compared), EngineSuccess);
    }
    ASSERT_EQ(compared.size(), reference.size());
    if (c.minPsnr == 0) {
        EXPECT_EQ(maxChannelDifference(reference, compared), 0);
    } else {
        EXPECT_GE(psnr(reference, compared), c.minPsnr);
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, IndependentFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) {
                             QString n = QString::fromLatin1(i.param.name);
                             n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")),
                                       QStringLiteral("_"));
                             return n.toStdString();
                         });

TEST(IndependentFiles, PhotoCdOffersItsResolutions)
{
    if (!haveTool(kConvert))
        GTEST_SKIP();
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.ppm"));
    ASSERT_TRUE(writeAll(in, ppm(colourPicture())));
    const QString out = dir.filePath(QStringLiteral("a.pcd"));
    if (!runTool(kConvert, {in, out}))
        GTEST_SKIP() << "ImageMagick cannot write Photo CD here";
    FileInfo info;
    ASSERT_EQ(engine::fileInfo(out, &info), EngineSuccess);
    EXPECT_EQ(FormatFromFileInfo(info), FormatPhotoCd);
    EXPECT_TRUE(info.photoCdResolutions.contains(3));
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 3);
    EngineBitmap base, small;
    ASSERT_EQ(engine::loadFile(out, &base), EngineSuccess);
    EXPECT_EQ(std::max(base.width(), base.height()), 768);
    LoadOptions o;
    o.photoCdResolution = 1;
    ASSERT_EQ(engine::loadFile(out, &small, o), EngineSuccess);
    EXPECT_EQ(std::max(small.width(), small.height()), 192);
    // Never offered for saving.
    EXPECT_FALSE(saveDialogFilter().contains(QStringLiteral("PCD")));
}

TEST(IndependentFiles, PhotoCdResolutionChoice)
{
    FileInfo info;
    info.photoCdResolutions = {1, 2, 3, 4, 5};
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 3);
    info.photoCdResolutions = {1, 2};
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 2);
    info.photoCdResolutions = {5, 1};
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 1);
    info.photoCdResolutions = {0};
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 0);
    info.photoCdResolutions = {};
    EXPECT_EQ(engine::defaultPhotoCdResolution(info), 3);
}

namespace {

void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, int(v & 0xffff));
    put16(b, int(v >> 16));
}

void record(QByteArray &body, int function, std::initializer_list<int> words)
{
    put32(body, quint32(3 + words.size()));
    put16(body, function);
    for (int w : words)
        put16(body, w);
}

// A placeable metafile that draws the picture with one StretchDIBits record. Nothing in the
// engine writes metafiles, so this stands in for an outside writer.
QByteArray metafileOf(const EngineBitmap &b)
{
    QByteArray dib;
    b.toDib(&dib);
    const int w = b.width(), h = b.height();
    QByteArray body;
    record(body, 0x020B, {0, 0}); // SetWindowOrg
    record(body, 0x020C, {h, w}); // SetWindowExt
    QByteArray params;
    put32(params, 0x00CC0020); // SRCCOPY
    for (int v : {0, h, w, 0, 0, h, w, 0, 0})
        put16(params, v); // usage, source h, w, y, x, destination h, w, y, x
    params.append(dib);
    if (params.size() % 2)
        params.append('\0');
    put32(body, quint32(3 + params.size() / 2));
    put16(body, 0x0F43); // StretchDIB
    body.append(params);
    record(body, 0, {}); // end of file
    QByteArray header;
    put16(header, 1);
    put16(header, 9);
    put16(header, 0x0300);
    put32(header, quint32((18 + body.size()) / 2));
    put16(header, 0);
    put32(header, quint32(3 + params.size() / 2));
    put16(header, 0);
    QByteArray placeable;
    put32(placeable, 0x9AC6CDD7);
    for (int v : {0, 0, 0, w, h, 72})
        put16(placeable, v);
    put32(placeable, 0);
    int sum = 0;
    for (int i = 0; i < placeable.size(); i += 2)
        sum ^= uchar(placeable[i]) | (uchar(placeable[i + 1]) << 8);
    put16(placeable, sum);
    return placeable + header + body;
}

} // namespace

TEST(IndependentFiles, WindowsMetafilesAreRendered)
{
    QTemporaryDir dir;
    const EngineBitmap reference = colourPicture();
    const QString path = dir.filePath(QStringLiteral("a.wmf"));
    ASSERT_TRUE(writeAll(path, metafileOf(reference)));
    FileInfo info;
    ASSERT_EQ(engine::fileInfo(path, &info), EngineSuccess);
    EXPECT_EQ(FormatFromFileInfo(info), FormatWmf);
    EngineBitmap read;
    ASSERT_EQ(engine::loadFile(path, &read), EngineSuccess);
    ASSERT_EQ(read.size(), reference.size());
    EXPECT_GE(psnr(reference, read), 25);
    // Never written: the save dialog leaves it out.
    EXPECT_FALSE(saveDialogFilter().contains(QStringLiteral("WMF")));
}
