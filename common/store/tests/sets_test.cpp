// The record sets of the three picture tables, against a real database file.
#include "database/identifiers.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/dbreport.h"
#include "store/picinfoset.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include "storetest.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace lumora {
extern const StringEntry albumStrings[];
extern const int albumStrings_count;
} // namespace lumora

using namespace lumora;
using lumora::test::MessageCapture;
using lumora::test::rowsOf;

namespace {

class SetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        m_db.create(m_path);
    }

    QStringList links(const QString &album)
    {
        return rowsOf(m_path,
                      "SELECT PICID || ':' || ifnull(ORDERINDEX, '<null>') FROM "
                      "VT_ALBUMPICS WHERE ALBUMID = ? ORDER BY ORDERINDEX, rowid",
                      {album});
    }

    QString createAlbum(CAlbumSet &albums, const QString &name, const QString &key = {})
    {
        AlbumRecord record;
        record.name = name;
        record.orderKey = key;
        QString id;
        EXPECT_TRUE(albums.createAlbum(record, id)) << name.toStdString();
        return id;
    }

    QTemporaryDir m_dir;
    QString m_path;
    Database m_db;
};

const QRegularExpression kAlbumId(QStringLiteral("^[a-z]{4}$"));
const QRegularExpression kPictureId(QStringLiteral("^[a-z]{5}$"));

} // namespace

TEST_F(SetsTest, AppendingLinksMakesKeysInSequenceAndWritesOneRowWithoutReadingTheAlbum)
{
    CAlbumPicSet links(&m_db);
    QString key;
    for (int i = 0; i < 26; ++i) {
        const qint64 before = m_db.totalChanges();
        ASSERT_TRUE(
            links.appendPicture("abcd", QStringLiteral("p%1").arg(i, 4, 10, QChar('0')), &key));
        EXPECT_EQ(m_db.totalChanges() - before, 1);
    }
    EXPECT_EQ(key, "bbbcb");
    EXPECT_EQ(this->links("abcd").first(), "p0000:bbbbb");
    EXPECT_EQ(this->links("abcd")[24], "p0024:bbbbz");

    // A large album is not read to add to it.
    const int runs = links.queryRuns();
    ASSERT_TRUE(links.appendPicture("abcd", "zzzzz"));
    ASSERT_TRUE(links.addPicture("abcd", "yyyyy", "bbbbbb"));
    EXPECT_EQ(links.queryRuns(), runs);

    // Moving writes one row too.
    const qint64 before = m_db.totalChanges();
    ASSERT_TRUE(links.movePicture("abcd", "yyyyy", "wxyz", QString()));
    EXPECT_EQ(m_db.totalChanges() - before, 1);
    ASSERT_TRUE(links.openAlbum("abcd"));
    EXPECT_EQ(links.recordCount(), 27);
    EXPECT_EQ(links.picId(), "p0000");
    links.moveLast();
    EXPECT_EQ(links.picId(), "zzzzz");
    EXPECT_EQ(links.orderIndex(), "bbbcc");
}

TEST_F(SetsTest, MoveWithoutAKeyAppendsAndSetPictureKeyMatchesExactly)
{
    CAlbumPicSet set(&m_db);
    ASSERT_TRUE(set.appendPicture("aaaa", "ppppp"));
    ASSERT_TRUE(set.appendPicture("bbbb", "qqqqq"));
    ASSERT_TRUE(set.appendPicture("bbbb", "rrrrr"));
    ASSERT_TRUE(set.movePicture("aaaa", "ppppp", "bbbb", QString()));
    EXPECT_EQ(links("bbbb"), (QStringList{"qqqqq:bbbbb", "rrrrr:bbbbc", "ppppp:bbbbd"}));
    EXPECT_TRUE(links("aaaa").isEmpty());

    ASSERT_TRUE(set.movePicture("bbbb", "ppppp", "bbbb", "bbbbaz"));
    EXPECT_EQ(links("bbbb").first(), "ppppp:bbbbaz");

    EXPECT_TRUE(set.setPictureKey("bbbb", "qqqqq", "bbbbzz"));
    EXPECT_EQ(links("bbbb").last(), "qqqqq:bbbbzz");
    // Identifiers are compared byte for byte: another letter case is another picture.
    EXPECT_FALSE(set.setPictureKey("bbbb", "QQQQQ", "bbbbbb"));
    EXPECT_FALSE(set.setPictureKey("BBBB", "qqqqq", "bbbbbb"));
    EXPECT_FALSE(set.movePicture("bbbb", "nopic", "aaaa", QString()));
    EXPECT_EQ(links("bbbb").last(), "qqqqq:bbbbzz");
}

