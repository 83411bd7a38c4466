// The search across albums on a real database: how keywords are split, and that whatever the
// user types is matched as text (only "*" and "?" are wildcards) and never becomes part of the
// statement.

#include "storetest.h"

#include "store/albumpicset.h"
#include "store/albumsearch.h"
#include "store/albumset.h"
#include "store/picinfoset.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumora;
using namespace lumora::test;

namespace {

TEST(AlbumSearchKeywords, QuotedWordsAndBlanks)
{
    struct Case
    {
        QString text;
        QStringList words;
    };
    const Case cases[] = {
        {QStringLiteral("red \"old car\""), {QStringLiteral("red"), QStringLiteral("old car")}},
        {QStringLiteral("  red\t\nblue  "), {QStringLiteral("red"), QStringLiteral("blue")}},
        {QStringLiteral("\"no end quote"), {QStringLiteral("no end quote")}},
        {QStringLiteral("ab\"cd ef\"gh"),
         {QStringLiteral("ab"), QStringLiteral("cd ef"), QStringLiteral("gh")}},
        {QStringLiteral("\"\" x \"\""), {QStringLiteral("x")}},
        {QStringLiteral("Bob's 100% a_b;"),
         {QStringLiteral("Bob's"), QStringLiteral("100%"), QStringLiteral("a_b;")}},
        {QString(), {}},
        {QStringLiteral("   "), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(splitSearchKeywords(c.text), c.words);
    }
}

TEST(AlbumSearchKeywords, StatementJoinsTheWordsAndBindsEveryValue)
{
    AlbumSearchQuery query;
    query.words = splitSearchKeywords(QStringLiteral("red \"old car\""));
    query.matchAll = true;
    AlbumSearchStatement all = buildAlbumSearch(query);
    EXPECT_EQ(all.sql.count(QStringLiteral(") AND (")), 1);
    EXPECT_EQ(all.sql.count(QStringLiteral(" OR (")), 0);
    EXPECT_EQ(all.parameters.size(), 1 + 2 * 3);
    EXPECT_EQ(all.parameters.value(1).toString(), QStringLiteral("%red%"));
    EXPECT_EQ(all.parameters.value(4).toString(), QStringLiteral("%old car%"));
    query.matchAll = false;
    query.albumId = QStringLiteral("abcd");
    AlbumSearchStatement any = buildAlbumSearch(query);
    EXPECT_EQ(any.sql.count(QStringLiteral(") OR (")), 1);
    EXPECT_EQ(any.parameters.size(), 2 + 2 * 3);
    EXPECT_EQ(any.parameters.value(1).toString(), QStringLiteral("abcd"));
    for (const AlbumSearchStatement &s : {all, any}) {
        EXPECT_FALSE(s.sql.contains(QStringLiteral("red")));
        EXPECT_FALSE(s.sql.contains(QStringLiteral("abcd")));
        EXPECT_EQ(s.sql.count(QLatin1Char('?')), s.parameters.size());
    }
    EXPECT_EQ(containsPattern(QStringLiteral("a*b?c%d_e\\f")),
              QStringLiteral("%a%b_c\\%d\\_e\\\\f%"));
}

class AlbumSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useLibraryStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        m_db.create(m_path);
        CAlbumSet albums(&m_db);
        ASSERT_TRUE(albums.ensureDeletedAlbum());
        m_first = addAlbum(QStringLiteral("First"));
        m_second = addAlbum(QStringLiteral("Second"));
        struct Picture
        {
            QString *album;
            const char *name, *description, *source;
        };
        const Picture pictures[] = {
            {&m_first, "Bob's car", "", "/photos/a.jpg"},
            {&m_first, "100% pure", "", "/photos/b.jpg"},
            {&m_first, "snake_case", "", "/photos/c.jpg"},
            {&m_first, "a;b", "", "/photos/d.jpg"},
            {&m_first, "[x] marks", "", "/photos/e.jpg"},
            {&m_second, "Old Car", "red paint", "/photos/f.jpg"},
            {&m_second, "plain", "a red old car", "/photos/g.jpg"},
            {&m_second, "colour", "", "/photos/cars/h.jpg"},
            {&m_deleted, "deleted car", "", "/photos/i.jpg"},
            {&m_second, "ÉCOLE été", "", "/photos/été.jpg"},
        };
        for (const Picture &p : pictures)
            addPicture(*p.album, QString::fromUtf8(p.name), QString::fromUtf8(p.description),
                       QString::fromUtf8(p.source));
    }

    QString addAlbum(const QString &name)
    {
        CAlbumSet albums(&m_db);
        AlbumRecord record;
        record.name = name;
        QString id;
        EXPECT_TRUE(albums.appendAlbum(record, id));
        return id;
    }
    void addPicture(const QString &albumId, const QString &name, const QString &description,
                    const QString &source)
    {
        CPicInfoSet records(&m_db);
        CAlbumPicSet links(&m_db);
        QString id;
        ASSERT_TRUE(records.newPictureId(id));
        PictureRecord record;
        record.name = name;
        record.description = description;
        record.source = source;
        record.sourceType = SourceFile;
        ASSERT_TRUE(records.put(id, record));
        ASSERT_TRUE(links.appendPicture(albumId, id));
        m_names[id] = name;
    }
    // The names of the hits, in the order found.
    QStringList search(const QString &keywords, bool matchAll = false, const QString &albumId = {})
    {
        AlbumSearchQuery query;
        query.words = splitSearchKeywords(keywords);
        query.matchAll = matchAll;
        query.albumId = albumId;
        std::vector<AlbumSearchHit> hits;
        EXPECT_TRUE(runAlbumSearch(m_db, query, hits));
        QStringList names;
        for (const AlbumSearchHit &hit : hits) {
            EXPECT_EQ(m_names.value(hit.picId), hit.name);
            names << hit.name;
        }
        return names;
    }

