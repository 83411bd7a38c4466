#pragma once

// CPicData: the image of one picture in memory, in the form it was last obtained (compressed
// file bytes, a packed device-independent bitmap, a decoded engine bitmap or a reference to a
// file), converted on demand. Its kind and bytes are what the blob store keeps.
//
// Threads: an object is used by one thread at a time. Decoding works on any thread; drawing,
// the insert-disk prompt and the clipboard belong to the user-interface thread (a file reference
// whose disk must be asked for is not decoded elsewhere: see checkVolume()).

#include "database/storedimage.h"
#include "imaging/engine.h"
#include "store/coloradjust.h"
#include "store/diskprompt.h"

#include <QByteArray>
#include <QPixmap>
#include <QRect>
#include <QSize>
#include <QString>

#include <exception>
#include <functional>

class QDataStream;
class QPainter;

namespace lumora {

// The kinds (PicKind) are those of the stored images: database/storedimage.h.

// A stream that does not hold valid picture data, or refuses the bytes. Raised inside this
// layer by CPicData::load() and store(); it never reaches the event loop: the code that reads
// or writes the archive (clipboard paste, embedding) catches it around that call and turns it
// into its own failure (a message, an empty picture).
class ArchiveException : public std::exception
{
public:
    enum Cause
    {
        Generic,   // impossible kind, byte count that contradicts the kind, refused write
        BadSchema, // a version other than 100
        EndOfFile, // the stream ended inside the picture data
    };
    explicit ArchiveException(Cause cause) : m_cause(cause) {}
    Cause cause() const { return m_cause; }
    const char *what() const noexcept override;

private:
    Cause m_cause;
};

// Fitting a W × H image into a w × h box keeping its proportions (multiply-divide rounded to
// nearest, never below one pixel where the box has room); the box's signs carry over; a
// zero-sized image leaves the box as it is.
QSize fitSize(const QSize &box, const QSize &image);
// a × b / c rounded to nearest (halves away from zero); -1 when c is 0.
int mulDiv(int a, int b, int c);

class CPicData
{
public:
    static constexpr quint16 StreamVersion = 100;
    static constexpr int StreamPiece = 512;

    CPicData() = default;
    ~CPicData() = default;
    CPicData(const CPicData &) = delete; // copies are explicit: copyFrom()
    CPicData &operator=(const CPicData &) = delete;
    CPicData(CPicData &&other) noexcept { takeFrom(other); }
    CPicData &operator=(CPicData &&other) noexcept
    {
        if (this != &other)
            takeFrom(other);
        return *this;
    }

    // Frees the bytes, the screen bitmap and a decoded bitmap; kind 0.
    void empty();

    int kind() const { return m_kind; }
    bool isEmpty() const { return m_kind == PicKindEmpty; }
    static bool isCompressedKind(int kind) { return kind >= PicKindJpeg && kind <= PicKindFile; }
    bool isCompressed() const { return isCompressedKind(m_kind); }
    // Bytes are held (kinds 1, 3..10), or a decoded bitmap (kind 2).
    bool hasData() const;
    bool hasBitmap() const { return m_kind == PicKindBitmap && m_bitmap.isAllocated(); }

    // Takes a block of bytes of the given kind (not 2). byteCount 0 means the whole block; a
    // smaller count keeps only the first bytes. Keeps the bytes exactly as given (a stored
    // file copy stays the file). False for an impossible kind or count; the data is then
    // unchanged.
    bool setMemory(QByteArray block, int kind, qsizetype byteCount = 0);
    // The bytes of an image file, kept as they are: kind 3, 5 or 7 from the engine's file
    // information on them. False when the bytes cannot be decoded as outside data (only
    // JPEG, PNG, GIF, BMP and TIFF are), so the caller decodes and recompresses instead.
    bool setFileBytes(QByteArray bytes);
    // The kind that bytes with this file information are kept as: 3, 5 or 7.
    static int kindForFileInfo(const FileInfo &info);
    // Kind 1; the byte count is header + colour table + image size from the header. False for
    // a header that does not describe the block.
    bool setDib(QByteArray dib);
    // Kind 2.
    void setBitmap(EngineBitmap bitmap);
    // Kind 9 for the absolute path; files on removable or CD-ROM drives add the volume's
    // serial number and label.
    bool referToFile(const QString &path);

