#include "database/storedimage.h"

#include "database/database.h"

#include <sqlite3.h>

#include <cstring>
#include <map>

namespace lumora {

std::optional<quint64> blobDecimal(const char *text, int length)
{
    if (!text || length <= 0 || length > 18 || (length > 1 && text[0] == '0'))
        return std::nullopt;
    quint64 value = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    return value;
}

std::optional<quint64> blobDecimal(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    return blobDecimal(latin.constData(), int(latin.size()));
}

std::optional<quint64> blobDecimalColumn(sqlite3_stmt *s, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return blobDecimal(p, sqlite3_column_bytes(s, column));
}

void readStoredImage(Database &db, const QString &picId, int imageId, const StatementSlot &slot,
                     StoredImageReceiver &into)
{
    if (!db.isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    const QString image = QString::number(imageId);
    // One snapshot for the rows and their bytes: a writer in between cannot mix two images.
    Transaction transaction(db, Transaction::Deferred);

    // How many rows there are and how many bytes they hold, from the index and the rows'
    // headers alone.
    qint64 rowCount = 0;
    qint64 available = 0;
    {
        Statement &count = slot(
            0, QStringLiteral("SELECT count(*), total(CASE WHEN typeof([BLOB_SEGMENT]) = 'blob' "
                              "THEN length([BLOB_SEGMENT]) ELSE 0 END) FROM [VT_BLOB] "
                              "WHERE [BLOB_PERSON_ID] = ? AND [BLOB_IMAGE_ID] = ?"));
        count.bindText(1, picId);
        count.bindText(2, image);
        if (count.step()) {
            rowCount = sqlite3_column_int64(count.handle(), 0);
            available = sqlite3_column_int64(count.handle(), 1);
        }
        count.reset();
    }
    if (rowCount == 0) {
        transaction.commit();
        return;
    }

    // Segment 0 says what the image is.
    int kind = PicKindEmpty;
    quint64 total = 0;
    {
        Statement &head =
            slot(1, QStringLiteral(
                        "SELECT [BLOB_FORMAT], [BLOB_TOTAL_SIZE], typeof([BLOB_SEGMENT]), "
                        "length([BLOB_SEGMENT]) FROM [VT_BLOB] WHERE [BLOB_PERSON_ID] = ? AND "
                        "[BLOB_IMAGE_ID] = ? AND [BLOB_SEGMENT_NO] = '0' LIMIT 1"));
        head.bindText(1, picId);
        head.bindText(2, image);
        sqlite3_stmt *s = head.handle();
        const bool found = head.step();
        std::optional<quint64> headTotal;
        bool totalGiven = false;
        qint64 headLength = 0;
        if (found) {
            const auto *format = sqlite3_column_text(s, 0);
            if (format && sqlite3_column_bytes(s, 0) > 0 && format[0] <= PicKindLast)
                kind = format[0];
            totalGiven = sqlite3_column_bytes(s, 1) > 0;
            headTotal = blobDecimalColumn(s, 1);
            if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), "blob") == 0)
                headLength = sqlite3_column_int64(s, 3);
        }
        head.reset();
        if (!found || (totalGiven && !headTotal))
            throw InvalidStoredImage();
        total = totalGiven ? *headTotal : quint64(headLength);
    }
    if (kind == PicKindEmpty || total == 0) {
        transaction.commit();
        return;
    }
    // The segments cannot fill more than their own bytes: nothing is made ready for a total
    // that they could never reach.
    if (total > quint64(available) || kind == PicKindBitmap)
        throw InvalidStoredImage();
    into.start(kind, total);

    // The bytes, in one pass over the rows in whatever order they come; each segment that fits
    // goes straight to its place. Whether they make the whole image is decided afterwards.
    struct Segment
    {
        quint64 offset = 0;
        quint64 length = 0;
        bool fits = false;
    };
    std::map<quint64, Segment> segments;
    {
        Statement &rows =
            slot(2, QStringLiteral(
                        "SELECT [BLOB_SEGMENT_NO], [BLOB_SEG_OFFSET], typeof([BLOB_SEGMENT]), "
                        "[BLOB_SEGMENT] FROM [VT_BLOB] WHERE [BLOB_PERSON_ID] = ? AND "
                        "[BLOB_IMAGE_ID] = ?"));
        rows.bindText(1, picId);
        rows.bindText(2, image);
        sqlite3_stmt *s = rows.handle();
        while (rows.step()) {
            // Rows with the same number come in row order: the first one counts.
            const std::optional<quint64> number = blobDecimalColumn(s, 0);
            if (!number || segments.count(*number))
                continue;
            Segment segment;
            const std::optional<quint64> offset = blobDecimalColumn(s, 1);
            const bool isBlob =
                qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), "blob") == 0;
            const void *bytes = isBlob ? sqlite3_column_blob(s, 3) : nullptr;
            segment.length = bytes ? quint64(sqlite3_column_bytes(s, 3)) : 0;
            if (offset && segment.length > 0 && *offset <= total &&
                segment.length <= total - *offset) {
                segment.offset = *offset;
                segment.fits = true;
                into.place(segment.offset, bytes, segment.length);
            }
            segments.emplace(*number, segment);
        }
        rows.reset();
    }
    quint64 position = 0;
    for (quint64 n = 0; position < total; ++n) {
        const auto it = segments.find(n);
        // A gap, the image ending before its total, an empty or misplaced segment, or one
        // reaching past the total.
        if (it == segments.end() || !it->second.fits || it->second.offset != position)
            throw InvalidStoredImage();
        position += it->second.length;
    }
    transaction.commit();
}

StoredImage readStoredImage(Database &db, const QString &picId, int imageId,
                            const StatementSlot &slot)
{
    struct Block : StoredImageReceiver
    {
        StoredImage image;
        void start(int kind, quint64 total) override
        {
            image.kind = kind;
            image.bytes = QByteArray(qsizetype(total), Qt::Uninitialized);
        }
        void place(quint64 offset, const void *bytes, quint64 length) override
        {
            std::memcpy(image.bytes.data() + offset, bytes, size_t(length));
        }
    };
    Block block;
    readStoredImage(db, picId, imageId, slot, block);
    return std::move(block.image);
}

} // namespace lumora
