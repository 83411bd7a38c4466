#include "blob_test_util.h"

#include "picdata_fixtures.h"
#include "storetest.h"

#include "imaging/engine.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <random>
#include <zlib.h>

namespace lumora::test {

QByteArray noiseBytes(qsizetype size, quint32 seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random() & 0xff);
    return bytes;
}

QStringList segmentRows(const QString &dbPath, const QString &picId, int imageId)
{
    return rowsOf(dbPath,
                  QStringLiteral("SELECT BLOB_SEGMENT_NO, BLOB_SEG_OFFSET, length(BLOB_SEGMENT), "
                                 "BLOB_TOTAL_SIZE, hex(BLOB_FORMAT) FROM VT_BLOB "
                                 "WHERE BLOB_PERSON_ID = ? AND BLOB_IMAGE_ID = ? "
                                 "ORDER BY CAST(BLOB_SEGMENT_NO AS INTEGER)"),
                  {picId, QString::number(imageId)});
}

qint64 countRows(const QString &dbPath, const QString &table)
{
    const QStringList rows = rowsOf(dbPath, QStringLiteral("SELECT count(*) FROM [%1]").arg(table));
    return rows.isEmpty() ? -1 : rows.first().toLongLong();
}

QString backgroundPhoto(const QString &relativePath)
{
    return QStringLiteral("/usr/share/backgrounds/mate/") + relativePath;
}

namespace {

QString saveWithEngine(const QString &path, const QImage &image, int format, int bits)
{
    const int rc = engine::saveFile(bitmapOf(image, bits), path, format, bits);
    EXPECT_EQ(rc, EngineSuccess) << path.toStdString();
    return path;
}

QString saveWithQt(const QString &path, const QImage &image)
{
    EXPECT_TRUE(image.save(path, "BMP")) << path.toStdString();
    return path;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    QByteArray crc(4, Qt::Uninitialized);
    qToBigEndian<quint32>(
        quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
        crc.data());
    return chunk + crc;
}

} // namespace

QString writeSampleFile(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    const QImage colour = gradientImage(300, 200);
    if (name == "bmp24.bmp")
        return saveWithQt(path, colour.convertToFormat(QImage::Format_RGB888));
    if (name == "bmp8.bmp")
        return saveWithQt(path, indexedImage(120, 90));
    if (name == "bmp1.bmp")
        return saveWithQt(path, quadrantImage(77, 50).convertToFormat(QImage::Format_Mono));
    if (name == "bmp16.bmp")
        return saveWithEngine(path, colour, FormatBmp, 16);
    if (name == "bmp32.bmp")
        return saveWithEngine(path, colour, FormatBmp, 32);
    if (name == "lzw.tif")
        return saveWithEngine(path, colour, FormatTifLzw, 24);
    if (name == "mono.tif")
        return saveWithEngine(path, quadrantImage(640, 480), FormatMonochrome, 1);
    if (name == "palette.gif")
        return saveWithEngine(path, indexedImage(160, 120), FormatGif, 8);
    if (name == "longtail.pcx")
        return saveWithEngine(path, colour, FormatPcx, 24);
    if (name == "photo.jpg")
        return QFile::copy(baselineJpeg(), path) ? path : QString();
    if (name == "progressive.jpg")
        return QFile::copy(progressiveJpeg(), path) ? path : QString();
    if (name == "photo.png")
        return QFile::copy(photoPng(), path) ? path : QString();
    ADD_FAILURE() << "no sample " << name.toStdString();
    return QString();
}

QStringList badFileNames()
{
    return {"empty.jpg", "cut.jpg", "cutprogressive.jpg", "badcrc.png", "huge.png", "folder.jpg"};
}

QString writeBadFile(const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name);
    QByteArray bytes;
    if (name == "empty.jpg") {
        bytes = "";
    } else if (name == "cut.jpg" || name == "cutprogressive.jpg") {
        bytes = fileBytes(name == "cut.jpg" ? baselineJpeg() : progressiveJpeg());
        bytes.truncate(bytes.size() / 2);
    } else if (name == "badcrc.png") {
        bytes = fileBytes(photoPng());
        const qsizetype idat = bytes.indexOf("IDAT");
        EXPECT_GT(idat, 0);
        bytes[idat + 40] = char(bytes[idat + 40] ^ 0x5a);
    } else if (name == "huge.png") {
        QByteArray header(13, '\0');
        qToBigEndian<quint32>(100000, header.data());
        qToBigEndian<quint32>(100000, header.data() + 4);
        header[8] = 8; // bits per sample
        header[9] = 2; // RGB
        const QByteArray row(1 + 3 * 16, '\0');
        const QByteArray zlib = qCompress(row).mid(4); // Qt puts the length in front
        bytes = QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
                pngChunk("IDAT", zlib) + pngChunk("IEND", QByteArray());
    } else if (name == "folder.jpg") {
        EXPECT_TRUE(QDir(folder).mkdir(name));
        return path;
    } else {
        ADD_FAILURE() << "no bad file " << name.toStdString();
        return QString();
    }
    return writeFile(path, bytes);
}

void BlobDatabaseTest::SetUp()
{
    useLibraryStrings();
    ASSERT_TRUE(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
    m_db.create(m_path);
}

void BlobDatabaseTest::TearDown()
{
    m_db.close();
}

void BlobDatabaseTest::insertSegment(const QString &picId, const QString &imageId,
                                     const QString &segmentNo, const QString &format,
                                     const QByteArray &body, const QString &offset,
                                     const QString &total)
{
    auto text = [](const QString &s) { return s.isNull() ? QVariant() : QVariant(s); };
    m_db.exec(QStringLiteral("INSERT INTO VT_BLOB (BLOB_PERSON_ID, BLOB_IMAGE_ID, BLOB_SEGMENT_NO, "
                             "BLOB_FORMAT, BLOB_SEGMENT, BLOB_SEG_OFFSET, BLOB_TOTAL_SIZE) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"),
              {text(picId), text(imageId), text(segmentNo), text(format),
               body.isNull() ? QVariant() : QVariant(body), text(offset), text(total)});
}

} // namespace lumora::test
