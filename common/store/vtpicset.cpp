#include "store/vtpicset.h"

#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/storeoptions.h"

#include "imaging/usermessage.h"

#include <sqlite3.h>

#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <vector>

namespace lumora {

namespace {

constexpr int kMessageInvalidData = 16045;  // "Image data is invalid"
constexpr int kMessageUnableToSave = 16124; // "Unable to save image."
constexpr int kMessageOutOfMemory = 61475;

enum Slot
{
    SlotCountRows,
    SlotReadHead,
    SlotReadRows,
    SlotWriteRows,
    SlotUpdate,
    SlotInsert,
    SlotDeleteRow,
    SlotDeleteImage,
    SlotDeletePicture,
};

std::vector<CColumn> blobColumns()
{
    return {
        {QStringLiteral("BLOB_PERSON_ID"), FieldType::Text},
        {QStringLiteral("BLOB_IMAGE_ID"), FieldType::Text},
        {QStringLiteral("BLOB_SEGMENT_NO"), FieldType::Text},
        {QStringLiteral("BLOB_FORMAT"), FieldType::Text},
        {QStringLiteral("BLOB_SEGMENT"), FieldType::Blob},
        {QStringLiteral("BLOB_SEG_OFFSET"), FieldType::Text},
        {QStringLiteral("BLOB_TOTAL_SIZE"), FieldType::Text},
    };
}

const QString kImageFilter = QStringLiteral("[BLOB_PERSON_ID] = ? AND [BLOB_IMAGE_ID] = ?");

// A number as the writers write it: decimal digits without leading zeros. Anything else (empty,
// signs, spaces, letters, more than fits) is no number.
std::optional<quint64> decimal(const char *text, int length)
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

std::optional<quint64> decimal(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    return decimal(latin.constData(), int(latin.size()));
}

std::optional<quint64> decimalColumn(sqlite3_stmt *s, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return decimal(p, sqlite3_column_bytes(s, column));
}

[[noreturn]] void invalidData()
{
    UserMessage::post(kMessageInvalidData, Severity::Warning);
    throw UserException();
}

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        Database::raise(db, rc);
}

} // namespace

CVTPicSet::CVTPicSet(Database *db) : RecordSet(db, QStringLiteral("VT_BLOB"), blobColumns())
{
    setFilter(kImageFilter);
}

QString CVTPicSet::formatText(int kind)
{
    if (kind <= PicKindEmpty || kind > PicKindLast)
        return QString();
    return QString(QChar(char16_t(kind)));
}

int CVTPicSet::kindOfFormat(const QString &format)
{
    if (format.isEmpty())
        return PicKindEmpty;
    const int code = format.at(0).unicode();
    return code <= PicKindLast ? code : PicKindEmpty;
}

// ---------------------------------------------------------------------------------------------
// The set

bool CVTPicSet::isSelected(const QString &picId, int imageId) const
{
    if (!isOpen() || isBOF() || isEOF() || isDeleted())
        return false;
    if (text(ColPersonId) != picId)
        return false;
    const std::optional<quint64> number = decimal(text(ColImageId));
    return number && imageId >= 0 && *number == quint64(imageId);
}

bool CVTPicSet::doSelect(const QString &picId, int imageId)
{
    if (isSelected(picId, imageId))
        return true;
    setParameters({picId, QString::number(imageId)});
    openOrRequery();
    return true;
}

bool CVTPicSet::select(const QString &picId, int imageId)
{
    return runReported([&] { return doSelect(picId, imageId); });
}

bool CVTPicSet::doSeekSegment(qint64 segment)
{
    if (!isOpen() || segment < 0)
        return false;
    if (isBOF() && !isEOF())
        moveFirst();
    bool wrapped = false;
    for (;;) {
        if (isEOF()) {
            if (wrapped)
                return false;
            wrapped = true;
            moveFirst();
            continue;
        }
        if (!isDeleted()) {
            const std::optional<quint64> number = decimal(text(ColSegmentNo));
            if (number && *number == quint64(segment))
                return true;
        }
        moveNext();
    }
}

bool CVTPicSet::seekSegment(qint64 segment)
{
    return runReported([&] { return doSeekSegment(segment); });
}

bool CVTPicSet::hasImage(const QString &picId, int imageId)
{
    return runReported([&] { return doSelect(picId, imageId) && isSelected(picId, imageId); });
}

// ---------------------------------------------------------------------------------------------
// Reading