TEST_F(SetsTest, RemoveKeepsInDeletedPicturesOrDeletesThereAndAlways)
{
    CAlbumPicSet set(&m_db);
    ASSERT_TRUE(set.appendPicture("000", "ddddd"));
    ASSERT_TRUE(set.appendPicture("abcd", "ppppp"));
    ASSERT_TRUE(set.appendPicture("abcd", "qqqqq"));

    bool deleted = true;
    ASSERT_TRUE(set.removePicture("abcd", "ppppp", true, deleted));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(links("000"), (QStringList{"ddddd:bbbbb", "ppppp:bbbbc"}));

    ASSERT_TRUE(set.removePicture("abcd", "qqqqq", false, deleted));
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(links("abcd").isEmpty());

    // In "Deleted Pictures" the keep flag is ignored: the link goes.
    ASSERT_TRUE(set.removePicture("000", "ppppp", true, deleted));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(links("000"), QStringList{"ddddd:bbbbb"});
    EXPECT_FALSE(set.removePicture("000", "ppppp", true, deleted));
    EXPECT_FALSE(deleted);
}

TEST_F(SetsTest, RepairGivesNullAndEmptyKeysKeysAfterTheLargest)
{
    m_db.exec(
        "INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES ('abcd', 'aaaaa', "
        "'bbbbc'), ('abcd', 'bbbbb', NULL), ('abcd', 'ccccc', 'bbbbb'), ('abcd', 'ddddd', ''), "
        "('wxyz', 'eeeee', NULL)");
    CAlbumPicSet set(&m_db);
    ASSERT_TRUE(set.repairKeys("abcd"));
    EXPECT_EQ(links("abcd"),
              (QStringList{"ccccc:bbbbb", "aaaaa:bbbbc", "bbbbb:bbbbd", "ddddd:bbbbe"}));
    EXPECT_EQ(links("wxyz"), QStringList{"eeeee:<null>"}); // other albums are left alone

    CAlbumSet albums(&m_db);
    m_db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ORDERINDEX) VALUES ('aaaa', 'A', NULL), "
              "('bbbb', 'B', 'bbbbz'), ('cccc', 'C', '')");
    ASSERT_TRUE(albums.repairKeys());
    EXPECT_EQ(rowsOf(m_path, "SELECT ALBUMID || ':' || ORDERINDEX FROM VT_ALBUMS ORDER BY 1"),
              (QStringList{"aaaa:bbbcb", "bbbb:bbbbz", "cccc:bbbcc"}));
}

TEST_F(SetsTest, PlacingBetweenCrowdedKeysSpreadsTheAlbumFirst)
{
    m_db.exec("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES ('abcd', 'first', "
              "'bbbbb'), ('abcd', 'secnd', 'bbbbba'), ('abcd', 'third', 'bbbbc')");
    CAlbumPicSet set(&m_db);
    QString key;
    bool respaced = true;
    ASSERT_TRUE(set.keyBefore("abcd", "third", key, &respaced));
    EXPECT_FALSE(respaced);
    EXPECT_GT(key, QString("bbbbba"));
    EXPECT_LT(key, QString("bbbbc"));
    ASSERT_TRUE(set.keyBefore("abcd", "first", key, &respaced));
    EXPECT_EQ(key, "bbbbaz");

    // Nothing fits between "bbbbb" and "bbbbba": the keys are spread, the order kept.
    ASSERT_TRUE(set.keyBefore("abcd", "secnd", key, &respaced));
    EXPECT_TRUE(respaced);
    ASSERT_TRUE(set.addPicture("abcd", "newer", key));
    QStringList order;
    for (set.openAlbum("abcd"); !set.isEOF(); set.moveNext())
        order << set.picId();
    EXPECT_EQ(order, (QStringList{"first", "newer", "secnd", "third"}));

    ASSERT_TRUE(set.keyBefore("abcd", QString(), key, &respaced));
    EXPECT_FALSE(respaced);
    set.openAlbum("abcd");
    set.moveLast();
    EXPECT_GT(key, set.orderIndex());

    // A key of 20 'z' has no successor: appending spreads the album out.
    m_db.exec("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES ('full', 'zzzzz', ?)",
              {QString(20, 'z')});
    ASSERT_TRUE(set.appendPicture("full", "after", &key));
    EXPECT_EQ(links("full").size(), 2);
    EXPECT_TRUE(links("full").last().startsWith("after:"));
}

