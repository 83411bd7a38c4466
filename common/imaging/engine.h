#pragma once

// The imaging engine: decoded bitmaps, file information, loading and saving of the image file
// formats, colour-resolution changes, geometry, processing and drawing.
//
// Every operation returns EngineSuccess (1) or a negative error code; nothing throws across this
// layer. Callers hand the codes to reportEngineError().

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

class QPainter;
class QPixmap;

namespace lumora {

// Result codes. The numbers -1, -3, -8, -9, -10, -16, -27, -90 and -100 carry the meanings the
// error report gives them; the others are this engine's own.
enum EngineResult : int
{
    EngineSuccess = 1,
    EngineErrorNoMemory = -1,        // an allocation failed
    EngineErrorNoBitmap = -2,        // the operation needs a decoded bitmap
    EngineErrorTooLarge = -3,        // above the pixel limits; refused before allocating
    EngineErrorFileWrite = -5,       // the file could not be written
    EngineErrorFileRead = -7,        // truncated or damaged data, or a read failure
    EngineErrorInvalidFileName = -8, // empty or unusable path
    EngineErrorUnknownFormat = -9,   // no coder recognises the data
    EngineErrorFileNotFound = -10,   // no such file
    EngineErrorInvalidParameter = -13,
    EngineErrorFileOpen = -14,     // exists but cannot be opened
    EngineErrorNotSupported = -16, // format (or this source of data) not supported
    EngineErrorBadOptions = -27,   // format cannot be written with these options
    EngineErrorWrongDepth = -28,   // operation needs another bits per pixel
    EngineErrorReported = -90,     // already reported to the user
    EngineErrorCancelled = -100,   // stopped by the user
};

// Engine file-format numbers (those of the format table, plus the numbers file information
// reports before FormatFromFileInfo refines them).
enum EngineFormat : int
{
    FormatUnknown = 0,
    FormatPcx = 1,
    FormatGif = 2,
    FormatTif = 3,
    FormatTga = 4,
    FormatCmp = 5,
    FormatBmp = 6,
    FormatJpeg = 10,    // JPEG, 4:4:4 (file information reports every JPEG file as 10)
    FormatJpegTif = 11, // file information for a JPEG-compressed TIFF
    FormatOs2Bmp = 14,
    FormatWmf = 15,
    FormatEps = 16,
    FormatTifLzw = 17,
    FormatJpeg422 = 21, // JPEG, 4:2:2
    FormatJpeg420 = 23, // JPEG, 4:2:0 ("JPEG Bitmap (JPG)")
    FormatTifJpeg = 24,
    FormatCcittTif = 25,   // TIFF, CCITT modified Huffman
    FormatMonochrome = 26, // the engine's own 1-bit format: Group 4 TIFF, compression "LEAD"
    FormatCcittG31D = 27,
    FormatCcittG32D = 28,
    FormatCcittG4 = 29,
    FormatCals = 50,
    FormatMacPaint = 51,
    FormatGemImg = 52,
    FormatMsp = 53,
    FormatWpg = 54,
    FormatSunRaster = 55,
    FormatPict = 56,
    FormatPhotoCd = 57,
    FormatWinfaxG31D = 69,
    FormatWinfaxG4 = 70,
    FormatIocaG31D = 71,
    FormatIocaG32D = 72,
    FormatIocaG4 = 73,
    FormatPng = 75,
    FormatPsd = 76,
    FormatRawG31D = 77,
    FormatRawG32D = 78,
    FormatRawG4 = 79,
};

// Limits for any decode: larger images are refused before their pixels are allocated.
constexpr qint64 EngineMaxPixels = 100'000'000;
constexpr int EngineMaxSide = 32'000;

// A decoded image: a QImage with the engine's bits per pixel beside it.
//   1 bit   QImage::Format_Mono with a two-entry colour table
//   4 bits  QImage::Format_Indexed8 with at most 16 colours
//   8 bits  QImage::Format_Indexed8 (grey pictures carry a grey ramp)
//   16 bits QImage::Format_RGB555
//   24 bits QImage::Format_RGB888
//   32 bits QImage::Format_ARGB32
// Rows are always stored top-down.
class EngineBitmap
{
public:
    EngineBitmap() = default;

    bool isAllocated() const { return !m_image.isNull(); }
    int width() const { return m_image.width(); }
    int height() const { return m_image.height(); }
    QSize size() const { return m_image.size(); }
    int bitsPerPixel() const { return m_bitsPerPixel; }
    // Bytes of one stored row (QImage's, 32-bit aligned).
    int bytesPerLine() const { return int(m_image.bytesPerLine()); }
    // Bytes of one packed row: width × bits per pixel, rounded up to whole bytes (4-bit rows
    // are two pixels a byte, high nibble first).
    int packedRowBytes() const;

    const QImage &image() const { return m_image; }
    QImage &image() { return m_image; }