    // Deep copy. Out of memory: message 61706 and this data is left empty.
    bool copyFrom(const CPicData &other);
    // Moves the other's content here and leaves the other empty.
    void takeFrom(CPicData &other);
    // Hands the bytes to the caller and empties the data. A decoded bitmap is turned into its
    // device-independent bitmap first (kind 1), so nothing is lost.
    QByteArray detach(int *kind = nullptr);

    // Kinds 2 and 10 become kind 1; kind 1 stays. False for the others.
    bool makeDib();
    // Kinds 1 and 10 become kind 2; kind 2 stays. False for compressed kinds and empty data.
    bool makeBitmap();
    // Kinds 3, 5, 7 (bytes, decoded as outside data) and 9 (the file, after the volume check)
    // become kind 2. targetSize: the picture is only needed to fit that box, so it is decoded
    // reduced where the coder can (never smaller than the fitted size). Kinds 4, 6, 8 fail;
    // the others need nothing. Failures report the engine error and 16058 ("Error decompressing
    // image data."), or 16005 with the path for a file. A request made while another
    // decompression runs on this thread fails at once.
    bool decompress(const QSize &targetSize = QSize());

    // As the kinds table says; file information is read on demand and kept.
    int bitsPerPixel() const;
    QSize size() const;
    int width() const { return size().width(); }
    int height() const { return size().height(); }
    // Bytes held (the bitmap's own size for kind 2); 0 for kinds 0 and 10.
    qsizetype byteSize() const;

    const QByteArray &memory() const { return m_memory; }
    const EngineBitmap &bitmap() const { return m_bitmap; }
    // The decoded bitmap for changes in place; call changed() afterwards.
    EngineBitmap *mutableBitmap() { return &m_bitmap; }
    // Forget what was derived from the image (screen bitmap, cached file information).
    void changed();
    // The engine result of the last decoding (EngineSuccess when none failed).
    int lastDecodeResult() const { return m_lastDecodeResult; }

    // Kind 9: the referenced path, and the serial and label stored with it (0 / empty).
    QString filePath() const;
    quint32 volumeSerial() const;
    QString volumeLabel() const;

    // Image operations. Compressed kinds fail (decompress first); kinds 1 and 10 are turned
    // into a bitmap first.
    // bits: 1, 4, 8, 16, 24 (32 allowed). dither: error diffusion; option: the engine's fixed
    // palette for 4 and 8 bits (so pictures share one palette) instead of an optimised one.
    bool reduceTo(int bits, bool dither, bool option);
    // Decompress when needed, then reduce to 1 / 24 bits when not already so.
    bool toMono();
    bool to24();
    // Ready for the screen: copied from source when given; 24-bit first when option is set
    // and the screen has 8 bits or fewer and the image exactly that depth; reduced with
    // dithering when deeper than the screen; then adjusted unless neutral or 1-bit.
    // screenDepth: the screen's bits per pixel, asked of the screen when not given (a worker
    // thread passes what the user-interface thread found).
    bool prepareForDisplay(const CPicData *source, const ColorAdjust *adjust, bool option,
                           int screenDepth = 0);
    // Palette images adjust their palette; others become 24-bit and adjust every pixel.
    bool adjust(const ColorAdjust &record);
    // Unless exact, width × height is first fitted keeping proportions. Nothing at the same
    // size. plain: the engine's plain resize; else 24 bits and resampling.
    bool resize(int width, int height, bool plain, bool exact);
    // The rectangle (corners in any order) clipped to the image, copied into a new bitmap.
    bool crop(const QRect &rect);
    bool cropFrom(const CPicData &other, const QRect &rect);
    // Degrees, positive clockwise; resizeCanvas keeps the whole picture.
    bool rotate(double degrees, bool resizeCanvas, QRgb fill = 0xffffffff);
    // vertical: top to bottom; else left to right.
    bool flip(bool vertical);