TEST_F(SetsTest, CreatingAnAlbumWhoseNameExistsShowsMessage104AndCreatesNothing)
{
    CAlbumSet albums(&m_db);
    const QString id = createAlbum(albums, "Ärger im Urlaub", "bbbbb");
    EXPECT_TRUE(kAlbumId.match(id).hasMatch()) << id.toStdString();
    const QStringList stored = rowsOf(m_path, "SELECT ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX, "
                                              "DateCreated FROM VT_ALBUMS");
    ASSERT_EQ(stored.size(), 1);
    const QStringList cols = stored.first().split('\t');
    EXPECT_EQ(cols[0], id);
    EXPECT_EQ(cols[3], "bbbbb");
    const QDateTime created = QDateTime::fromString(cols[4], "yyyy-MM-dd HH:mm:ss");
    EXPECT_LE(qAbs(created.secsTo(QDateTime::currentDateTime())), 5);

    for (const QString &same :
         {QString("Ärger im Urlaub"), QString("ärger im urlaub"), QString("ÄRGER IM URLAUB")}) {
        MessageCapture capture;
        AlbumRecord record;
        record.name = same;
        QString newId = "untouched";
        EXPECT_FALSE(albums.createAlbum(record, newId));
        EXPECT_EQ(newId, "untouched");
        const auto boxes = capture.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].helpContext, 16130);
        EXPECT_EQ(boxes[0].text,
                  QStringLiteral("There is already an album named \"%1\"").arg(same));
    }
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"1"});
    // A different letter is a different name.
    createAlbum(albums, "Arger im Urlaub");
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"2"});
}

TEST_F(SetsTest, UniqueNamesFromLongBasesAreCutSoThatTheNumberFits)
{
    // Names are kept to 255 characters: a numbered candidate longer than that would be stored
    // cut, as the same name for every number.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two units
    const struct
    {
        const char *what;
        QString base;
        QString first;        // the base as it is kept
        QString numberedStem; // what comes before " 2", " 3"
    } cases[] = {
        {"254 characters", QString(254, 'a'), QString(254, 'a'), QString(253, 'a')},
        {"255 characters", QString(255, 'b'), QString(255, 'b'), QString(253, 'b')},
        {"300 characters", QString(300, 'c'), QString(255, 'c'), QString(253, 'c')},
        {"a character across the cut", QString(252, 'd') + emoji + "ddd",
         QString(252, 'd') + emoji + "d", QString(252, 'd')},
    };
    CAlbumSet albums(&m_db);
    QStringList all;
    for (const auto &c : cases) {
        const QStringList expected = {c.first, c.numberedStem + " 2", c.numberedStem + " 3"};
        for (const QString &want : expected) {
            MessageCapture capture;
            QString name;
            ASSERT_TRUE(albums.makeUniqueName(c.base, name)) << c.what;
            EXPECT_EQ(name, want) << c.what;
            createAlbum(albums, name); // a name that exists would show message 104
            EXPECT_TRUE(capture.take().empty()) << c.what;
            all << want;
        }
    }
    EXPECT_EQ(rowsOf(m_path, "SELECT ALBUMNAME FROM VT_ALBUMS ORDER BY rowid"), all);
}