    // A blank bitmap: white for 1 bit, palette entry 0 (black) otherwise. bits: 1, 4, 8, 16,
    // 24 or 32. Fails with EngineErrorTooLarge above the limits.
    int initialize(int width, int height, int bitsPerPixel);
    // Takes any QImage and converts it into the form for its depth. bits 0 derives the depth
    // from the image (indexed images with at most 16 colours report 8 unless bits is 4).
    int setImage(const QImage &image, int bitsPerPixel = 0);
    void free();

    // The colour table of 1, 4 and 8-bit bitmaps; empty for the others.
    QVector<QRgb> palette() const;
    int setPalette(const QVector<QRgb> &colours);

    // Row access in the packed form (see packedRowBytes). Return the byte count moved, or a
    // negative code for a row outside the bitmap.
    int getRow(int row, uchar *buffer, int bytes) const;
    int putRow(int row, const uchar *buffer, int bytes);
    // Direct access to QImage's row (Format_* layout above).
    uchar *scanLine(int row) { return m_image.scanLine(row); }
    const uchar *constScanLine(int row) const { return m_image.constScanLine(row); }
    // The colour of one pixel (for palette images, its palette entry); 0 outside.
    QRgb pixel(int x, int y) const;

    // Packed device-independent bitmap (header, colour table, bottom-up rows) and back.
    // toDib fails with EngineErrorNoBitmap when empty.
    int toDib(QByteArray *dib) const;
    int fromDib(const QByteArray &dib);
    int fromDib(const uchar *data, qsizetype size);

