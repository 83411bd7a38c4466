#include "albumtest.h"

#include "platform/stringtable.h"
#include "store/albumset.h"
#include "store/storeoptions.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace lumora::test {

void useAlbumStrings()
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

QString addAlbum(const QString &dbPath, const QString &name, qint16 type)
{
    Database db;
    db.open(dbPath);
    CAlbumSet albums(&db);
    AlbumRecord record;
    record.name = name;
    record.type = type;
    QString id;
    EXPECT_TRUE(albums.appendAlbum(record, id));
    albums.close();
    db.close();
    return id;
}

CPicData makePicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = qRgb((x * 255 / qMax(1, width - 1) + seed * 37) & 0xff,
                           (y * 255 / qMax(1, height - 1) + seed * 91) & 0xff, (seed * 53) & 0xff);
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

void PrintTo(UpdateHint hint, std::ostream *out)
{
    switch (hint) {
    case UpdateHint::Reloaded:
        *out << "Reloaded";
        return;
    case UpdateHint::Added:
        *out << "Added";
        return;
    case UpdateHint::Removing:
        *out << "Removing";
        return;
    case UpdateHint::Changed:
        *out << "Changed";
        return;
    case UpdateHint::Select:
        *out << "Select";
        return;
    }
    *out << "UpdateHint(" << int(hint) << ")";
}

HintLog::HintLog(CAlbumDoc *doc)
{
    auto log = [this](UpdateHint hint) {
        return [this, hint](CPicItem *item) { hints.emplace_back(hint, item); };
    };
    QObject::connect(doc, &CAlbumDoc::albumReloaded, doc,
                     [this] { hints.emplace_back(UpdateHint::Reloaded, nullptr); });
    QObject::connect(doc, &CAlbumDoc::pictureAdded, doc, log(UpdateHint::Added));
    QObject::connect(doc, &CAlbumDoc::pictureRemoving, doc, log(UpdateHint::Removing));
    QObject::connect(doc, &CAlbumDoc::pictureChanged, doc, log(UpdateHint::Changed));
    QObject::connect(doc, &CAlbumDoc::selectionRequested, doc, log(UpdateHint::Select));
}

std::vector<UpdateHint> HintLog::numbers() const
{
    std::vector<UpdateHint> n;
    for (const auto &h : hints)
        n.push_back(h.first);
    return n;
}

void AlbumFixture::SetUp()
{
    useAlbumStrings();
    ASSERT_TRUE(m_dir.isValid());
    m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
    createDatabase(m_dbPath);
    m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
    openDocument(m_albumId);
}

void AlbumFixture::TearDown()
{
    m_doc.reset();
}

void AlbumFixture::openDocument(const QString &albumId)
{
    m_doc = std::make_unique<CAlbumDoc>();
    m_doc->setClock([this] { return m_now; });
    ASSERT_EQ(statusOf(m_doc->openAlbum(m_dbPath, albumId)), S_OK);
}

CPicItem *AlbumFixture::addNew(const QString &name, int width, int height, CPicItem *before,
                               bool thumbnail)
{
    CPicData picture = makePicture(width, height, m_doc->count());
    PictureRecord record;
    record.name = name;
    record.sourceType = 3;
    record.dateCreated = Database::now();
    CPicItem *item = nullptr;
    EXPECT_EQ(statusOf(m_doc->addNewPicture(picture, record, thumbnail, before, &item)), S_OK);
    return item;
}

QStringList AlbumFixture::linkRows(const QString &albumId) const
{
    return rows(m_dbPath,
                QStringLiteral("SELECT PICID, ORDERINDEX FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                               "ORDER BY ORDERINDEX"),
                {albumId});
}

QStringList AlbumFixture::orderOfItems() const
{
    QStringList ids;
    for (CPicItem *item : m_doc->items())
        ids << item->picId() + QLatin1Char('\t') + item->orderKey();
    return ids;
}

} // namespace lumora::test
