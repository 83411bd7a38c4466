#pragma once

// Picture database files for the maintenance tests: made, damaged and read back on connections
// of their own.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::test {

// A new picture database with `pictures` rows in VT_PICINFO spread over many pages: PICID
// "p0000"..., NAME "MARKp0000MARK"... (a marker that shows on which page a row lies).
void makePictureDatabase(const QString &path, int pictures);
// Adds rows "q0000"... to an existing database.
void addPictures(const QString &path, int pictures);

// The NAME of every row of VT_PICINFO, in PICID order.
QStringList pictureNames(const QString &path);

// Overwrites the page of the file that holds `marker` with noise; returns the markers
// "MARKnnnnMARK" that were on that page, empty when the marker is not in the file.
QStringList overwritePageHolding(const QString &path, const QByteArray &marker);

QByteArray bytesOf(const QString &path);
// Every entry of a folder (hidden ones too), sorted; empty when the folder does not exist.
QStringList entriesOf(const QString &folder);

} // namespace lumora::test
