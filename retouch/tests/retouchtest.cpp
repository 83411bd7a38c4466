#include "retouchtest.h"

#include "database/database.h"
#include "platform/stringtable.h"
#include "store/albumset.h"
#include "store/picturestore.h"
#include "store/vtpicset.h"

#include <QImage>

#include <gtest/gtest.h>
#include <zlib.h>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace lumora::test {

void useRetouchStrings()
{
    StringTable::setProgramStrings(programStrings, programStrings_count);
}

void createDatabase(const QString &path)
{
    Database db;
    db.create(path);
    CAlbumSet albums(&db);
    EXPECT_TRUE(albums.ensureDeletedAlbum());
    albums.close();
    db.close();
}

QString addAlbum(const QString &dbPath, const QString &name)
{
    Database db;
    db.open(dbPath);
    CAlbumSet albums(&db);
    AlbumRecord record;
    record.name = name;
    QString id;
    EXPECT_TRUE(albums.appendAlbum(record, id));
    albums.close();
    db.close();
    return id;
}

QString storePictureFile(const QString &dbPath, const QString &albumId, const QString &path,
                         bool copy, bool thumbnail)
{
    Database db;
    db.open(dbPath);
    AddFileOptions options;
    options.copy = copy;
    options.thumbnail = thumbnail;
    StoredPicture stored;
    EXPECT_EQ(addPictureFile(db, albumId, path, options, &stored), AddFileResult::Added);
    return stored.picId;
}

CPicData storedImage(const QString &dbPath, const QString &picId, int image)
{
    Database db;
    db.open(dbPath);
    CVTPicSet set(&db);
    CPicData data;
    EXPECT_TRUE(set.read(picId, image, data));
    set.close();
    return data;
}

quint32 crcOf(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    return quint32(crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                           size_t(bytes.size())));
}

CPicData makePicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = uchar((x * 255 / qMax(1, width - 1) + seed * 37) & 0xff);
            line[3 * x + 1] = uchar((y * 255 / qMax(1, height - 1) + seed * 91) & 0xff);
            line[3 * x + 2] = uchar((x + y + seed * 53) & 0xff);
        }
    }
    EngineBitmap bitmap;
    EXPECT_EQ(bitmap.setImage(image, 24), EngineSuccess);
    CPicData picture;
    picture.setBitmap(std::move(bitmap));
    return picture;
}

QString photographPath()
{
    return QStringLiteral("/usr/share/backgrounds/mate/nature/Aqua.jpg");
}

QString largePhotographPath()
{
    return QStringLiteral("/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg");
}

} // namespace lumora::test
