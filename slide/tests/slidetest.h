#pragma once

// Shared fixture of the slide show tests: a real picture database in a temporary folder with
// albums of real stored pictures (JPEG bytes, as stored copies of photographs are kept) and
// pictures that cannot be read.

#include "dbrows.h"
#include "testsupport.h"

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

namespace lumora::test {

// The slide program's own texts (103 "(none)").
void useSlideStrings();

// A new database with its tables and "Deleted Pictures".
void createDatabase(const QString &path);
// A new album after the last one; its identifier.
QString addAlbum(const QString &dbPath, const QString &name);

// JPEG bytes of a picture of one colour with a band of another across it, so that every
// picture differs and a screenshot shows which one is on screen.
QByteArray makeJpeg(int width, int height, const QColor &colour, int quality = 85);
// Stores the bytes as a new picture (kind 3, no thumbnail) at the end of the album; its PICID.
QString addJpegPicture(const QString &dbPath, const QString &albumId, const QByteArray &jpeg,
                       const QString &name = QStringLiteral("picture"));

enum class Unreadable
{
    NoImage,      // a link to a picture without any stored image
    DamagedBytes, // stored image 0 is bytes that do not decode
};
QString addUnreadablePicture(const QString &dbPath, const QString &albumId, Unreadable how);

} // namespace lumora::test