TEST_F(SetsTest, AlbumOperationsAndDeletedPictures)
{
    CAlbumSet albums(&m_db);
    ASSERT_TRUE(albums.ensureDeletedAlbum());
    ASSERT_TRUE(albums.ensureDeletedAlbum()); // only once
    EXPECT_EQ(rowsOf(m_path, "SELECT ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX, DateCreated IS "
                             "NOT NULL FROM VT_ALBUMS"),
              QStringList{"000\tDeleted Pictures\t2\tbbbbb\t1"});

    AlbumRecord trip;
    trip.name = "Trip";
    trip.type = AlbumTypeDevice;
    trip.description = "by the sea";
    QString tripId;
    ASSERT_TRUE(albums.appendAlbum(trip, tripId));
    EXPECT_EQ(trip.id, tripId);
    EXPECT_EQ(trip.orderKey, "bbbbc");
    EXPECT_TRUE(trip.dateCreated.isValid());

    QString name;
    ASSERT_TRUE(albums.makeUniqueName(QString(), name));
    EXPECT_EQ(name, "Album");
    createAlbum(albums, "Album", "bbbbd");
    createAlbum(albums, "album 2", "bbbbe");
    ASSERT_TRUE(albums.makeUniqueName(QString(), name));
    EXPECT_EQ(name, "Album 3");
    ASSERT_TRUE(albums.makeUniqueName("Trip", name));
    EXPECT_EQ(name, "Trip 2");

    ASSERT_TRUE(albums.findById(tripId));
    AlbumRecord read;
    albums.getRecord(read);
    EXPECT_EQ(read.name, "Trip");
    EXPECT_EQ(read.type, AlbumTypeDevice);
    EXPECT_EQ(read.description, "by the sea");
    EXPECT_EQ(read.dateCreated, trip.dateCreated);

    read.name = "Trip to the sea";
    read.description = "wet";
    ASSERT_TRUE(albums.updateAlbum(tripId, read));
    ASSERT_TRUE(albums.openAll());
    QStringList shelf;
    for (; !albums.isEOF(); albums.moveNext())
        shelf << albums.albumName();
    EXPECT_EQ(shelf, (QStringList{"Deleted Pictures", "Trip to the sea", "Album", "album 2"}));

    ASSERT_TRUE(albums.deleteAlbum(tripId));
    ASSERT_TRUE(albums.deleteAlbum("none")); // nothing to delete is no failure
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"3"});

    // The album window's set binds three columns and only reads.
    CAlbumSet names(&m_db, CAlbumSet::Binding::NamesOnly);
    EXPECT_EQ(names.columnCount(), 3);
    QStringList list;
    ASSERT_TRUE(names.listNames(list));
    EXPECT_EQ(list, (QStringList{"Deleted Pictures", "Album", "album 2"}));
    ASSERT_TRUE(names.findById("000"));
    AlbumRecord three;
    names.getRecord(three);
    EXPECT_EQ(three.name, "Deleted Pictures");
    EXPECT_EQ(three.type, AlbumTypeSearch);
    EXPECT_TRUE(three.orderKey.isEmpty());
}

TEST_F(SetsTest, TheStoreNamesAlbumsAlikeInEveryProgram)
{
    // Each program's own table gives its own texts the numbers it likes (the album program's
    // 104 to 106 are other texts); what the store names and says stays the same.
    struct Case
    {
        const char *program;
        const StringEntry *table;
        int count;
    };
    const Case cases[] = {
        {"album", albumStrings, albumStrings_count},
        {"a program without a table", nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Mnemo.mdb"));
        Database db;
        db.create(path);
        StringTable::setProgramStrings(c.table, c.count);
        CAlbumSet albums(&db);
        ASSERT_TRUE(albums.ensureDeletedAlbum());
        EXPECT_EQ(rowsOf(path, "SELECT ALBUMNAME FROM VT_ALBUMS WHERE ALBUMID = '000'"),
                  QStringList{"Deleted Pictures"});
        QString name;
        ASSERT_TRUE(albums.makeUniqueName(QString(), name));
        EXPECT_EQ(name, "Album");

        MessageCapture capture;
        AlbumRecord record;
        record.name = "deleted pictures";
        QString newId;
        EXPECT_FALSE(albums.createAlbum(record, newId));
        const auto boxes = capture.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, QStringLiteral("There is already an album named \"deleted "
                                                "pictures\""));
    }
    test::useLibraryStrings();
}

