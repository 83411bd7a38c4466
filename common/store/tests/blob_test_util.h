#pragma once

// Shared pieces of the stored-image tests: a fresh picture database in a temporary folder and
// ways to look at (and tamper with) the VT_BLOB rows from outside the code under test.

#include "database/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumora::test {

// Bytes that do not compress and differ from one seed to the next.
QByteArray noiseBytes(qsizetype size, quint32 seed);

// The rows of one image as "segment no<TAB>offset<TAB>length<TAB>total<TAB>format as hex", in
// segment number order, read on a connection of their own.
QStringList segmentRows(const QString &dbPath, const QString &picId, int imageId);

// Rows of a picture table, counted on a connection of their own.
qint64 countRows(const QString &dbPath, const QString &table);

// Real photographs from the desktop backgrounds package.
QString backgroundPhoto(const QString &relativePath);
inline QString baselineJpeg()
{
    return backgroundPhoto(QStringLiteral("desktop/GreenTraditional.jpg"));
}
inline QString progressiveJpeg()
{
    return backgroundPhoto(QStringLiteral("nature/FreshFlower.jpg"));
}
inline QString photoPng()
{
    return backgroundPhoto(QStringLiteral("abstract/Spring.png"));
}

// Picture files of the kinds a copy is stored as, written into `folder`: made by Qt's own
// writers where Qt has one (BMP at 1, 8 and 24 bits), by the engine otherwise. Returns the path.
QString writeSampleFile(const QString &folder, const QString &name);
// Damaged and hostile files: "empty.jpg", "cut.jpg" (a baseline JPEG cut in half),
// "cutprogressive.jpg", "badcrc.png" (a photograph with one IDAT byte changed), "huge.png" (a
// valid file declaring 100,000 x 100,000 pixels), "folder.jpg" (a directory).
QString writeBadFile(const QString &folder, const QString &name);
QStringList badFileNames();

class BlobDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a segment row as another program might have written it (null texts where given a
    // null QString, a null body where given a null QByteArray).
    void insertSegment(const QString &picId, const QString &imageId, const QString &segmentNo,
                       const QString &format, const QByteArray &body, const QString &offset,
                       const QString &total);

    QTemporaryDir m_dir;
    QString m_path;
    Database m_db;
};

} // namespace lumora::test
