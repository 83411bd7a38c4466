#pragma once

// Shared fixture of the editor's tests: a real picture database in a temporary folder with
// pictures stored through the store, and pictures made for the tests.

#include "dbrows.h"
#include "store/picdata.h"
#include "testsupport.h"

#include <QByteArray>
#include <QString>

namespace lumora::test {

// The editor's own texts (103 "(none)", the undo texts, the operation names).
void useRetouchStrings();
// A new database with its tables and "Deleted Pictures".
void createDatabase(const QString &path);
QString addAlbum(const QString &dbPath, const QString &name);
// Stores the file as a new picture of the album (a copy of its bytes, with a thumbnail when
// asked, or a reference to the file); its identifier.
QString storePictureFile(const QString &dbPath, const QString &albumId, const QString &path,
                         bool copy = true, bool thumbnail = true);
// A stored image of the picture, as it is stored (empty when none).
CPicData storedImage(const QString &dbPath, const QString &picId, int image);
quint32 crcOf(const QByteArray &bytes);
// A decoded 24-bit picture: a colour ramp.
CPicData makePicture(int width, int height, int seed = 0);
// A real photograph from the desktop backgrounds (JPEG).
QString photographPath();
// A large photograph (at least 5 megapixels).
QString largePhotographPath();

} // namespace lumora::test
