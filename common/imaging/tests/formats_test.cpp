// The format table and what the image dialogs build from it.
#include "engine_testutil.h"
#include "imaging/engine.h"
#include "imaging/formats.h"

#include <gtest/gtest.h>

using namespace lumora;

namespace {

struct Expected
{
    int number;
    const char *name;
    const char *extension;
    std::vector<int> depths;
};

// The table as the program documents it, in table order.
const std::vector<Expected> kTable = {
    {1, "PCX file", "PCX", {1, 4, 8, 24}},
    {2, "GIF file", "GIF", {8}},
    {3, "Tagged Image File Format (TIF)", "TIF", {1, 4, 8, 16, 24}},
    {4, "Targa Bitmap (TGA)", "TGA", {8, 16, 24, 32}},
    {5, "LEAD Compressed (CMP)", "CMP", {8, 24}},
    {6, "Windows Bitmap (BMP)", "BMP", {1, 4, 8, 16, 24, 32}},
    {14, "OS/2 Bitmap (BMP)", "BMP", {1, 4, 8, 24}},
    {15, "Windows Metafile (WMF)", "WMF", {8, 24}},
    {16, "Encapsulated Post Script (EPS)", "EPS", {8}},
    {17, "TIFF LZW Bitmap (TIF)", "TIF", {1, 4, 8, 16, 24}},
    {23, "JPEG Bitmap (JPG)", "JPG", {8, 24}},
    {24, "JPEG TIFF (TIF)", "TIF", {8, 24}},
    {25, "CCITT TIFF", "TIF", {1}},
    {26, "LEAD Monochrome", "CMP", {1}},
    {27, "CCITT Group3 1D", "TIF", {1}},
    {28, "CCITT Group3 2D", "TIF", {1}},
    {29, "CCITT Group4", "TIF", {1}},
    {69, "Winfax Group3 1D", "FXS", {1}},
    {70, "Winfax Group4", "FXS", {1}},
    {71, "IBM IOCA Group3 1D", "ICA", {1}},
    {72, "IBM IOCA Group3 2D", "ICA", {1}},
    {73, "IBM IOCA Group4", "ICA", {1}},
    {77, "IBM IOCA Raw Group3 1D", "RAW", {1}},
    {78, "IBM IOCA Raw Group3 2D", "RAW", {1}},
    {79, "IBM IOCA Raw Group4", "RAW", {1}},
    {50, "CALS Raster Image (CAL)", "CAL", {1}},
    {51, "Macintosh Paint (MAC)", "MAC", {1}},
    {52, "GEM Image", "IMG", {1}},
    {53, "Microsoft Paint (MSP)", "MSP", {1}},
    {54, "Word Perfect Raster (WPG)", "WPG", {1, 4, 8}},
    {55, "Sun Raster Image (RAS)", "RAS", {1, 4, 8, 16, 24, 32}},
    {56, "Macintosh Pict (PCT)", "PCT", {1, 4, 8, 24}},
    {57, "Kodak Photo CD (PCD)", "PCD", {}},
    {76, "PhotoShop (PSD)", "PSD", {1, 8, 24}},
    {75, "Portable Network Graphics (PNG)", "PNG", {1, 4, 8, 24}},
};

} // namespace

TEST(FormatTable, HasEveryRowWithItsNameExtensionAndDepths)
{
    const auto &table = formatTable();
    ASSERT_EQ(table.size(), kTable.size());
    for (size_t i = 0; i < kTable.size(); ++i) {
        const Expected &e = kTable[i];
        SCOPED_TRACE(e.number);
        EXPECT_EQ(table[i].number, e.number);
        EXPECT_EQ(table[i].name(), QString::fromUtf8(e.name));
        EXPECT_EQ(FormatExtension(e.number), QString::fromUtf8(e.extension));
        for (int bits : {1, 4, 8, 16, 24, 32}) {
            const bool expected =
                std::find(e.depths.begin(), e.depths.end(), bits) != e.depths.end();
            EXPECT_EQ(table[i].canSave(bits), expected) << bits << " bits";
        }
        EXPECT_EQ(table[i].canSave(0), !e.depths.empty());
        EXPECT_FALSE(table[i].canSave(2));
        EXPECT_FALSE(FormatCanSave(e.number, 2));
        EXPECT_EQ(saveDepths(e.number), QList<int>(e.depths.begin(), e.depths.end()));
    }
}

