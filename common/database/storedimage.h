#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

struct sqlite3_stmt;

namespace lumora {

class Database;
class Statement;

// What the bytes of a stored image are (the BLOB_FORMAT of its segments). Kinds 4, 6 and 8 were
// never produced and cannot be decoded.
enum PicKind : int
{
    PicKindEmpty = 0,
    PicKindDib = 1,        // packed device-independent bitmap: header, colour table, rows
    PicKindBitmap = 2,     // decoded engine bitmap; never stored (written as kind 1)
    PicKindJpeg = 3,       // file bytes compressed "JPEG" or "LEAD", more than 1 bit per pixel
    PicKindUnused4 = 4,    // never produced, cannot be decoded
    PicKindMono = 5,       // file bytes compressed "JPEG" or "LEAD", 1 bit per pixel
    PicKindUnused6 = 6,    // never produced, cannot be decoded (24 bits)
    PicKindCompressed = 7, // bytes of any other compressed image file
    PicKindUnused8 = 8,    // never produced, cannot be decoded (1 bit)
    PicKindFile = 9,       // reference: path, 0, [serial (32-bit LE), label, 0]
    PicKindDibHandle = 10, // a device-independent bitmap whose byte count is not recorded
};
constexpr int PicKindLast = 10;

// A number as the writers of VT_BLOB write it: decimal digits without leading zeros. Anything
// else (empty, signs, spaces, letters, more than fits) is no number.
std::optional<quint64> blobDecimal(const char *text, int length);
std::optional<quint64> blobDecimal(const QString &text);
std::optional<quint64> blobDecimalColumn(sqlite3_stmt *s, int column);

// The segments of one stored image that do not fit together (missing, empty, out of place,
// reaching past the total, a kind that is never stored).
class InvalidStoredImage : public std::runtime_error
{
public:
    InvalidStoredImage() : std::runtime_error("Image data is invalid") {}
};

// One stored image as its segments hold it: its kind and its bytes, nothing decoded.
struct StoredImage
{
    int kind = PicKindEmpty; // PicKindEmpty when none is stored
    QByteArray bytes;
};

// Where the reader's prepared statements are kept between reads: the reader asks for statement
// 0, 1 and 2 with their SQL and expects the same statement back next time.
using StatementSlot = std::function<Statement &(int which, const QString &sql)>;

// What a read hands the bytes to as they come: first the kind and the total size, then each
// segment that lies within the total, at its offset, in the order the rows come. Segments may
// still turn out not to make the whole image (the read then raises InvalidStoredImage), so a
// receiver keeps what it was given apart until the read has returned.
class StoredImageReceiver
{
public:
    virtual ~StoredImageReceiver() = default;
    virtual void start(int kind, quint64 total) = 0;
    virtual void place(quint64 offset, const void *bytes, quint64 length) = 0;
};

// Reads image `imageId` of picture `picId` from VT_BLOB in one read transaction, the segments in
// whatever order they come, each placed by its number and offset. Raises InvalidStoredImage
// when they do not make the whole image, DbException when the database fails, std::bad_alloc
// when the image does not fit in memory, and whatever the receiver raises. A stored kind of 0
// or a total of 0 is no image: the receiver is not started.
void readStoredImage(Database &db, const QString &picId, int imageId, const StatementSlot &slot,
                     StoredImageReceiver &into);
// The same into memory (kind 0 and no bytes when there is no image).
StoredImage readStoredImage(Database &db, const QString &picId, int imageId,
                            const StatementSlot &slot);

} // namespace lumora
