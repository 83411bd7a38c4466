#include "filesearch_fixtures.h"

#include "store/albumset.h"
#include "storetest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QtEndian>

namespace lumora::test {

QImage samplePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y,
                qRgb(x * 255 / qMax(1, width - 1), y * 255 / qMax(1, height - 1), (x ^ y) & 0xff));
    }
    return image;
}

static bool makeParent(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool writePicture(const QString &path, const char *format, int width, int height)
{
    if (!makeParent(path))
        return false;
    QImage image = samplePicture(width, height);
    if (qstrcmp(format, "BMP") == 0)
        image = image.convertToFormat(QImage::Format_RGB888);
    return image.save(path, format);
}

bool writeDeepBitmap(const QString &path, int bitsPerPixel, int width, int height)
{
    const int rowBytes = ((width * bitsPerPixel + 31) / 32) * 4;
    const quint32 imageSize = quint32(rowBytes * height);
    QByteArray bytes(14 + 40, '\0');
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, bytes.data() + at); };
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, bytes.data() + at); };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, quint32(bytes.size()) + imageSize);
    put32(10, quint32(bytes.size()));
    put32(14, 40);
    put32(18, quint32(width));
    put32(22, quint32(height));
    put16(26, 1);
    put16(28, quint16(bitsPerPixel));
    put32(30, 0); // uncompressed
    put32(34, imageSize);
    put32(38, 2835);
    put32(42, 2835);
    QByteArray rows(int(imageSize), '\0');
    for (int y = 0; y < height; ++y) {
        char *row = rows.data() + y * rowBytes;
        for (int x = 0; x < width; ++x) {
            if (bitsPerPixel == 16)
                qToLittleEndian(quint16(((x & 31) << 10) | ((y & 31) << 5) | 12), row + x * 2);
            else
                qToLittleEndian(quint32(qRgb(x * 16, y * 30, 200)), row + x * 4);
        }
    }
    return writeText(path, bytes + rows);
}

bool writeText(const QString &path, const QByteArray &bytes)
{
    if (!makeParent(path))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

SearchDatabase::SearchDatabase()
{
    m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
    m_db.create(m_path);
    CAlbumSet albums(&m_db);
    AlbumRecord record;
    record.name = QStringLiteral("Holidays");
    albums.createAlbum(record, m_albumId);
}

QStringList SearchDatabase::sources() const
{
    return rowsOf(m_path,
                  QStringLiteral("SELECT p.SOURCE FROM VT_ALBUMPICS a JOIN VT_PICINFO p "
                                 "ON p.PICID = a.PICID WHERE a.ALBUMID = ? ORDER BY a.ORDERINDEX"),
                  {m_albumId});
}

int SearchDatabase::rowCount(const QString &table) const
{
    return rowsOf(m_path, QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).toInt();
}

int SearchDatabase::storedImages(int imageId) const
{
    return rowsOf(m_path,
                  QStringLiteral("SELECT COUNT(DISTINCT BLOB_PERSON_ID) FROM VT_BLOB "
                                 "WHERE BLOB_IMAGE_ID = ?"),
                  {QString::number(imageId)})
        .value(0)
        .toInt();
}

} // namespace lumora::test