TEST_F(SetsTest, PlacingAlbumsOnTheShelf)
{
    CAlbumSet albums(&m_db);
    const QString a = createAlbum(albums, "A", "bbbbb");
    const QString b = createAlbum(albums, "B", "bbbbba");
    QString key;
    bool respaced = false;
    ASSERT_TRUE(albums.keyBefore(a, key, &respaced));
    EXPECT_EQ(key, "bbbbaz");
    EXPECT_FALSE(respaced);
    ASSERT_TRUE(albums.keyBefore(b, key, &respaced));
    EXPECT_TRUE(respaced);
    createAlbum(albums, "C", key);
    albums.openAll();
    QStringList shelf;
    for (; !albums.isEOF(); albums.moveNext())
        shelf << albums.albumName();
    EXPECT_EQ(shelf, (QStringList{"A", "C", "B"}));
}

TEST_F(SetsTest, TextWithQuotesWildcardsAndSqlIsStoredAndFoundAsPlainText)
{
    const QStringList texts = {
        "O'Brien's \"best\" photos",
        "100% sure_of it*",
        "a;b; DROP TABLE VT_ALBUMS; --",
        "x' OR '1'='1",
        "[ALBUMID] = 'abcd'",
        "?*%_\\",
    };
    CAlbumSet albums(&m_db);
    CPicInfoSet pictures(&m_db);
    QStringList ids;
    for (const QString &t : texts) {
        AlbumRecord record;
        record.name = t;
        record.description = t;
        QString id;
        ASSERT_TRUE(albums.createAlbum(record, id)) << t.toStdString();
        ids << id;
        PictureRecord picture;
        picture.name = t;
        picture.description = t;
        picture.source = t;
        ASSERT_TRUE(pictures.put(id + "p", picture));
    }
    for (int i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(albums.findByName(texts[i]));
        ASSERT_FALSE(albums.isEOF()) << texts[i].toStdString();
        EXPECT_EQ(albums.albumId(), ids[i]);
        AlbumRecord record;
        albums.getRecord(record);
        EXPECT_EQ(record.description, texts[i]);
        albums.moveNext();
        EXPECT_TRUE(albums.isEOF()); // exactly one match
        PictureRecord picture;
        ASSERT_TRUE(pictures.get(ids[i] + "p", picture));
        EXPECT_EQ(picture.name, texts[i]);
        EXPECT_EQ(picture.source, texts[i]);
    }
    ASSERT_TRUE(albums.findByName("x"));
    EXPECT_TRUE(albums.isEOF());
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_ALBUMS"), QStringList{"6"});
}