    // Used by the coders when they build the QImage themselves.
    void adopt(QImage image, int bitsPerPixel)
    {
        m_image = std::move(image);
        m_bitsPerPixel = bitsPerPixel;
    }

private:
    QImage m_image;
    int m_bitsPerPixel = 0;
};

// What the engine can say about an image file without decoding its pixels.
struct FileInfo
{
    int format = FormatUnknown; // engine number before FormatFromFileInfo (10 for JPEG, 3 TIFF)
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    QString compression; // "None", "JPEG", "LEAD", "LZW", "CCITT", "CCITT Group 3 Fax",
                         // "CCITT Group 4 Fax", "RLE", "PackBits", "Deflate", ...
    int pageCount = 1;
    qint64 sizeOnDisk = 0; // byte size of the file or memory block
    int xResolution = 0;   // dots per inch, 0 when unknown
    int yResolution = 0;
    QList<int> photoCdResolutions; // Photo CD: the resolution indices 0..5 the file offers
};

// Where bytes come from. Outside data (downloads, drops, camera streams) is decoded only by the
// JPEG, PNG, GIF, BMP and TIFF coders; other formats answer EngineErrorNotSupported.
enum class DataSource
{
    Trusted,
    Outside
};

struct LoadOptions
{
    int bitsPerPixel = 0;       // 0: the file's own depth; else 1, 4, 8, 16, 24 or 32
    QSize targetSize;           // when valid: the picture is only needed to fit this box;
                                // JPEG decodes at the smallest DCT scale that still covers it,
                                // the other coders may decode reduced. The result may be larger
                                // than the box (never smaller than the fitted size).
    int page = 0;               // page of a multi-page TIFF file, from 0 (other formats give
                                // their first picture)
    int photoCdResolution = -1; // -1: defaultPhotoCdResolution(); else 0..5
    DataSource source = DataSource::Trusted;
};

namespace engine {

// File information by path / by memory block. Files are read, never mapped: one that shrinks
// meanwhile gives EngineErrorFileRead, never a fault (the same holds for loadFile).
int fileInfo(const QString &path, FileInfo *info, DataSource source = DataSource::Trusted);
int fileInfo(const QByteArray &data, FileInfo *info, DataSource source = DataSource::Trusted);

// The Photo CD resolution to load: the first of 3, 2, 4, 1, 5 the file offers, else 0 when it
// is offered, else 3.
int defaultPhotoCdResolution(const FileInfo &info);

int loadFile(const QString &path, EngineBitmap *bitmap, const LoadOptions &options = {});
// The engine format of a file from its first bytes and its name (no decoding, no program run):
// 0 when nothing is recognised or the file cannot be read.
int fileFormat(const QString &path);

int loadMemory(const QByteArray &data, EngineBitmap *bitmap, const LoadOptions &options = {});
// fileInfo() and loadMemory() for the bytes of a file read already, so that a file is read
// once: `extension` (without the dot) stands in for the file's name, as loadFile() uses it for
// the formats without a signature.
int fileInfo(const QByteArray &data, const QString &extension, FileInfo *info,
             DataSource source = DataSource::Trusted);
int loadMemory(const QByteArray &data, const QString &extension, EngineBitmap *bitmap,
               const LoadOptions &options = {});
// loadMemory for outside data (options.source forced to Outside).
int loadUntrustedMemory(const QByteArray &data, EngineBitmap *bitmap,
                        const LoadOptions &options = {});

// PostScript (EPS) is rendered by Ghostscript in a child process that the engine stops, with
// its process group, after this long; the load then fails with EngineErrorFileRead. The page
// is the bounding box's size, checked against the pixel limits before anything runs. File
// information on EPS reads the bounding-box comment and runs nothing. Process-wide; 0 restores
// the default.
constexpr int DefaultPostScriptTimeLimitMs = 20'000;
void setPostScriptTimeLimit(int milliseconds);
int postScriptTimeLimit();

// Saving. format: a format-table number (or 10/21/23 for the three JPEG subsamplings 4:4:4,
// 4:2:2, 4:2:0); bits: the depth to write (the bitmap is converted on a copy when it differs);
// qualityFactor: 2 (best) .. 255 (smallest), used by the JPEG variants; 0 means 20.
int saveFile(const EngineBitmap &bitmap, const QString &path, int format, int bitsPerPixel,
             int qualityFactor = 0);
int saveMemory(const EngineBitmap &bitmap, QByteArray *data, int format, int bitsPerPixel,
               int qualityFactor = 0);

// The libjpeg quality (1..100) for an engine quality factor (2..255; 0 means 20).
int jpegQualityForFactor(int qualityFactor);

// Colour resolution.
enum class Dither
{
    None,
    FloydSteinberg
};
enum class PaletteChoice
{
    Fixed,     // the engine's fixed 256-colour palette (first 16 / 2 entries for 4 / 1 bit)
    Optimized, // colours chosen from the picture
};
int changeBitsPerPixel(EngineBitmap *bitmap, int bitsPerPixel, Dither dither = Dither::None,
                       PaletteChoice palette = PaletteChoice::Optimized);
// The engine's fixed palette: 256 entries, the same on every call.
const QVector<QRgb> &fixedPalette();

// Geometry (in place).
int resize(EngineBitmap *bitmap, int width, int height);   // plain, keeps the depth
int resample(EngineBitmap *bitmap, int width, int height); // smooth; 24 or 32 bits only
// Smooth shrinking from any depth into a 24-bit bitmap: every target pixel is the mean of the
// source area it covers, of the colours the 24-bit form of the source has. The source is read a
// strip of rows at a time, so it is never expanded whole. width and height are at most the
// source's; target may not be the source.
int shrinkTo24(const EngineBitmap &source, int width, int height, EngineBitmap *target);
// Rotation by degrees, positive clockwise. With resizeCanvas the bitmap grows to hold the
// whole rotated picture, otherwise it keeps its size; uncovered parts get fill. Multiples of
// 90 degrees are exact.
int rotate(EngineBitmap *bitmap, double degrees, bool resizeCanvas, QRgb fill = 0xffffffff);
int flip(EngineBitmap *bitmap);    // top to bottom
int reverse(EngineBitmap *bitmap); // left to right (mirror)
int copy(const EngineBitmap &source, EngineBitmap *target);
// The part of source inside rect (clipped to it) into target; EngineErrorInvalidParameter when
// nothing of rect lies inside the bitmap.
int copyRect(const EngineBitmap &source, const QRect &rect, EngineBitmap *target);
int crop(EngineBitmap *bitmap, const QRect &rect);

// Processing (in place). Amounts -1000..1000 where signed.
int brightness(EngineBitmap *bitmap, int amount);
int contrast(EngineBitmap *bitmap, int amount);
int sharpen(EngineBitmap *bitmap, int amount); // negative values blur
int blur(EngineBitmap *bitmap, int amount);    // 1..1000
int mosaic(EngineBitmap *bitmap, int tileSize);
// direction 0..7: north, north-east, east, south-east, south, south-west, west, north-west
// (the side light comes from); depth 0..1000.
int emboss(EngineBitmap *bitmap, int direction, int depth);
int posterize(EngineBitmap *bitmap, int levels); // 2..64
int invert(EngineBitmap *bitmap);

// Drawing: the source rectangle of the bitmap scaled into the target rectangle. smooth picks
// filtered scaling, else nearest pixel.
int paint(QPainter *painter, const EngineBitmap &bitmap, const QRect &source, const QRect &target,
          bool smooth = true);
// A screen pixmap of the bitmap.
QPixmap toPixmap(const EngineBitmap &bitmap);

} // namespace engine

// The engine error report: nothing for -100 and -90; otherwise the message for the code, then
// callerMessage (a string-table number, 0 for none, with %1 = argument), all as warnings.
void reportEngineError(int code, int callerMessage = 0, const QString &argument = QString());
// The string-table number the report shows for a code (0 for the silent codes; 16054 for
// "Error %1").
int engineErrorMessage(int code);

} // namespace lumora
