#include "shelftest.h"

#include "database/database.h"
#include "platform/automation.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/vtpicset.h"

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace lumora::test {

void useShelfStrings()
{
    StringTable::setProgramStrings(programStrings, programStrings_count);
}

void createDatabase(const QString &path)
{
    Database db;
    db.create(path);
    CAlbumSet albums(&db);
    ASSERT_TRUE(albums.ensureDeletedAlbum());
    db.close();
}

QString photographPath()
{
    return QStringLiteral("/usr/share/backgrounds/mate/nature/Aqua.jpg");
}

void ShelfFixture::SetUp()
{
    useShelfStrings();
    ASSERT_TRUE(m_dir.isValid());
    setProgramFolder(m_noPrograms.path());
    m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
    createDatabase(m_dbPath);
    m_doc = std::make_unique<CShelfDoc>();
    ASSERT_TRUE(m_doc->open(m_dbPath));
}

void ShelfFixture::TearDown()
{
    m_doc.reset();
    setProgramFolder(QString());
}

QString ShelfFixture::addPicture(const QString &albumId, const QString &name,
                                 const QString &description, const QString &source, bool thumbnail)
{
    Database db;
    db.open(m_dbPath);
    PictureRecord record = pictureRecordForFile(photographPath());
    record.name = name;
    record.description = description;
    if (!source.isEmpty())
        record.source = source;
    CPicData image;
    EXPECT_TRUE(loadPictureFileCopy(photographPath(), image));
    StoredPicture stored;
    EXPECT_TRUE(storeNewPicture(db, albumId, record, image, StoreOptions(), thumbnail, &stored));
    return stored.picId;
}

CAlbumItem *ShelfFixture::addAlbum(const QString &name, qint16 type, CAlbumItem *before)
{
    AlbumRecord record;
    record.name = name;
    record.type = type;
    return m_doc->addAlbum(record, before);
}

QStringList ShelfFixture::keys() const
{
    QStringList out;
    for (int i = 0; i < m_doc->count(); ++i)
        out << m_doc->itemAt(i)->record().orderKey;
    return out;
}

QStringList ShelfFixture::names() const
{
    return m_doc->albumNames();
}

QStringList ShelfFixture::linkRows(const QString &albumId) const
{
    return rowsOf(m_dbPath,
                  QStringLiteral("SELECT PICID FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                                 "ORDER BY ORDERINDEX"),
                  {albumId});
}

void ShelfFixture::addDozenAlbums()
{
    struct Album
    {
        const char16_t *name;
        qint16 type;
    };
    const Album albums[] = {
        {u"Summer by the Sea", AlbumTypeUser},
        {u"Grandma's 90th Birthday", AlbumTypeUser},
        {u"New Pictures 12/24/2026", AlbumTypeDevice},
        {u"Search Results: \"old car\" red", AlbumTypeSearch},
        {u"Garden", AlbumTypeUser},
        {u"The long walk through the Highlands of Scotland, from Fort William to "
         u"Inverness along the Great Glen Way",
         AlbumTypeUser},
        {u"\u05D7\u05D5\u05E4\u05E9\u05D4 \u05D1\u05D0\u05D9\u05DC\u05EA", AlbumTypeUser},
        {u"Camera 2026-12-25", AlbumTypeDevice},
        {u"File Search Results", AlbumTypeSearch},
        {u"Trips/2025 \u2014 Lisbon", AlbumTypeUser},
        {u"Scanned slides", AlbumTypeDevice},
        {u"Kids", AlbumTypeUser},
    };
    for (const Album &a : albums)
        ASSERT_NE(addAlbum(QString::fromUtf16(a.name), a.type), nullptr);
}

} // namespace lumora::test