TEST_F(SetsTest, PictureRecordsFindPutGetRemove)
{
    CPicInfoSet pictures(&m_db);
    PictureRecord beach;
    beach.name = "Beach";
    beach.dateCreated = QDateTime(QDate(2020, 7, 1), QTime(12, 30, 0));
    beach.source = "/home/me/beach.jpg";
    beach.sourceType = SourceFile;

    EXPECT_FALSE(pictures.exists("abcde"));
    qint64 before = m_db.totalChanges();
    ASSERT_TRUE(pictures.put("abcde", beach));
    EXPECT_EQ(m_db.totalChanges() - before, 1);
    EXPECT_EQ(rowsOf(m_path,
                     "SELECT PICID, DATECREATED, NAME, DESCRIPTION, SOURCE, SOURCETYPE FROM "
                     "VT_PICINFO"),
              QStringList{"abcde\t2020-07-01 12:30:00\tBeach\t\t/home/me/beach.jpg\t1"});

    // The current row is found without running the query again.
    ASSERT_TRUE(pictures.find("abcde"));
    ASSERT_TRUE(pictures.isCurrent("abcde"));
    const int runs = pictures.queryRuns();
    ASSERT_TRUE(pictures.find("abcde"));
    PictureRecord got;
    ASSERT_TRUE(pictures.get("abcde", got));
    EXPECT_EQ(pictures.queryRuns(), runs);
    EXPECT_EQ(got.name, "Beach");
    EXPECT_EQ(got.dateCreated, beach.dateCreated);
    EXPECT_FALSE(pictures.isCurrent("ABCDE"));
    ASSERT_TRUE(pictures.find("ABCDE"));
    EXPECT_EQ(pictures.queryRuns(), runs + 1);
    EXPECT_FALSE(pictures.isCurrent("ABCDE"));

    // Put on an existing picture changes its row.
    beach.description = "sunny";
    beach.dateCreated = QDateTime();
    before = m_db.totalChanges();
    ASSERT_TRUE(pictures.put("abcde", beach));
    EXPECT_EQ(m_db.totalChanges() - before, 1);
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*), DESCRIPTION, DATECREATED FROM VT_PICINFO"),
              QStringList{"1\tsunny\t<null>"});

    QString id;
    ASSERT_TRUE(pictures.newPictureId(id));
    EXPECT_TRUE(kPictureId.match(id).hasMatch());
    EXPECT_NE(id, "abcde");

    ASSERT_TRUE(pictures.remove("abcde"));
    EXPECT_FALSE(pictures.exists("abcde"));
    EXPECT_TRUE(pictures.remove("abcde"));
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_PICINFO"), QStringList{"0"});
}

TEST_F(SetsTest, IdentifiersAreLowerCaseLettersOfTheirLength)
{
    std::set<QString> seen;
    for (int i = 0; i < 2000; ++i) {
        const QString album = randomIdentifier(kAlbumIdLength);
        ASSERT_TRUE(kAlbumId.match(album).hasMatch());
        ASSERT_NE(album, deletedAlbumId());
        seen.insert(album);
        ASSERT_TRUE(kPictureId.match(randomIdentifier(kPictureIdLength)).hasMatch());
    }
    EXPECT_GT(seen.size(), 1900u); // 456,976 possible: repeats are rare
}

TEST_F(SetsTest, TheDatabaseReport)
{
    struct Case
    {
        const char *what;
        std::function<void()> raise;
        int messageId;
        QString text;
        QString shown; // empty: no box
    };
    const std::vector<Case> cases = {
        {"engine failure",
         [] { throw DbException("no such table: VT_ALBUMS"); },
         0,
         {},
         "Database error:\nno such table: VT_ALBUMS"},
        {"engine failure and the caller's message", [] { throw DbException("disk I/O error"); },
         104, "Trip",
         "There is already an album named \"Trip\"\n\nDatabase error:\ndisk I/O error"},
        {"cancelled by the user", [] { throw UserException(); }, 103, {}, {}},
        {"another failure", [] { throw std::runtime_error("out of room"); }, 0, {}, "out of room"},
        {"no message at all", [] { throw std::runtime_error(""); }, 0, {}, {}},
        {"an engine message is cut to 256 characters",
         [] { throw DbException(QString(300, 'e')); },
         0,
         {},
         "Database error:\n" + QString(256, 'e')},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        EXPECT_FALSE(runReported(
            [&] {
                c.raise();
                return true;
            },
            c.messageId, c.text))
            << c.what;
        const auto boxes = capture.take();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(boxes.empty()) << c.what;
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.what;
            EXPECT_EQ(boxes[0].text, c.shown) << c.what;
            EXPECT_EQ(boxes[0].severity, lumora::Severity::Warning) << c.what;
        }
    }
}

TEST_F(SetsTest, OperationsOnAClosedDatabaseReportAndFail)
{
    CAlbumSet albums(&m_db);
    CAlbumPicSet links(&m_db);
    ASSERT_TRUE(albums.openAll());
    m_db.close();
    EXPECT_FALSE(albums.isOpen()); // closing the database closed its sets
    MessageCapture capture;
    EXPECT_FALSE(albums.openAll());
    EXPECT_FALSE(links.appendPicture("abcd", "abcde"));
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("Database error:\nThe database is not open."));
}
