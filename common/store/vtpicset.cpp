#include "store/vtpicset.h"

#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/storeoptions.h"

#include "imaging/usermessage.h"

#include <sqlite3.h>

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

// A number written with decimal digits only; anything else (empty, signs, spaces, letters, more
// than fits) is no number.
std::optional<quint64> decimal(const char *text, int length)
{
    if (!text || length <= 0 || length > 18)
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
    UserMessage::post(kMessageInvalidData, SeverityWarning);
    throw CUserException();
}

void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        CDatabase::raise(db, rc);
}

// An open incremental-read handle on BLOB_SEGMENT, moved from row to row.
class SegmentReader
{
public:
    explicit SegmentReader(sqlite3 *db) : m_db(db) {}
    ~SegmentReader()
    {
        if (m_blob)
            sqlite3_blob_close(m_blob);
    }
    SegmentReader(const SegmentReader &) = delete;
    SegmentReader &operator=(const SegmentReader &) = delete;

    // The row's byte count, with the handle on it.
    int open(qint64 rowid)
    {
        if (m_blob)
            check(m_db, sqlite3_blob_reopen(m_blob, rowid));
        else
            check(m_db,
                  sqlite3_blob_open(m_db, "main", "VT_BLOB", "BLOB_SEGMENT", rowid, 0, &m_blob));
        return sqlite3_blob_bytes(m_blob);
    }
    void read(char *target, int bytes) { check(m_db, sqlite3_blob_read(m_blob, target, bytes, 0)); }

private:
    sqlite3 *m_db;
    sqlite3_blob *m_blob = nullptr;
};

// What one segment row says about itself, read without its bytes.
struct SegmentRow
{
    qint64 rowid = 0;
    std::optional<quint64> offset;
    qint64 length = 0; // 0 for a missing body
    QByteArray format;
    QByteArray total;
    bool totalNull = true;
};

} // namespace