void CVTPicSet::doRead(const QString &picId, int imageId, CPicData &out)
{
    Database *d = database();
    if (!d || !d->isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    const QString image = QString::number(imageId);
    // One snapshot for the rows and their bytes: a writer in between cannot mix two images.
    Transaction transaction(*d, Transaction::Deferred);

    // How many rows there are and how many bytes they hold, from the index and the rows'
    // headers alone.
    qint64 rowCount = 0;
    qint64 available = 0;
    {
        Statement &count = statement(
            SlotCountRows,
            QStringLiteral("SELECT count(*), total(CASE WHEN typeof([BLOB_SEGMENT]) = 'blob' "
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
        out.empty();
        return;
    }

    // Segment 0 says what the image is.
    int kind = PicKindEmpty;
    quint64 total = 0;
    {
        Statement &head = statement(
            SlotReadHead,
            QStringLiteral("SELECT [BLOB_FORMAT], [BLOB_TOTAL_SIZE], typeof([BLOB_SEGMENT]), "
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
            headTotal = decimalColumn(s, 1);
            if (qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), "blob") == 0)
                headLength = sqlite3_column_int64(s, 3);
        }
        head.reset();
        if (!found || (totalGiven && !headTotal))
            invalidData();
        total = totalGiven ? *headTotal : quint64(headLength);
    }
    if (kind == PicKindEmpty || total == 0) {
        transaction.commit();
        out.empty();
        return;
    }
    // The segments cannot fill more than their own bytes: no block is allocated for a total
    // that they could never reach.
    if (total > quint64(available) || kind == PicKindBitmap)
        invalidData();

    // The bytes, in one pass over the rows in whatever order they come; each segment that fits
    // goes straight to its place. Whether they make the whole image is decided afterwards.
    struct Segment
    {
        quint64 offset = 0;
        quint64 length = 0;
        bool fits = false;
    };
    std::map<quint64, Segment> segments;
    QByteArray block(qsizetype(total), Qt::Uninitialized);
    {
        Statement &rows = statement(
            SlotReadRows,
            QStringLiteral("SELECT [BLOB_SEGMENT_NO], [BLOB_SEG_OFFSET], typeof([BLOB_SEGMENT]), "
                           "[BLOB_SEGMENT] FROM [VT_BLOB] WHERE [BLOB_PERSON_ID] = ? AND "
                           "[BLOB_IMAGE_ID] = ?"));
        rows.bindText(1, picId);
        rows.bindText(2, image);
        sqlite3_stmt *s = rows.handle();
        while (rows.step()) {
            // Rows with the same number come in row order: the first one counts.
            const std::optional<quint64> number = decimalColumn(s, 0);
            if (!number || segments.count(*number))
                continue;
            Segment segment;
            const std::optional<quint64> offset = decimalColumn(s, 1);
            const bool isBlob =
                qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)), "blob") == 0;
            const void *bytes = isBlob ? sqlite3_column_blob(s, 3) : nullptr;
            segment.length = bytes ? quint64(sqlite3_column_bytes(s, 3)) : 0;
            if (offset && segment.length > 0 && *offset <= total &&
                segment.length <= total - *offset) {
                segment.offset = *offset;
                segment.fits = true;
                std::memcpy(block.data() + segment.offset, bytes, size_t(segment.length));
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
            invalidData();
        position += it->second.length;
    }
    transaction.commit();
    CPicData read;
    if (!read.setMemory(std::move(block), kind, qsizetype(total)))
        invalidData();
    out.takeFrom(read);
}

bool CVTPicSet::read(const QString &picId, int imageId, CPicData &out)
{
    try {
        doRead(picId, imageId, out);
        return true;
    } catch (const std::bad_alloc &) {
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
    } catch (const std::exception &e) {
        reportDatabaseError(e);
    }
    close();
    return false;
}

// ---------------------------------------------------------------------------------------------
// Writing and deleting

void CVTPicSet::writeRows(const QString &picId, int imageId, const CPicData *prepared)
{
    Database *d = database();
    if (!d || !d->isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    const QByteArray bytes = prepared && prepared->hasData() ? prepared->memory() : QByteArray();
    const qsizetype total = bytes.size();
    const QString kindText = formatText(prepared ? prepared->kind() : 0);
    const QString image = QString::number(imageId);
    const QString totalText = QString::number(total);

    Transaction transaction(*d, Transaction::Immediate);
    // The rows there are now, each segment number's first row to be rewritten in place.
    std::map<quint64, qint64> existing;
    std::vector<qint64> stale;
    {
        Statement &rows = statement(
            SlotWriteRows, QStringLiteral("SELECT rowid, [BLOB_SEGMENT_NO] FROM [VT_BLOB] "
                                          "WHERE [BLOB_PERSON_ID] = ? AND [BLOB_IMAGE_ID] = ? "
                                          "ORDER BY rowid"));
        rows.bindText(1, picId);
        rows.bindText(2, image);
        while (rows.step()) {
            const qint64 rowid = sqlite3_column_int64(rows.handle(), 0);
            const std::optional<quint64> number = decimalColumn(rows.handle(), 1);
            if (number && !existing.count(*number))
                existing.emplace(*number, rowid);
            else
                stale.push_back(rowid);
        }
        rows.reset();
    }

    Statement &update =
        statement(SlotUpdate,
                  QStringLiteral("UPDATE [VT_BLOB] SET [BLOB_SEGMENT_NO] = ?, [BLOB_FORMAT] = ?, "
                                 "[BLOB_SEGMENT] = ?, [BLOB_SEG_OFFSET] = ?, [BLOB_TOTAL_SIZE] = ? "
                                 "WHERE rowid = ?"));
    Statement &insert = statement(
        SlotInsert,
        QStringLiteral("INSERT INTO [VT_BLOB] ([BLOB_SEGMENT_NO], [BLOB_FORMAT], [BLOB_SEGMENT], "
                       "[BLOB_SEG_OFFSET], [BLOB_TOTAL_SIZE], [BLOB_PERSON_ID], [BLOB_IMAGE_ID]) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    quint64 n = 0;
    for (qsizetype offset = 0; offset < total; offset += kSegmentSize, ++n) {
        const qsizetype length = std::min(kSegmentSize, total - offset);
        const auto found = existing.find(n);
        Statement &s = found != existing.end() ? update : insert;
        s.bindText(1, QString::number(n));
        s.bindText(2, kindText);
        // The bytes stay where they are until the row is written.
        const int rc = sqlite3_bind_blob64(s.handle(), 3, bytes.constData() + offset,
                                           sqlite3_uint64(length), SQLITE_STATIC);
        check(d->handle(), rc);
        s.bindText(4, QString::number(offset));
        s.bindText(5, totalText);
        if (found != existing.end()) {
            s.bindInt(6, found->second);
            existing.erase(found);
        } else {
            s.bindText(6, picId);
            s.bindText(7, image);
        }
        s.run();
    }
    // Whatever was not rewritten belongs to the old image: a shorter image leaves nothing behind.
    for (const auto &[number, rowid] : existing)
        stale.push_back(rowid);
    if (!stale.empty()) {
        Statement &remove =
            statement(SlotDeleteRow, QStringLiteral("DELETE FROM [VT_BLOB] WHERE rowid = ?"));
        for (qint64 rowid : stale) {
            remove.bindInt(1, rowid);
            remove.run();
        }
    }
    transaction.commit();
    // The selected rows may have changed under the set.
    close();
}

void CVTPicSet::doWritePrepared(const QString &picId, int imageId, const CPicData &prepared)
{
    if (prepared.kind() == PicKindBitmap || prepared.kind() == PicKindDibHandle) {
        // These kinds are kept as device-independent bitmaps.
        CPicData dib;
        if (!dib.copyFrom(prepared) || !dib.makeDib())
            throw DbException(QStringLiteral("The picture has no image that can be stored."));
        writeRows(picId, imageId, &dib);
        return;
    }
    writeRows(picId, imageId, &prepared);
}

bool CVTPicSet::write(const QString &picId, int imageId, const StoreOptions &options,
                      const CPicData &data)
{
    CPicData copy;
    if (data.hasData() || data.kind() == PicKindBitmap) {
        bool prepared = false;
        try {
            prepared = copy.copyFrom(data) && prepareForStorage(copy, options);
        } catch (const std::bad_alloc &) {
            UserMessage::post(kMessageOutOfMemory, Severity::Warning);
        }
        if (!prepared) {
            UserMessage::post(kMessageUnableToSave, Severity::Warning);
            return false;
        }
    }
    try {
        writeRows(picId, imageId, copy.hasData() ? &copy : nullptr);
        return true;
    } catch (const std::bad_alloc &) {
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
        UserMessage::post(kMessageUnableToSave, Severity::Warning);
    } catch (const std::exception &e) {
        reportDatabaseError(e, kMessageUnableToSave);
    }
    close();
    return false;
}

void CVTPicSet::doDeleteImage(const QString &picId, int imageId)
{
    Statement &s = statement(SlotDeleteImage, QStringLiteral("DELETE FROM [VT_BLOB] WHERE "
                                                             "[BLOB_PERSON_ID] = ? AND "
                                                             "[BLOB_IMAGE_ID] = ?"));
    s.bindText(1, picId);
    s.bindText(2, QString::number(imageId));
    s.run();
    close();
}

bool CVTPicSet::deleteImage(const QString &picId, int imageId)
{
    return runReported([&] {
        doDeleteImage(picId, imageId);
        return true;
    });
}

void CVTPicSet::doDeletePicture(const QString &picId)
{
    Statement &s = statement(SlotDeletePicture,
                             QStringLiteral("DELETE FROM [VT_BLOB] WHERE [BLOB_PERSON_ID] = ?"));
    s.bindText(1, picId);
    s.run();
    close();
}

bool CVTPicSet::deletePicture(const QString &picId)
{
    return runReported([&] {
        doDeletePicture(picId);
        return true;
    });
}

} // namespace lumora
