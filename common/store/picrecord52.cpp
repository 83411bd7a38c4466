#include "store/picrecord52.h"

#include <QMimeData>
#include <QtEndian>

#include <array>
#include <cstring>

namespace lumora {

namespace {

constexpr int kAlbumIdOffset = 6;
constexpr int kPicIdOffset = 28;
// Each identifier field: ten characters and the terminator.
constexpr int kIdFieldChars = kPicRecordIdLength + 1;

// The record's bytes, copied out of whatever block carried them.
using Record = std::array<uchar, kPicRecordSize>;

void putId(QByteArray &bytes, int offset, const QString &id)
{
    const QString cut = id.left(kPicRecordIdLength);
    for (int i = 0; i < cut.size(); ++i)
        qToLittleEndian<quint16>(cut.at(i).unicode(), bytes.data() + offset + 2 * i);
}

// The identifier up to its terminator; nothing when the field holds no terminator or a
// character that no identifier has (control characters, broken surrogate pairs).
std::optional<QString> getId(const Record &bytes, int offset)
{
    QString id;
    for (int i = 0; i < kIdFieldChars; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(bytes.data() + offset + 2 * i);
        if (unit == 0)
            return id;
        if (unit < 0x20 || unit == 0x7f)
            return std::nullopt;
        id.append(QChar(unit));
    }
    return std::nullopt;
}

bool wellFormed(const QString &id)
{
    for (qsizetype i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= id.size() || !id.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

QString albumRecordMimeType()
{
    return QStringLiteral("application/x-zelalbum");
}

QString pictureRecordMimeType()
{
    return QStringLiteral("application/x-zelalbumpic");
}

QByteArray encodePicRecord(quint16 format, const QString &albumId, const QString &picId)
{
    QByteArray bytes(kPicRecordSize, '\0');
    qToLittleEndian<quint32>(kPicRecordSize, bytes.data());
    qToLittleEndian<quint16>(format, bytes.data() + 4);
    putId(bytes, kAlbumIdOffset, albumId);
    if (format != kPicRecordAlbumFormat)
        putId(bytes, kPicIdOffset, picId);
    return bytes;
}

std::optional<PicRecord> decodePicRecord(const QByteArray &bytes, quint16 format)
{
    if (bytes.size() < kPicRecordSize)
        return std::nullopt;
    Record record;
    std::memcpy(record.data(), bytes.constData(), record.size());
    const quint32 size = qFromLittleEndian<quint32>(record.data());
    if (size < quint32(kPicRecordSize))
        return std::nullopt;
    if (qFromLittleEndian<quint16>(record.data() + 4) != format)
        return std::nullopt;
    const std::optional<QString> album = getId(record, kAlbumIdOffset);
    const std::optional<QString> picture = getId(record, kPicIdOffset);
    if (!album || !picture || !wellFormed(*album) || !wellFormed(*picture))
        return std::nullopt;
    if (album->isEmpty())
        return std::nullopt;
    if (format == kPicRecordPictureFormat && picture->isEmpty())
        return std::nullopt;
    return PicRecord{format, *album, *picture};
}

std::optional<PicRecord> pictureRecordFrom(const QMimeData *data)
{
    if (!data || !data->hasFormat(pictureRecordMimeType()))
        return std::nullopt;
    return decodePicRecord(data->data(pictureRecordMimeType()), kPicRecordPictureFormat);
}

} // namespace lumora