    QTemporaryDir m_dir;
    QString m_path;
    Database m_db;
    QString m_first, m_second;
    QString m_deleted = QStringLiteral("000");
    QHash<QString, QString> m_names;
};

TEST_F(AlbumSearch, EveryCharacterButTheWildcardsIsLiteral)
{
    struct Case
    {
        QString keywords;
        QStringList names;
    };
    const Case cases[] = {
        {QStringLiteral("'"), {QStringLiteral("Bob's car")}},
        {QStringLiteral("%"), {QStringLiteral("100% pure")}},
        {QStringLiteral("_"), {QStringLiteral("snake_case")}},
        {QStringLiteral(";"), {QStringLiteral("a;b")}},
        {QStringLiteral("[x]"), {QStringLiteral("[x] marks")}},
        {QStringLiteral("\\"), {}},
        {QStringLiteral("x'); DROP TABLE VT_PICINFO; --"), {}},
        {QStringLiteral("\"' OR 1=1 OR '\""), {}},
        // The user's wildcards: any text, one character.
        {QStringLiteral("sn?ke"), {QStringLiteral("snake_case")}},
        {QStringLiteral("b*s"), {QStringLiteral("Bob's car")}},
        {QStringLiteral("\"b*s c\""), {QStringLiteral("Bob's car")}},
        // Names, descriptions and sources, ignoring case.
        {QStringLiteral("CAR"),
         {QStringLiteral("Bob's car"), QStringLiteral("Old Car"), QStringLiteral("plain"),
          QStringLiteral("colour")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keywords.toStdString());
        QStringList found = search(c.keywords);
        QStringList expected = c.names;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
    EXPECT_EQ(m_db.missingTables(), QStringList());
    EXPECT_EQ(m_db.queryValue(QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")).toInt(), 10);
}

TEST_F(AlbumSearch, LettersBeyondAsciiAndManyWordsInOneStatement)
{
    const QString ecole = QString::fromUtf8("ÉCOLE été");
    EXPECT_EQ(search(QString::fromUtf8("école")), QStringList{ecole});
    EXPECT_EQ(search(QString::fromUtf8("ÉTÉ")), QStringList{ecole});
    EXPECT_EQ(search(QString::fromUtf8("?cole")), QStringList{ecole}) << "one character";
    // More words than the patterns kept compiled: each still matches only itself.
    QStringList words;
    for (int i = 0; i < 12; ++i)
        words << QStringLiteral("absent%1").arg(i);
    EXPECT_EQ(search(words.join(QLatin1Char(' '))), QStringList());
    words.insert(6, QStringLiteral("snake"));
    EXPECT_EQ(search(words.join(QLatin1Char(' '))), QStringList{QStringLiteral("snake_case")});
    words.append(QStringLiteral("pure"));
    EXPECT_EQ(search(words.join(QLatin1Char(' '))).size(), 2);
    EXPECT_EQ(search(words.join(QLatin1Char(' ')), true), QStringList());
}

TEST_F(AlbumSearch, AnyOrAllWordsOneAlbumAndNeverDeletedPictures)
{
    EXPECT_EQ(search(QStringLiteral("red \"old car\""), true),
              (QStringList{QStringLiteral("Old Car"), QStringLiteral("plain")}));
    EXPECT_EQ(search(QStringLiteral("pure snake"), true), QStringList());
    EXPECT_EQ(search(QStringLiteral("pure snake"), false).size(), 2);
    // One album: never the other's pictures; all albums: never Deleted Pictures'.
    for (const QString &name : search(QStringLiteral("car"), false, m_first))
        EXPECT_EQ(name, QStringLiteral("Bob's car"));
    EXPECT_EQ(search(QStringLiteral("car"), false, m_second).size(), 3);
    EXPECT_FALSE(search(QStringLiteral("deleted")).contains(QStringLiteral("deleted car")));
    EXPECT_EQ(search(QStringLiteral("deleted"), false, m_deleted), QStringList());
    // In album order: the first album's hits before the second's, each in its order.
    const QStringList ordered = search(QStringLiteral("/photos/"));
    EXPECT_EQ(ordered.size(), 9);
    const QStringList firstAlbum{QStringLiteral("Bob's car"), QStringLiteral("100% pure"),
                                 QStringLiteral("snake_case"), QStringLiteral("a;b"),
                                 QStringLiteral("[x] marks")};
    const QStringList secondAlbum{QStringLiteral("Old Car"), QStringLiteral("plain"),
                                  QStringLiteral("colour"), QString::fromUtf8("ÉCOLE été")};
    EXPECT_TRUE(ordered == firstAlbum + secondAlbum || ordered == secondAlbum + firstAlbum)
        << ordered.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(search(QString()), QStringList());
}

} // namespace
