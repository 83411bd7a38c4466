#pragma once

// Folders of real picture files for the file search tests, written with Qt's own writers (and,
// for the bitmap depths Qt does not write, by hand), and a picture database made with the store.

#include "acquire/filesearch.h"
#include "database/database.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace lumora::test {

// A small colourful picture.
QImage samplePicture(int width = 48, int height = 32);
// Writes the picture in a format Qt writes ("JPEG", "PNG", "BMP": a 24-bit bitmap); false on
// failure. The folder is made when missing.
bool writePicture(const QString &path, const char *format, int width = 48, int height = 32);
// An uncompressed Windows bitmap of 16 or 32 bits per pixel.
bool writeDeepBitmap(const QString &path, int bitsPerPixel, int width = 16, int height = 8);
bool writeText(const QString &path, const QByteArray &bytes);

// A new picture database in a temporary folder with one album ("Holidays") to search into.
class SearchDatabase
{
public:
    SearchDatabase();
    Database &db() { return m_db; }
    const QString &path() const { return m_path; }
    const QString &albumId() const { return m_albumId; }
    // The sources of the album's pictures, in album order.
    QStringList sources() const;
    // Rows of one table (a fresh connection on the file).
    int rowCount(const QString &table) const;
    // Stored images of kind `imageId` (0 the picture, 2 the thumbnail).
    int storedImages(int imageId) const;
    FileSearch::AddFileStep addStep() { return FileSearch::storeInto(m_db, m_albumId); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    Database m_db;
    QString m_albumId;
};

} // namespace lumora::test