    // Draws the picture scaled into rect, decoding it first when needed (kinds 1, 3, 5, 7, 9
    // and 10 become kind 2; views that shrink pictures decompress with a target size before).
    // Without a decoded bitmap a text is drawn inside rect: 16043 when decoding failed, 16045
    // when there is data (or a kind that cannot be decoded, or a reference whose disk is not
    // in: painting never asks for it), 16044 when empty. A decoding that failed is not tried
    // again by drawing.
    void draw(QPainter *painter, const QRect &rect, const QVector<QRgb> *palette = nullptr);
    // The string-table number draw() would show, or 0 when it can draw the picture (decoded
    // as draw() decodes it to find out).
    int drawFallbackMessage();
    // Decodes as draw() does; true when there is a bitmap to draw.
    bool decodeForDrawing();
    // The screen bitmap made from the decoded bitmap (kept until the image changes).
    QPixmap screenBitmap();

    // Stream form: version (u16, 100), kind (u16; 2 and 10 written as 1), byte count (u32),
    // the bytes in pieces of at most 512, little-endian. Both raise ArchiveException.
    void store(QDataStream &stream) const;
    // On an exception the data is left as it was. A stream comes from outside (pasted or
    // dropped), so what it holds is outside data: a file it refers to (kind 9) is read only
    // by the JPEG, PNG, GIF, BMP and TIFF coders, like its bytes would be.
    void load(QDataStream &stream);
    // The data came from a stream (kept through copies and moves, cleared by new content).
    bool isFromOutside() const { return m_fromOutside; }
    void serialize(QDataStream &stream, bool storing);
    // The stream form as bytes (for the clipboard and embedding).
    QByteArray toStreamBytes() const;

    // The insert-disk question: label and drive (mount point); true for OK. A prompt set here
    // (tests) comes before the default one (store/diskprompt.h), which a program's frame
    // installs at start-up (16006 with OK and Cancel and the exclamation icon); with neither,
    // nobody can be asked.
    using InsertDiskPrompt = lumora::InsertDiskPrompt;
    static void setInsertDiskPrompt(InsertDiskPrompt prompt);
    static void resetInsertDiskPrompt();
    // Volumes the user declined to insert during this run.
    static bool isVolumeDeclined(quint32 serial);
    static void forgetDeclinedVolumes();
    // The volume check before a kind-9 file is read (true when it may be read). Only the user
    // declines a disk: where the question cannot be shown (another thread than the
    // user-interface thread, or no user interface), the check fails without asking and without
    // counting the disk as declined, and volumeLeftUnasked() says so.
    bool checkVolume() const;
    // The last volume check (also the one inside decompress()) stopped at a question for the
    // user that this thread could not ask; the same check on the user-interface thread asks.
    bool volumeLeftUnasked() const { return m_volumeUnasked; }

private:
    bool ensureBitmap();
    bool dibFromBitmap(QByteArray *dib) const;
    void setBitmapResult(EngineBitmap bitmap);
    void readInfo() const;
    // Where the file of a kind-9 reference may be decoded from.
    DataSource fileSource(const QString &path) const;

    QByteArray m_memory;
    int m_kind = PicKindEmpty;
    EngineBitmap m_bitmap;
    int m_lastDecodeResult = EngineSuccess;
    QPixmap m_screen; // the device-dependent bitmap for the screen
    bool m_fromOutside = false;

    // Cached measures of the bytes (kinds 1, 3, 5, 7, 9, 10).
    mutable bool m_infoRead = false;
    mutable int m_infoBits = 0;
    mutable QSize m_infoSize;
    mutable bool m_volumeUnasked = false;
};

} // namespace lumora
