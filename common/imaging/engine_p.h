#pragma once

// Inside the engine: the coders and the helpers they share.

#include "imaging/engine.h"

#include <QImage>

#include <vector>

namespace lumora::detail {

// EngineSuccess when width × height fits the pixel limits, EngineErrorTooLarge above them,
// EngineErrorFileRead for an empty size.
int checkLimits(qint64 width, qint64 height);

// A read-only view of encoded bytes.
struct Span
{
    const uchar *data = nullptr;
    qsizetype size = 0;
};

// What the data looks like, from its first bytes (and the file name's extension for formats
// without a signature). Returns an engine format number (TIFF family: 3), or 0.
int sniffFormat(Span bytes, const QString &extension);

// The DCT scale (numerator over 8) / reduction to use so that a width × height image still
// covers the box target after fitting it in proportion. 8 when no target is given.
int scaleForTarget(int width, int height, const QSize &target);
// The fitted size of an image in a box (rounded to nearest, at least 1).
QSize fitSize(int width, int height, const QSize &box);

// The whole factor by which a width × height picture may be shrunk while it is decoded and
// still cover the box target after fitting it in proportion; 1 when it may not.
int reductionForTarget(int width, int height, const QSize &target);

// Shrinks a picture by a whole factor while its rows arrive: each pixel of the result is the
// mean of the factor × factor block of the picture it stands for (edge blocks hold fewer
// pixels), channel by channel over `channels` bytes a pixel. In order (every row once, from the
// top), only one row of sums is held; otherwise (the passes of an interlaced file) sums for the
// whole result. Never the picture at its full size.
class BoxShrink
{
public:
    BoxShrink(int width, int height, int factor, int channels, bool inOrder);
    // Allocates the result; EngineErrorNoMemory when it cannot be.
    int start(QImage::Format format);
    // The pixels of row y at x = first, first + step, ... of a full-width row.
    void addRow(int y, const uchar *row, int first = 0, int step = 1);
    QImage finish();
    QSize resultSize() const { return QSize(m_outWidth, m_outHeight); }

private:
    void emitRow(int by, int rows);

    int m_width, m_height, m_factor, m_channels;
    bool m_inOrder;
    int m_outWidth, m_outHeight;
    QImage m_image;
    std::vector<quint32> m_sums;
    std::vector<quint32> m_counts;
};

// Packed device-independent bitmaps (header first). In a file the rows may be RLE-packed and
// the header may be an OS/2 one; pixelOffset is then the offset of the rows from data.
enum DibMode
{
    DibInMemory,
    DibInFile
};
int readDib(const uchar *data, qsizetype size, EngineBitmap *bitmap, DibMode mode,
            qsizetype pixelOffset = -1, FileInfo *infoOnly = nullptr);
int writeDib(const EngineBitmap &bitmap, QByteArray *out, bool os2 = false);

// Coders. Info functions fill FileInfo without decoding pixels; load functions decode into
// bitmap (at the file's own depth; the dispatcher converts afterwards); save functions write
// a bitmap that already has a depth the format takes.
int bmpInfo(Span in, FileInfo *info);
int bmpLoad(Span in, EngineBitmap *bitmap);
int bmpSave(const EngineBitmap &bitmap, QByteArray *out, bool os2 = false);

int jpegInfo(Span in, FileInfo *info);
int jpegLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options);
// subsampling: 444, 422 or 420. Grey output for 8-bit bitmaps.
int jpegSave(const EngineBitmap &bitmap, QByteArray *out, int subsampling, int quality);

int pngInfo(Span in, FileInfo *info);
// With a target size, an RGB or RGBA file is shrunk while it is read (reductionForTarget).
int pngLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options = {});
int pngSave(const EngineBitmap &bitmap, QByteArray *out);

int gifInfo(Span in, FileInfo *info);
int gifLoad(Span in, EngineBitmap *bitmap);
int gifSave(const EngineBitmap &bitmap, QByteArray *out);

// TIFF family. Info reports 3 with the compression name, 11 for JPEG-compressed files and 26
// for the engine's own 1-bit format.
int tiffInfo(Span in, FileInfo *info);
int tiffLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options);
int tiffSave(const EngineBitmap &bitmap, QByteArray *out, int format, int quality);
// Raw CCITT data (formats 77, 78, 79): 1728 pixels a row, as fax machines send it.
int rawFaxInfo(Span in, int format, FileInfo *info);
int rawFaxLoad(Span in, int format, EngineBitmap *bitmap);
int rawFaxSave(const EngineBitmap &bitmap, QByteArray *out, int format);

// Writers only: reading Targa and PCX files is the long tail's.
int tgaSave(const EngineBitmap &bitmap, QByteArray *out);
int pcxSave(const EngineBitmap &bitmap, QByteArray *out);

// Our own small coders.
int psdInfo(Span in, FileInfo *info);
int psdLoad(Span in, EngineBitmap *bitmap);
int psdSave(const EngineBitmap &bitmap, QByteArray *out);
int gemInfo(Span in, FileInfo *info);
int gemLoad(Span in, EngineBitmap *bitmap);
int gemSave(const EngineBitmap &bitmap, QByteArray *out);
int mspInfo(Span in, FileInfo *info);
int mspLoad(Span in, EngineBitmap *bitmap);
int mspSave(const EngineBitmap &bitmap, QByteArray *out);

// Encapsulated PostScript (format 16): information from the bounding-box comment, pictures
// from Ghostscript in a child process with a deadline (engine_postscript.cpp).
int epsInfo(Span in, FileInfo *info);
int epsLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options);

// The long tail through GraphicsMagick (trusted data only).
bool magickReads(int format);
bool magickWrites(int format);
int magickInfo(Span in, int format, FileInfo *info);
int magickLoad(Span in, int format, EngineBitmap *bitmap, const LoadOptions &options);
int magickSave(const EngineBitmap &bitmap, QByteArray *out, int format);

// Whether the engine can write the format at all (independent of the table's depth flags).
bool engineWrites(int format);

} // namespace lumora::detail
