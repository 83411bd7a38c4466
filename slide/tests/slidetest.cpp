#include "slidetest.h"

#include "database/database.h"
#include "database/identifiers.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/picdata.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace lumora::test {

void useSlideStrings()
{
    StringTable::setProgramStrings(programStrings, programStrings_count);
}

void createDatabase(const QString &path)
{
    Database db;
    db.create(path);
    CAlbumSet albums(&db);
    EXPECT_TRUE(albums.ensureDeletedAlbum());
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

QByteArray makeJpeg(int width, int height, const QColor &colour, int quality)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(QRect(0, height / 3, width, height / 3), colour.darker(250));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG", quality));
    return bytes;
}

namespace {

QString storePicture(const QString &dbPath, const QString &albumId, CPicData &image,
                     const QString &name)
{
    Database db;
    db.open(dbPath);
    PictureRecord record;
    record.name = name;
    record.sourceType = 3;
    record.dateCreated = Database::now();
    StoredPicture stored;
    EXPECT_TRUE(storeNewPicture(db, albumId, record, image, StoreOptions(), false, &stored));
    db.close();
    return stored.picId;
}

} // namespace

QString addJpegPicture(const QString &dbPath, const QString &albumId, const QByteArray &jpeg,
                       const QString &name)
{
    CPicData image;
    EXPECT_TRUE(image.setMemory(jpeg, PicKindJpeg));
    return storePicture(dbPath, albumId, image, name);
}

QString addUnreadablePicture(const QString &dbPath, const QString &albumId, Unreadable how)
{
    if (how == Unreadable::DamagedBytes) {
        CPicData image;
        QByteArray noise(4096, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) & 0xff);
        // Starts as a JPEG would, then is noise.
        noise[0] = char(0xff);
        noise[1] = char(0xd8);
        EXPECT_TRUE(image.setMemory(noise, PicKindJpeg));
        return storePicture(dbPath, albumId, image, QStringLiteral("damaged"));
    }
    Database db;
    db.open(dbPath);
    // Identifiers the store never draws (it draws five random letters, these have a digit).
    static int made = 0;
    const QString picId = QStringLiteral("zz%1").arg(made++, 3, 10, QLatin1Char('0'));
    CAlbumPicSet links(&db);
    EXPECT_TRUE(links.appendPicture(albumId, picId));
    links.close();
    db.close();
    return picId;
}

} // namespace lumora::test