TEST(FormatTable, CanSaveAgreesWithTheEngineForEveryRowAndDepth)
{
    for (const FormatRow &row : formatTable()) {
        SCOPED_TRACE(row.name().toStdString());
        bool any = false;
        for (int bits : {1, 4, 8, 16, 24, 32}) {
            const EngineBitmap bitmap = test::makeTestBitmap(bits, 19, 11);
            QByteArray out;
            const int rc = engine::saveMemory(bitmap, &out, row.number, bits);
            EXPECT_EQ(FormatCanSave(row.number, bits), rc == EngineSuccess)
                << bits << " bits, engine result " << rc;
            if (rc == EngineSuccess) {
                EXPECT_FALSE(out.isEmpty()) << bits << " bits";
                any = true;
            }
        }
        EXPECT_EQ(FormatCanSave(row.number, 0), any);
    }
}

TEST(FormatTable, NamesOfSpecialAndUnknownNumbers)
{
    EXPECT_EQ(FormatName(27), QStringLiteral("CCITT Group3"));
    EXPECT_EQ(FormatName(28), QStringLiteral("CCITT Group3 2D"));
    EXPECT_EQ(FormatName(999), QStringLiteral("Unknown format"));
    EXPECT_EQ(FormatName(0), QStringLiteral("Unknown format"));
    EXPECT_EQ(FormatExtension(999), QString());
    EXPECT_FALSE(FormatCanSave(999, 0));
}

TEST(FormatTable, FormatFromFileInfoRefinesTiffAndJpeg)
{
    struct Case
    {
        int engine;
        const char *compression;
        int expected;
    } cases[] = {
        {3, "LZW", 17},
        {3, "CCITT", 25},
        {3, "CCITT Group 3 Fax", 27},
        {3, "CCITT Group 4 Fax", 29},
        {3, "None", 3},
        {3, "PackBits", 3},
        {10, "JPEG", 23},
        {11, "JPEG", 24},
        {26, "LEAD", 26},
        {6, "None", 6},
        {0, "", 0},
    };
    for (const Case &c : cases) {
        FileInfo info;
        info.format = c.engine;
        info.compression = QString::fromLatin1(c.compression);
        EXPECT_EQ(FormatFromFileInfo(info), c.expected) << c.engine << " " << c.compression;
    }
}

