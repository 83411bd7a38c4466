#pragma once

// The 52-byte record that names an album or a picture on the clipboard and in drag and drop
// ("ZelAlbum" / "ZelAlbumPic"), little-endian:
//   0  u32  record size, 52
//   4  u16  format number: 0xC1A0 album, 0xC1A1 picture
//   6  20   album identifier, UTF-16, at most 10 characters, then a 0 terminator at 26
//  28  20   picture identifier, UTF-16 (all zero for an album), then a 0 terminator at 48
//  50  2    unused, zero
// Other programs of the suite read and write the same bytes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>

class QMimeData;

namespace lumora {

inline constexpr int kPicRecordSize = 52;
inline constexpr quint16 kPicRecordAlbumFormat = 0xC1A0;
inline constexpr quint16 kPicRecordPictureFormat = 0xC1A1;
inline constexpr int kPicRecordIdLength = 10;

// The MIME types that carry the record.
QString albumRecordMimeType();   // "application/x-zelalbum"
QString pictureRecordMimeType(); // "application/x-zelalbumpic"

struct PicRecord
{
    quint16 format = kPicRecordPictureFormat;
    QString albumId;
    QString picId; // empty in an album record
};

// The record's bytes. Identifiers longer than 10 characters are cut to 10.
QByteArray encodePicRecord(quint16 format, const QString &albumId, const QString &picId = {});

// Reads a record of the format asked for. Nothing unless the bytes hold at least 52 bytes, the
// size field is at least 52, the format field is `format`, each identifier ends within its
// field and holds only printable characters, and (for a picture record) both identifiers are
// non-empty; an album record needs its album identifier.
std::optional<PicRecord> decodePicRecord(const QByteArray &bytes, quint16 format);

// The picture record carried by drag or clipboard data, if any.
std::optional<PicRecord> pictureRecordFrom(const QMimeData *data);

} // namespace lumora
