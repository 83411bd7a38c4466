#pragma once

// What the Casio QV-10A sends, turned into image files. Thumbnails come as raw luminance and
// chrominance planes (52 × 36 luminance, 26 × 18 of each signed chrominance); pictures as the
// bare parts of a baseline JPEG stream (two quantisation tables and three entropy-coded scans)
// that are given their markers and the standard Huffman tables, decoded into a Windows bitmap and
// rescaled to 320 × 240.
//
// Everything here is plain functions on the caller's thread; the data is checked against its
// own lengths before it is read.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace lumora {

inline constexpr int kCasioThumbWidth = 52;
inline constexpr int kCasioThumbHeight = 36;
inline constexpr int kCasioThumbStreamSize = 52 * 36 + 2 * 26 * 18; // 2808
inline constexpr int kCasioThumbFileSize = 52 * 36 * 3 + 54;        // 5670
inline constexpr int kCasioPictureWidth = 480;
inline constexpr int kCasioPictureHeight = 240;
inline constexpr int kCasioStreamHeader = 136; // four words and two quantisation tables

// Pixels from Y, Cb, Cr planes (signed chrominance, one sample per step × step pixels): with
// header, a binary PPM ("P6\n%d %d\n255\n", rows top down, R G B); in bitmap order, rows bottom
// up as B G R. False when data is too short for the planes or the device fails.
bool writeYCbCrPixels(const QByteArray &data, QIODevice *out, int width, int height, int hStep,
                      int vStep, bool header, bool bitmapOrder);
// The colour of one pixel by the camera's integer conversion.
void casioYCbCrToRgb(int y, int cb, int cr, int *r, int *g, int *b);

// The thumbnail as a 24-bit bitmap file of exactly 5,670 bytes.
bool writeCasioThumbnail(const QByteArray &stream, QIODevice *out);
bool writeCasioThumbnailFile(const QByteArray &stream, const QString &path);

// The complete JPEG stream built from a picture stream, in pieces of at most 512 bytes. Returns
// the number of bytes of the picture stream used (136 + the three scan lengths), or -1 when the
// stream is shorter than its own lengths say or the device fails.
qint64 writeCasioJpeg(const QByteArray &stream, QIODevice *out);

struct CasioDecodeResult
{
    bool fileCreated = false; // the target file could be created and was closed
    bool clean = false;       // a whole picture was written and the decoder gave no warning
};
// Decodes a JPEG file into a 24-bit Windows bitmap at the target (rows bottom up, padded to
// four bytes, 54-byte headers).
CasioDecodeResult decodeJpegToBitmap(const QString &sourcePath, const QString &targetPath);
// decodeJpegToBitmap, then the bitmap rescaled to 320 × 240 in place by the imaging engine
// (left as decoded when the engine cannot load or resize it).
CasioDecodeResult casioJpegToBitmap(const QString &sourcePath, const QString &targetPath);

// Where "Can't open %s\n" goes (a box titled "JPEGDecompress"); by default a queued error
// message for the user. Tests replace it.
using DecodeErrorReporter = std::function<void(const QString &text, const QString &title)>;
void setDecodeErrorReporter(DecodeErrorReporter reporter);

} // namespace lumora