TEST(FormatTable, FixExtension)
{
    struct Case
    {
        const char *path;
        int format;
        bool force;
        const char *expected;
    } cases[] = {
        {"/home/u/picture", 6, false, "/home/u/picture.BMP"},
        {"/home/u/picture.", 6, false, "/home/u/picture.BMP"},
        {"/home/u/picture.jpg", 6, false, "/home/u/picture.jpg"},
        {"/home/u/picture.jpg", 75, true, "/home/u/picture.PNG"},
        {"/home/u.v/picture", 23, false, "/home/u.v/picture.JPG"},
        {"picture", 999, false, "picture"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FixExtension(QString::fromUtf8(c.path), c.format, c.force),
                  QString::fromUtf8(c.expected))
            << c.path;
}

TEST(FormatTable, OpenFilterListsReadableFormatsWithJpegAfterTheJpegRows)
{
    const QString f = openDialogFilter();
    EXPECT_TRUE(f.startsWith(QStringLiteral("All Image Files|*.PCX;*.GIF;*.TIF;*.TGA;*.BMP;")))
        << f.toStdString();
    EXPECT_TRUE(f.endsWith(QStringLiteral("|All Files|*.*||")));
    EXPECT_TRUE(f.contains(QStringLiteral("*.JPG;*.JPEG;*.TIF;*.JPEG;")));
    // Rows nobody can read are never offered; CMP stays for the engine's own 1-bit format.
    EXPECT_FALSE(f.contains(QStringLiteral("FXS")));
    EXPECT_FALSE(f.contains(QStringLiteral("ICA")));
    EXPECT_EQ(f.count(QStringLiteral("*.CMP;")), 1);
    EXPECT_TRUE(f.contains(QStringLiteral("*.PCD;")));

    const QStringList q = openDialogNameFilters();
    ASSERT_EQ(q.size(), 2);
    EXPECT_TRUE(q[0].contains(QStringLiteral("*.jpeg *.JPEG")));
    EXPECT_EQ(q[0].count(QStringLiteral("*.tif ")), 1);
}

TEST(FormatTable, SaveTypesAreSortedByNameAndLeaveOutReadOnlyAndUnavailableRows)
{
    const auto types = saveDialogTypes();
    ASSERT_FALSE(types.empty());
    for (size_t i = 1; i < types.size(); ++i)
        EXPECT_LE(QString::compare(types[i - 1]->name(), types[i]->name(), Qt::CaseInsensitive), 0);
    for (const FormatRow *r : types) {
        EXPECT_NE(r->number, FormatPhotoCd);
        EXPECT_NE(r->number, FormatCmp);
        EXPECT_NE(r->number, FormatWinfaxG4);
        EXPECT_NE(r->number, FormatIocaG31D);
        EXPECT_TRUE(FormatCanSave(r->number, 0));
    }
    EXPECT_FALSE(saveDialogFilter().contains(QStringLiteral("PCD")));
    EXPECT_TRUE(saveDialogFilter().startsWith(QStringLiteral("CALS Raster Image (CAL)|*.CAL|")));
    EXPECT_TRUE(saveDialogFilter().endsWith(QStringLiteral("||")));
}

TEST(FormatTable, SaveDialogChoices)
{
    // GIF saves only 8 bits: a 24-bit picture selects the 8-bit entry.
    EXPECT_EQ(chooseSaveDepth(FormatGif, 24), 8);
    EXPECT_EQ(chooseSaveDepth(FormatPng, 16), 24);
    EXPECT_EQ(chooseSaveDepth(FormatPng, 32), 24);
    EXPECT_EQ(chooseSaveDepth(FormatBmp, 7), 24);
    EXPECT_EQ(chooseSaveDepth(FormatPcx, 4), 4);
    EXPECT_EQ(chooseSaveDepth(FormatPhotoCd, 24), 0);
    EXPECT_EQ(saveDialogInitialFormat(FormatPhotoCd), FormatBmp);
    EXPECT_EQ(saveDialogInitialFormat(FormatCmp), FormatBmp);
    EXPECT_EQ(saveDialogInitialFormat(FormatPng), FormatPng);
    EXPECT_EQ(depthText(FormatJpeg420, 8), QStringLiteral("8 Bit  - (256 level grayscale)"));
    EXPECT_EQ(depthText(FormatJpeg420, 24), QStringLiteral("24 Bit - (Millions of Colors)"));
    EXPECT_EQ(depthText(FormatGif, 8), QStringLiteral("8 Bit  - (256 Colors)"));
    EXPECT_EQ(depthText(FormatBmp, 1), QStringLiteral("1 Bit  - (Black and White)"));
    EXPECT_TRUE(formatHasQualityFactor(FormatJpeg420));
    EXPECT_TRUE(formatHasQualityFactor(FormatTifJpeg));
    EXPECT_FALSE(formatHasQualityFactor(FormatPng));
    EXPECT_EQ(replaceExtension(QStringLiteral("/a.b/pic.bmp"), FormatPng),
              QStringLiteral("/a.b/pic.PNG"));
    EXPECT_EQ(replaceExtension(QStringLiteral("/a.b/pic"), FormatPng),
              QStringLiteral("/a.b/pic.PNG"));
    EXPECT_EQ(replaceExtension(QStringLiteral("pic."), FormatGif), QStringLiteral("pic.GIF"));
}