CVTPicSet::CVTPicSet(CDatabase *db) : CRecordSet(db, QStringLiteral("VT_BLOB"), blobColumns())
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
    if (filter() != kImageFilter) {
        close();
        setFilter(kImageFilter);
    }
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
    CDatabase *d = database();
    if (!d || !d->isOpen())
        throw CDbException(QStringLiteral("The database is not open."));
    // One snapshot for the rows and their bytes: a writer in between cannot mix two images.
    CTransaction transaction(*d, CTransaction::Deferred);

    std::map<quint64, SegmentRow> segments;
    qint64 available = 0;
    {
        CStatement &rows = statement(
            SlotReadRows,
            QStringLiteral("SELECT rowid, [BLOB_SEGMENT_NO], [BLOB_FORMAT], [BLOB_SEG_OFFSET], "
                           "[BLOB_TOTAL_SIZE], typeof([BLOB_SEGMENT]), length([BLOB_SEGMENT]) "
                           "FROM [VT_BLOB] WHERE [BLOB_PERSON_ID] = ? AND [BLOB_IMAGE_ID] = ? "
                           "ORDER BY rowid"));
        rows.bindText(1, picId);
        rows.bindText(2, QString::number(imageId));
        sqlite3_stmt *s = rows.handle();
        bool any = false;
        while (rows.step()) {
            any = true;
            const std::optional<quint64> number = decimalColumn(s, 1);
            if (!number || segments.count(*number))
                continue; // not a segment number, or a second row with the number: never read
            SegmentRow row;
            row.rowid = sqlite3_column_int64(s, 0);
            row.format = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 2)),
                                    sqlite3_column_bytes(s, 2));
            row.offset = decimalColumn(s, 3);
            row.totalNull = sqlite3_column_type(s, 4) == SQLITE_NULL;
            row.total = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(s, 4)),
                                   sqlite3_column_bytes(s, 4));
            const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(s, 5));
            row.length = qstrcmp(type, "blob") == 0 ? sqlite3_column_int64(s, 6) : 0;
            available += row.length;
            segments.emplace(*number, std::move(row));
        }
        rows.reset();
        if (!any) {
            transaction.commit();
            out.empty();
            return;
        }
    }

    const auto first = segments.find(0);
    if (first == segments.end())
        invalidData();
    const SegmentRow &head = first->second;
    const int kind = head.format.isEmpty() || uchar(head.format[0]) > PicKindLast
                         ? PicKindEmpty
                         : int(uchar(head.format[0]));
    quint64 total = 0;
    if (head.total.isEmpty()) {
        total = quint64(head.length);
    } else {
        const std::optional<quint64> n = decimal(head.total.constData(), int(head.total.size()));
        if (!n)
            invalidData();
        total = *n;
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

    QByteArray block(qsizetype(total), Qt::Uninitialized);
    SegmentReader reader(d->handle());
    quint64 position = 0;
    for (quint64 n = 0; position < total; ++n) {
        const auto it = segments.find(n);
        if (it == segments.end())
            invalidData(); // a gap, or the image ends before its total
        const SegmentRow &row = it->second;
        if (row.length <= 0 || !row.offset || *row.offset != position ||
            quint64(row.length) > total - position)
            invalidData();
        const int bytes = reader.open(row.rowid);
        if (bytes != row.length)
            invalidData();
        reader.read(block.data() + position, bytes);
        position += quint64(bytes);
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
        UserMessage::post(kMessageOutOfMemory, SeverityWarning);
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
    CDatabase *d = database();
    if (!d || !d->isOpen())
        throw CDbException(QStringLiteral("The database is not open."));
    const QByteArray bytes = prepared && prepared->hasData() ? prepared->memory() : QByteArray();
    const qsizetype total = bytes.size();
    const QString kindText = formatText(prepared ? prepared->kind() : 0);
    const QString image = QString::number(imageId);
    const QString totalText = QString::number(total);

    CTransaction transaction(*d, CTransaction::Immediate);
    // The rows there are now, each segment number's first row to be rewritten in place.
    std::map<quint64, qint64> existing;
    std::vector<qint64> stale;
    {
        CStatement &rows = statement(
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

    CStatement &update =
        statement(SlotUpdate,
                  QStringLiteral("UPDATE [VT_BLOB] SET [BLOB_SEGMENT_NO] = ?, [BLOB_FORMAT] = ?, "
                                 "[BLOB_SEGMENT] = ?, [BLOB_SEG_OFFSET] = ?, [BLOB_TOTAL_SIZE] = ? "
                                 "WHERE rowid = ?"));
    CStatement &insert = statement(
        SlotInsert,
        QStringLiteral("INSERT INTO [VT_BLOB] ([BLOB_SEGMENT_NO], [BLOB_FORMAT], [BLOB_SEGMENT], "
                       "[BLOB_SEG_OFFSET], [BLOB_TOTAL_SIZE], [BLOB_PERSON_ID], [BLOB_IMAGE_ID]) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    quint64 n = 0;
    for (qsizetype offset = 0; offset < total; offset += kSegmentSize, ++n) {
        const qsizetype length = std::min(kSegmentSize, total - offset);
        const auto found = existing.find(n);
        CStatement &s = found != existing.end() ? update : insert;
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
        CStatement &remove =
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
            throw CDbException(QStringLiteral("The picture has no image that can be stored."));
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
            UserMessage::post(kMessageOutOfMemory, SeverityWarning);
        }
        if (!prepared) {
            UserMessage::post(kMessageUnableToSave, SeverityWarning);
            return false;
        }
    }
    try {
        writeRows(picId, imageId, copy.hasData() ? &copy : nullptr);
        return true;
    } catch (const std::bad_alloc &) {
        UserMessage::post(kMessageOutOfMemory, SeverityWarning);
        UserMessage::post(kMessageUnableToSave, SeverityWarning);
    } catch (const std::exception &e) {
        reportDatabaseError(e, kMessageUnableToSave);
    }
    close();
    return false;
}

void CVTPicSet::doDeleteImage(const QString &picId, int imageId)
{
    CStatement &s = statement(SlotDeleteImage, QStringLiteral("DELETE FROM [VT_BLOB] WHERE "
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
    CStatement &s = statement(SlotDeletePicture,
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
