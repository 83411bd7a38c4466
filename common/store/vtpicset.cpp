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
    SlotCountRows, // the three statements of readStoredImage, in its order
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
    const std::optional<quint64> number = blobDecimal(text(ColImageId));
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
            const std::optional<quint64> number = blobDecimal(text(ColSegmentNo));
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
    StoredImage stored;
    try {
        stored = readStoredImage(*d, picId, imageId,
                                 [this](int which, const QString &sql) -> Statement & {
                                     return statement(SlotCountRows + which, sql);
                                 });
    } catch (const InvalidStoredImage &) {
        invalidData();
    }
    if (stored.kind == PicKindEmpty) {
        out.empty();
        return;
    }
    const qsizetype total = stored.bytes.size();
    CPicData read;
    if (!read.setMemory(std::move(stored.bytes), stored.kind, total))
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
            const std::optional<quint64> number = blobDecimalColumn(rows.handle(), 1);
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
