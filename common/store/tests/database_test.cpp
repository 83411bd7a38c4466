// The engine layer against real database files: connection settings, the tables, the dynaset's
// moves and edits, snapshots, transactions, the text comparison, compaction and repair.
#include "database/database.h"
#include "database/recordset.h"

#include "storetest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <thread>

using namespace lumora;
using lumora::test::rowsOf;

namespace {

std::vector<CColumn> pictureColumns()
{
    return {
        {"PICID", FieldType::Text},  {"DATECREATED", FieldType::DateTime},
        {"NAME", FieldType::Text},   {"DESCRIPTION", FieldType::Text},
        {"SOURCE", FieldType::Text}, {"SOURCETYPE", FieldType::Int16},
    };
}

enum
{
    PicId,
    Created,
    Name,
    Description,
    Source,
    SourceType
};

class DatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        m_db.create(m_path);
    }

    void addPicture(const QString &id, const QString &name, int sourceType = 1)
    {
        m_db.exec(
            QStringLiteral("INSERT INTO VT_PICINFO (PICID, NAME, SOURCETYPE) VALUES (?, ?, ?)"),
            {id, name, sourceType});
    }

    QStringList namesInOrder(RecordSet &set)
    {
        QStringList names;
        for (set.moveFirst(); !set.isEOF(); set.moveNext())
            names << set.text(Name);
        return names;
    }

    QTemporaryDir m_dir;
    QString m_path;
    Database m_db;
};

} // namespace

TEST_F(DatabaseTest, ConnectionUsesWalNormalSyncBusyTimeoutAndTheNameComparison)
{
    Database db;
    db.open(m_path);
    EXPECT_EQ(db.queryValue("PRAGMA journal_mode").toString(), "wal");
    EXPECT_EQ(db.queryValue("PRAGMA synchronous").toInt(), 1); // NORMAL
    EXPECT_GE(db.busyTimeout(), 5000);
    EXPECT_EQ(db.queryValue("SELECT 'Ärger' = 'äRGER' COLLATE LUMORA_NOCASE").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT 'Ærø' = 'ærØ' COLLATE LUMORA_NOCASE").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT 'Apfel' = 'Äpfel' COLLATE LUMORA_NOCASE").toInt(), 0);
    EXPECT_EQ(db.queryValue("SELECT 'apfel' < 'BIRNE' COLLATE LUMORA_NOCASE").toInt(), 1);
    // LIKE folds case beyond ASCII too, and honours the escape character.
    EXPECT_EQ(db.queryValue("SELECT 'Grüße aus Köln' LIKE '%KÖLN'").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT 'ÉTÉ' LIKE 'été'").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT '100%' LIKE '100\\%' ESCAPE '\\'").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT '1000' LIKE '100\\%' ESCAPE '\\'").toInt(), 0);
    EXPECT_EQ(db.queryValue("SELECT 'a_c' LIKE 'a\\_c' ESCAPE '\\'").toInt(), 1);
    EXPECT_EQ(db.queryValue("SELECT 'abc' LIKE 'a\\_c' ESCAPE '\\'").toInt(), 0);
}

TEST_F(DatabaseTest, TheLogIsCheckpointedAsideAndStaysBounded)
{
    const QString log = m_path + QStringLiteral("-wal");
    m_db.exec(QStringLiteral("CREATE TABLE SCRATCH (DATA BLOB)"));
    const QByteArray block(64 * 1024, 'x');
    auto write = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            m_db.exec(QStringLiteral("INSERT INTO SCRATCH (DATA) VALUES (?)"), {block});
    };
    // One round logs ~1,600 pages: a checkpoint is asked for, and the thread does it.
    const int roundBlocks = 100;
    qint64 largest = 0;
    for (int round = 0; round < 6; ++round) {
        const int before = m_db.checkpointer()->completed();
        write(roundBlocks);
        for (int waited = 0; !m_db.checkpointer()->isIdle() && waited < 20000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(m_db.checkpointer()->isIdle()) << "round " << round;
        EXPECT_GT(m_db.checkpointer()->completed(), before) << "round " << round;
        largest = std::max(largest, QFileInfo(log).size());
    }
    // The log is written again from its start after each checkpoint instead of growing.
    EXPECT_LT(largest, qint64(2) * roundBlocks * block.size());
    EXPECT_EQ(m_db.queryValue(QStringLiteral("SELECT COUNT(*) FROM SCRATCH")).toInt(),
              6 * roundBlocks);

    // Writing faster than checkpoints copy: the log still stops growing past its limit.
    write(800);
    EXPECT_LT(QFileInfo(log).size(),
              qint64(WalCheckpointer::kRestartPages + 2 * WalCheckpointer::kRequestPages) * 4096 +
                  largest);

    m_db.close();
    EXPECT_FALSE(QFileInfo::exists(log));
    Database again;
    again.open(m_path);
    EXPECT_EQ(again.queryValue(QStringLiteral("SELECT COUNT(*) FROM SCRATCH")).toInt(),
              6 * roundBlocks + 800);
    EXPECT_TRUE(again.integrityProblems().isEmpty());
}

TEST_F(DatabaseTest, NewFileHoldsTheTablesColumnsAndIndexes)
{
    const std::vector<std::pair<QString, QStringList>> tables = {
        {"VT_ALBUMS",
         {"ALBUMID TEXT", "ALBUMNAME TEXT", "ALBUMTYPE INTEGER", "ORDERINDEX TEXT",
          "DateCreated TEXT", "Description TEXT"}},
        {"VT_ALBUMPICS", {"ALBUMID TEXT", "PICID TEXT", "ORDERINDEX TEXT"}},
        {"VT_PICINFO",
         {"PICID TEXT", "DATECREATED TEXT", "NAME TEXT", "DESCRIPTION TEXT", "SOURCE TEXT",
          "SOURCETYPE INTEGER"}},
        {"VT_BLOB",
         {"BLOB_PERSON_ID TEXT", "BLOB_IMAGE_ID TEXT", "BLOB_SEGMENT_NO TEXT", "BLOB_FORMAT TEXT",
          "BLOB_SEGMENT BLOB", "BLOB_SEG_OFFSET TEXT", "BLOB_TOTAL_SIZE TEXT"}},
    };
    for (const auto &[table, columns] : tables) {
        const QStringList rows = rowsOf(m_path,
                                        "SELECT name || ' ' || type FROM pragma_table_info(?) "
                                        "ORDER BY cid",
                                        {table});
        EXPECT_EQ(rows, columns) << table.toStdString();
    }
    const QStringList indexed =
        rowsOf(m_path, "SELECT m.tbl_name || '(' || group_concat(i.name, ',') || ')' FROM "
                       "sqlite_master m, pragma_index_info(m.name) i WHERE m.type = 'index' "
                       "GROUP BY m.name ORDER BY 1");
    EXPECT_EQ(indexed, (QStringList{"VT_ALBUMPICS(ALBUMID,ORDERINDEX)", "VT_ALBUMPICS(PICID)",
                                    "VT_ALBUMS(ALBUMID)", "VT_ALBUMS(ORDERINDEX)",
                                    "VT_BLOB(BLOB_PERSON_ID,BLOB_IMAGE_ID,BLOB_SEGMENT_NO)",
                                    "VT_PICINFO(PICID)"}));
    EXPECT_TRUE(rowsOf(m_path, "SELECT name FROM sqlite_master WHERE type = 'trigger'").isEmpty());
    EXPECT_TRUE(m_db.integrityProblems().isEmpty());

    // An existing file is never taken over by create.
    Database again;
    const QByteArray before = test::fileBytes(m_path);
    EXPECT_THROW(again.create(m_path), DbException);
    EXPECT_EQ(test::fileBytes(m_path), before);
}

TEST_F(DatabaseTest, MovesFollowTheSortAndStandBeforeFirstAndAfterLast)
{
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.setFilter("[SOURCETYPE] = ?");
    set.setParameters({7});
    set.open();
    EXPECT_TRUE(set.isBOF());
    EXPECT_TRUE(set.isEOF()); // an empty result stands at its end
    EXPECT_EQ(set.recordCount(), 0);

    addPicture("ccccc", "Cherry", 7);
    addPicture("aaaaa", "Apple", 7);
    addPicture("bbbbb", "Banana", 7);
    addPicture("ddddd", "Other", 1);
    set.setSort("[NAME]");
    set.requery();
    ASSERT_FALSE(set.isEOF());
    EXPECT_EQ(set.recordCount(), 3);
    EXPECT_EQ(set.text(Name), "Apple");
    EXPECT_EQ(namesInOrder(set), (QStringList{"Apple", "Banana", "Cherry"}));
    EXPECT_TRUE(set.isEOF());
    EXPECT_FALSE(set.isBOF());
    EXPECT_TRUE(set.isFieldNull(Name));
    set.moveNext(); // past the end stays there
    EXPECT_TRUE(set.isEOF());
    set.movePrev();
    EXPECT_EQ(set.text(Name), "Cherry");
    set.moveFirst();
    set.movePrev();
    EXPECT_TRUE(set.isBOF());
    set.moveNext();
    EXPECT_EQ(set.text(Name), "Apple");
    set.moveLast();
    EXPECT_EQ(set.text(Name), "Cherry");
    EXPECT_EQ(set.integer(SourceType), 7);

    set.setSort("[NAME] DESC");
    set.requery();
    EXPECT_EQ(namesInOrder(set), (QStringList{"Cherry", "Banana", "Apple"}));
    set.close();
    EXPECT_FALSE(set.isOpen());
    EXPECT_THROW(set.moveFirst(), DbException);
}

TEST_F(DatabaseTest, AddEditDeleteAndTheDeletedRowUntilTheNextMove)
{
    addPicture("aaaaa", "Apple");
    addPicture("bbbbb", "Banana");
    addPicture("ccccc", "Cherry");
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.setSort("[NAME]");
    set.open();

    // Add: written at once; the set stays on its row and takes the new one at its end.
    set.addNew();
    set.setText(PicId, "eeeee");
    set.setText(Name, "Elderberry");
    set.setInteger(SourceType, 4);
    set.update();
    EXPECT_EQ(set.text(Name), "Apple");
    EXPECT_EQ(rowsOf(m_path, "SELECT NAME, SOURCETYPE, DESCRIPTION FROM VT_PICINFO WHERE PICID = "
                             "'eeeee'"),
              QStringList{"Elderberry\t4\t<null>"});
    EXPECT_EQ(set.recordCount(), 4);
    set.moveLast();
    EXPECT_EQ(set.text(Name), "Elderberry");

    // Edit writes only what changed.
    set.moveFirst();
    set.moveNext();
    set.edit();
    set.setText(Description, "yellow");
    const qint64 before = m_db.totalChanges();
    set.update();
    EXPECT_EQ(m_db.totalChanges() - before, 1);
    EXPECT_EQ(rowsOf(m_path, "SELECT NAME, DESCRIPTION FROM VT_PICINFO WHERE PICID = 'bbbbb'"),
              QStringList{"Banana\tyellow"});
    set.edit();
    set.setText(Name, "Banana"); // the same value: nothing to write
    const qint64 unchanged = m_db.totalChanges();
    set.update();
    EXPECT_EQ(m_db.totalChanges(), unchanged);
    EXPECT_THROW(set.update(), DbException); // no edit in progress

    // Delete: the set stands on the deleted row until a move.
    set.deleteRow();
    EXPECT_TRUE(set.isDeleted());
    EXPECT_FALSE(set.isEOF());
    EXPECT_THROW(set.edit(), DbException);
    EXPECT_THROW(set.deleteRow(), DbException);
    set.moveNext();
    EXPECT_FALSE(set.isDeleted());
    EXPECT_EQ(set.text(Name), "Cherry");
    EXPECT_EQ(set.recordCount(), 3);
    EXPECT_EQ(namesInOrder(set), (QStringList{"Apple", "Cherry", "Elderberry"}));
    EXPECT_TRUE(rowsOf(m_path, "SELECT * FROM VT_PICINFO WHERE PICID = 'bbbbb'").isEmpty());

    // Cancel leaves the file alone and restores the buffer.
    set.moveFirst();
    set.edit();
    set.setText(Name, "Crab apple");
    set.cancelUpdate();
    EXPECT_EQ(set.text(Name), "Apple");
    EXPECT_EQ(rowsOf(m_path, "SELECT NAME FROM VT_PICINFO WHERE PICID = 'aaaaa'"),
              QStringList{"Apple"});
}

TEST_F(DatabaseTest, FieldsNullChangedCutDatesAndLongBinaries)
{
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.open();
    set.addNew();
    set.setText(PicId, "aaaaa");
    set.setText(Name, QString(300, QLatin1Char('n')));
    set.setText(Description, "notes");
    set.setDateTime(Created, QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6, 789)));
    set.update();
    EXPECT_EQ(rowsOf(m_path, "SELECT length(NAME), DATECREATED FROM VT_PICINFO"),
              QStringList{"255\t2021-02-03 04:05:06"});

    // Values longer than the column, and dates the file holds as text, read back as the column
    // keeps them; a date that is not one reads as null.
    m_db.exec("UPDATE VT_PICINFO SET SOURCE = ?, DATECREATED = 'not a date'",
              {QString(400, QChar(0x00e9))});
    set.requery();
    EXPECT_EQ(set.text(Source).size(), 255);
    EXPECT_TRUE(set.isFieldNull(Created));
    EXPECT_FALSE(set.dateTime(Created).isValid());

    set.edit();
    set.setFieldNull(Description);
    EXPECT_TRUE(set.isFieldChanged(Description));
    set.setDateTime(Created, QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
    set.update();
    set.requery();
    EXPECT_TRUE(set.isFieldNull(Description));
    EXPECT_EQ(set.dateTime(Created), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
    EXPECT_EQ(rowsOf(m_path, "SELECT DESCRIPTION FROM VT_PICINFO"), QStringList{"<null>"});

    // Marking a field changed writes it even when the buffer holds what was read.
    m_db.exec("UPDATE VT_PICINFO SET NAME = 'outside'");
    set.requery();
    m_db.exec("UPDATE VT_PICINFO SET NAME = 'outside again'");
    set.edit(); // reads the row as it is now
    EXPECT_EQ(set.text(Name), "outside again");
    set.setText(Name, "mine");
    set.setFieldChanged(Name, false);
    set.setFieldChanged(Source, true);
    set.update();
    EXPECT_EQ(rowsOf(m_path, "SELECT NAME, length(SOURCE) FROM VT_PICINFO"),
              QStringList{"outside again\t255"});

    // Long binaries are read when the set moves to their row, and can be set null.
    RecordSet blobs(&m_db, "VT_BLOB",
                    {{"BLOB_PERSON_ID", FieldType::Text},
                     {"BLOB_SEGMENT_NO", FieldType::Text},
                     {"BLOB_SEGMENT", FieldType::Blob}});
    blobs.setSort("[BLOB_SEGMENT_NO]");
    blobs.open();
    QByteArray big(65536, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    for (int n = 0; n < 2; ++n) {
        blobs.addNew();
        blobs.setText(0, "aaaaa");
        blobs.setText(1, QString::number(n));
        blobs.setBlob(2, n == 0 ? big : QByteArray("tail"));
        blobs.update();
    }
    blobs.requery();
    EXPECT_EQ(blobs.blob(2), big);
    blobs.moveNext();
    EXPECT_EQ(blobs.blob(2), QByteArray("tail"));
    blobs.edit();
    blobs.setFieldNull(2);
    blobs.update();
    EXPECT_EQ(
        rowsOf(m_path, "SELECT BLOB_SEGMENT_NO, length(BLOB_SEGMENT) FROM VT_BLOB ORDER BY 1"),
        (QStringList{"0\t65536", "1\t<null>"}));
}

TEST_F(DatabaseTest, MovesShowOtherConnectionsCurrentValuesAndPassOverTheirDeletions)
{
    addPicture("aaaaa", "Apple");
    addPicture("bbbbb", "Banana");
    addPicture("ccccc", "Cherry");
    addPicture("ddddd", "Date");
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.setSort("[PICID]");
    set.setRefreshInterval(0);
    set.open();
    EXPECT_EQ(set.text(Name), "Apple");

    Database other;
    other.open(m_path);
    other.exec("UPDATE VT_PICINFO SET NAME = 'Cherry pie' WHERE PICID = 'ccccc'");
    other.exec("DELETE FROM VT_PICINFO WHERE PICID = 'bbbbb'");
    other.exec("INSERT INTO VT_PICINFO (PICID, NAME) VALUES ('abbbb', 'New')");
    set.moveNext();
    EXPECT_EQ(set.text(PicId), "ccccc");
    EXPECT_EQ(set.text(Name), "Cherry pie");
    EXPECT_EQ(set.recordCount(), 3); // a new row waits for the next query

    // This connection's own changes through another set are seen at once, however long the
    // values are trusted.
    RecordSet second(&m_db, "VT_PICINFO", pictureColumns());
    second.setFilter("[PICID] = ?");
    second.setParameters({"ddddd"});
    second.open();
    set.setRefreshInterval(60 * 60 * 1000);
    second.edit();
    second.setText(Name, "Dried date");
    second.update();
    set.moveNext();
    EXPECT_EQ(set.text(Name), "Dried date");

    set.requery();
    QStringList ids;
    for (; !set.isEOF(); set.moveNext())
        ids << set.text(PicId);
    EXPECT_EQ(ids, (QStringList{"aaaaa", "abbbb", "ccccc", "ddddd"}));
}

TEST_F(DatabaseTest, EditStartsFromTheRowAsItIsNowAndKeepsOthersChanges)
{
    addPicture("aaaaa", "Apple");
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.setRefreshInterval(60 * 60 * 1000);
    set.open();
    Database other;
    other.open(m_path);
    other.exec("UPDATE VT_PICINFO SET SOURCE = '/photos/apple.jpg'");
    set.edit();
    set.setText(Description, "red");
    set.update();
    EXPECT_EQ(rowsOf(m_path, "SELECT NAME, DESCRIPTION, SOURCE FROM VT_PICINFO"),
              QStringList{"Apple\tred\t/photos/apple.jpg"});

    other.exec("DELETE FROM VT_PICINFO");
    EXPECT_THROW(set.edit(), DbException);
}

TEST_F(DatabaseTest, SnapshotCountsAndParametersAreChecked)
{
    addPicture("aaaaa", "Apple");
    addPicture("bbbbb", "Banana");
    m_db.exec("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES ('abcd', 'aaaaa', "
              "'bbbbb'), ('abcd', 'bbbbb', 'bbbbc'), ('wxyz', 'ccccc', 'bbbbb')");
    Snapshot count(&m_db);
    count.open("select count(*) from VT_ALBUMPICS as ACOUNT where ALBUMID = ?", {"abcd"});
    ASSERT_EQ(count.recordCount(), 1);
    EXPECT_EQ(count.field(0).typeId(), QMetaType::Int);
    EXPECT_EQ(count.field(0).toInt(), 2);

    Snapshot rows(&m_db);
    rows.open("SELECT p.NAME, a.ORDERINDEX FROM VT_ALBUMPICS a JOIN VT_PICINFO p ON p.PICID = "
              "a.PICID ORDER BY a.ORDERINDEX");
    EXPECT_EQ(rows.fieldCount(), 2);
    EXPECT_EQ(rows.recordCount(), 2);
    EXPECT_EQ(rows.field(0).toString(), "Apple");
    rows.moveNext();
    EXPECT_EQ(rows.field(1).toString(), "bbbbc");
    rows.moveNext();
    EXPECT_TRUE(rows.isEOF());
    EXPECT_THROW(rows.field(0), DbException);

    EXPECT_THROW(count.open("SELECT count(*) FROM VT_ALBUMPICS WHERE ALBUMID = ?"), DbException);
    RecordSet set(&m_db, "VT_PICINFO", pictureColumns());
    set.setFilter("[PICID] = ? OR [NAME] = ?");
    set.setParameters({"aaaaa"});
    try {
        set.open();
        FAIL() << "opened with a parameter missing";
    } catch (const DbException &e) {
        EXPECT_EQ(e.message(), "The statement takes 2 parameters, not 1.");
    }
    // One statement per text: nothing can be appended to a query.
    EXPECT_THROW(m_db.exec("SELECT 1; DELETE FROM VT_PICINFO"), DbException);
    EXPECT_EQ(rowsOf(m_path, "SELECT count(*) FROM VT_PICINFO"), QStringList{"2"});
}

TEST_F(DatabaseTest, TransactionsRollBackUnlessCommittedAndNestAsSavepoints)
{
    {
        Transaction outer(m_db);
        addPicture("aaaaa", "kept");
        {
            Transaction inner(m_db);
            addPicture("bbbbb", "undone");
        } // not committed: only the inner part is undone
        {
            Transaction inner(m_db);
            addPicture("ccccc", "kept too");
            inner.commit();
        }
        outer.commit();
    }
    {
        Transaction dropped(m_db);
        addPicture("ddddd", "never");
    }
    EXPECT_EQ(rowsOf(m_path, "SELECT PICID FROM VT_PICINFO ORDER BY 1"),
              (QStringList{"aaaaa", "ccccc"}));
    EXPECT_FALSE(m_db.inTransaction());

    // An immediate transaction holds the write lock from its start.
    Database other;
    other.setBusyTimeout(50);
    other.open(m_path);
    Transaction writing(m_db, Transaction::Immediate);
    try {
        Transaction second(other, Transaction::Immediate);
        FAIL() << "a second writer got the lock";
    } catch (const DbException &e) {
        EXPECT_EQ(e.message(), "database is locked");
    }
    writing.rollback();
    {
        Transaction second(other, Transaction::Immediate);
        second.commit();
    }

    // A transaction that outlives its connection does not disturb the next connection's.
    auto stale = std::make_unique<Transaction>(m_db);
    m_db.close();
    m_db.open(m_path);
    stale.reset();
    Transaction fresh(m_db, Transaction::Immediate);
    EXPECT_THROW(Transaction(other, Transaction::Immediate), DbException); // the lock is held
    fresh.commit();
}

TEST_F(DatabaseTest, LikePatternsTurnStarAndQuestionMarkIntoEscapedSqlitePatterns)
{
    struct Case
    {
        QString search, sqlite;
    };
    const std::vector<Case> cases = {
        {"*beach*", "%beach%"},
        {"h?t", "h_t"},
        {"50%", "50\\%"},
        {"a_b", "a\\_b"},
        {"back\\slash", "back\\\\slash"},
        {"[*]", "*"},
        {"[?]x", "?x"},
        {"[%]", "\\%"},
        {"[ab]", "[ab]"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(likePattern(c.search), c.sqlite) << c.search.toStdString();

    for (const char *name : {"100% Sommer", "100 Sommer", "a_b", "axb", "Sommer * Winter", "x"})
        addPicture(QString::fromLatin1(name).left(5), QString::fromLatin1(name));
    const auto matching = [&](const QString &search) {
        return rowsOf(m_path,
                      "SELECT NAME FROM VT_PICINFO WHERE NAME LIKE ? ESCAPE '\\' ORDER BY 1",
                      {likePattern(search)});
    };
    EXPECT_EQ(matching("*% sommer*"), QStringList{"100% Sommer"});
    EXPECT_EQ(matching("a_b"), QStringList{"a_b"});
    EXPECT_EQ(matching("a?b"), (QStringList{"a_b", "axb"}));
    EXPECT_EQ(matching("*[*]*"), QStringList{"Sommer * Winter"});
}

TEST_F(DatabaseTest, CompactWritesACopyAndLeavesTheSource)
{
    for (int i = 0; i < 200; ++i)
        addPicture(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')), QString(200, 'x'));
    m_db.exec("DELETE FROM VT_PICINFO WHERE rowid % 2 = 0");
    m_db.close();
    const QString copy = m_dir.filePath("compact.mdb");
    const QByteArray source = test::fileBytes(m_path);
    Database::compact(m_path, copy);
    EXPECT_EQ(test::fileBytes(m_path), source);
    EXPECT_LT(QFileInfo(copy).size(), QFileInfo(m_path).size());
    EXPECT_EQ(rowsOf(copy, "SELECT count(*) FROM VT_PICINFO"), QStringList{"100"});
    Database reopened;
    reopened.open(copy);
    EXPECT_TRUE(reopened.integrityProblems().isEmpty());
    reopened.close();
    // The destination is never overwritten.
    EXPECT_THROW(Database::compact(m_path, copy), DbException);
    EXPECT_THROW(Database::compact(m_dir.filePath("none.mdb"), m_dir.filePath("x.mdb")),
                 DbException);
}

TEST_F(DatabaseTest, RepairRebuildsEveryReadableRowAndReportsTheRest)
{
    m_db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ORDERINDEX) VALUES ('abcd', 'Trip', "
              "'bbbbb')");
    // A table of another program, whose rows look like links: they stay out.
    m_db.exec("CREATE TABLE NOTES (A TEXT, B TEXT, C TEXT)");
    for (int i = 0; i < 300; ++i)
        m_db.exec("INSERT INTO NOTES VALUES ('note', ?, 'x')", {QString(40, QLatin1Char('n'))});
    {
        Transaction t(m_db);
        for (int i = 0; i < 3000; ++i) {
            m_db.exec("INSERT INTO VT_PICINFO (PICID, NAME, DESCRIPTION) VALUES (?, ?, ?)",
                      {QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')),
                       QStringLiteral("MARK%1MARK").arg(i, 4, 10, QLatin1Char('0')),
                       QString(150, QLatin1Char('d'))});
        }
        t.commit();
    }
    const int pageSize = m_db.queryValue("PRAGMA page_size").toInt();
    m_db.close();

    // Overwrite the page that holds row 1500 with rubbish.
    QByteArray bytes = test::fileBytes(m_path);
    const qsizetype at = bytes.indexOf("MARK1500MARK");
    ASSERT_GT(at, 0);
    const qsizetype page = at / pageSize;
    for (qsizetype i = page * pageSize; i < (page + 1) * pageSize; ++i)
        bytes[i] = char(0xA5 ^ (i & 0x3f));
    {
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    {
        Database damaged;
        damaged.open(m_path);
        EXPECT_FALSE(damaged.integrityProblems().isEmpty());
    }

    const RepairReport report = Database::repair(m_path);
    EXPECT_TRUE(report.lostData());
    ASSERT_FALSE(report.problems.isEmpty());
    EXPECT_TRUE(report.problems.join('\n').contains("VT_PICINFO"))
        << report.problems.join('\n').toStdString();
    qint64 pictures = -1, albums = -1;
    for (const auto &t : report.tables) {
        if (t.name == "VT_PICINFO") {
            pictures = t.rowsCopied;
            EXPECT_FALSE(t.complete);
            // The rows of the lost page are counted from the row numbers it covered.
            EXPECT_TRUE(t.lossKnown);
            EXPECT_EQ(t.rowsCopied + t.rowsLost, 3000);
        }
        if (t.name == "VT_ALBUMS") {
            albums = t.rowsCopied;
            EXPECT_TRUE(t.complete);
        }
    }
    EXPECT_EQ(albums, 1);
    EXPECT_GT(pictures, 2900);
    EXPECT_LT(pictures, 3000);

    Database repaired;
    repaired.open(m_path);
    EXPECT_TRUE(repaired.integrityProblems().isEmpty());
    EXPECT_EQ(repaired.queryValue("SELECT count(*) FROM VT_PICINFO").toLongLong(), pictures);
    // Rows on both sides of the damage survive, and the lost ones are exactly those missing.
    EXPECT_EQ(repaired.queryValue("SELECT NAME FROM VT_PICINFO WHERE PICID = 'p0000'").toString(),
              "MARK0000MARK");
    EXPECT_EQ(repaired.queryValue("SELECT NAME FROM VT_PICINFO WHERE PICID = 'p2999'").toString(),
              "MARK2999MARK");
    EXPECT_EQ(repaired.queryValue("SELECT count(*) FROM VT_PICINFO WHERE PICID = 'p1500'").toInt(),
              0);
    EXPECT_EQ(repaired.queryValue("SELECT count(*) FROM VT_ALBUMPICS").toInt(), 0);
    EXPECT_TRUE(report.problems.contains("NOTES: not a table of the picture database; left out"));
    EXPECT_FALSE(QFile::exists(m_path + ".rebuild"));
    EXPECT_FALSE(QFile::exists(m_path + ".repaired"));
}

namespace {

// A database with several pages of rows in each picture table. Every row carries markers (in
// columns no index holds) that say on which pages of its table it lies, so a test can tell which
// rows a damaged page takes with it.
class DamagedDatabase
{
public:
    static constexpr int kAlbums = 300, kLinks = 1500, kPictures = 1500, kSegments = 120;

    explicit DamagedDatabase(const QString &path) : m_path(path)
    {
        Database db;
        db.create(path);
        Transaction t(db);
        for (int i = 0; i < kAlbums; ++i) {
            db.exec("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX, "
                    "DateCreated, Description) VALUES (?, ?, 1, ?, '2026-12-25 10:00:00', ?)",
                    {QStringLiteral("a%1").arg(i, 4, 10, QLatin1Char('0')), marker("ALBM", i),
                     QStringLiteral("k%1").arg(i, 5, 10, QLatin1Char('0')),
                     QString(150, QLatin1Char('d'))});
        }
        for (int i = 0; i < kLinks; ++i) {
            // Each column of the links is indexed: the marker goes into a column no index has.
            db.exec("INSERT INTO VT_ALBUMPICS (ALBUMID, PICID, ORDERINDEX) VALUES (?, ?, ?)",
                    {QStringLiteral("a%1").arg(i % kAlbums, 4, 10, QLatin1Char('0')),
                     QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')),
                     QStringLiteral("o%1").arg(i, 5, 10, QLatin1Char('0'))});
        }
        for (int i = 0; i < kPictures; ++i) {
            db.exec("INSERT INTO VT_PICINFO (PICID, DATECREATED, NAME, DESCRIPTION, SOURCE, "
                    "SOURCETYPE) VALUES (?, '2026-12-25 10:00:00', ?, ?, ?, 1)",
                    {QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')), marker("PICT", i),
                     QString(100, QLatin1Char('e')), QStringLiteral("/photos/%1.jpg").arg(i)});
        }
        for (int i = 0; i < kSegments; ++i) {
            // Small segments and ones that run over two further pages; a marker every 2000
            // bytes puts one on each of their pages.
            const int size = i % 2 ? 9000 : 2000;
            QByteArray segment(size, char('a' + i % 26));
            for (int at = 0; at + 20 < size; at += 2000)
                segment.replace(at, 20, blobMarker(i, at));
            segment.replace(size - 20, 20, blobMarker(i, size - 20));
            db.exec("INSERT INTO VT_BLOB (BLOB_PERSON_ID, BLOB_IMAGE_ID, BLOB_SEGMENT_NO, "
                    "BLOB_FORMAT, BLOB_SEGMENT, BLOB_SEG_OFFSET, BLOB_TOTAL_SIZE) VALUES (?, '1', "
                    "'0', 'JPG', ?, '0', ?)",
                    {QStringLiteral("p%1").arg(i, 5, 10, QLatin1Char('0')), segment,
                     QString::number(size)});
        }
        t.commit();
        m_pageSize = db.queryValue("PRAGMA page_size").toInt();
        {
            Statement pages(db, "SELECT name, pageno FROM dbstat WHERE pagetype IN ('leaf', "
                                "'overflow')");
            while (pages.step())
                m_owner[pages.int64(1)] = pages.text(0);
        }
        m_blobRoot =
            db.queryValue("SELECT rootpage FROM sqlite_master WHERE name = 'VT_BLOB'").toLongLong();
        db.close();
        m_bytes = test::fileBytes(path);
        const auto home = [this](const QString &table, const QByteArray &mark, int row) {
            for (qsizetype at = m_bytes.indexOf(mark); at >= 0;
                 at = m_bytes.indexOf(mark, at + 1)) {
                const qint64 page = at / m_pageSize + 1;
                if (m_owner.value(page) == table)
                    m_rowPages[table][row].insert(page);
            }
        };
        for (int i = 0; i < kAlbums; ++i)
            home("VT_ALBUMS", marker("ALBM", i).toLatin1(), i);
        for (int i = 0; i < kLinks; ++i)
            home("VT_ALBUMPICS", QStringLiteral("o%1").arg(i, 5, 10, QLatin1Char('0')).toLatin1(),
                 i);
        for (int i = 0; i < kPictures; ++i)
            home("VT_PICINFO", marker("PICT", i).toLatin1(), i);
        for (int i = 0; i < kSegments; ++i) {
            const int size = i % 2 ? 9000 : 2000;
            for (int at = 0; at + 20 < size; at += 2000)
                home("VT_BLOB", blobMarker(i, at), i);
            home("VT_BLOB", blobMarker(i, size - 20), i);
        }
    }

    static QString marker(const char *kind, int row)
    {
        return QStringLiteral("%1%2%1").arg(QLatin1String(kind)).arg(row, 5, 10, QLatin1Char('0'));
    }
    static QByteArray blobMarker(int row, int at)
    {
        return QStringLiteral("BLOB%1@%2#")
            .arg(row, 5, 10, QLatin1Char('0'))
            .arg(at, 5, 10, QLatin1Char('0'))
            .toLatin1()
            .leftJustified(20, '#');
    }

    int pageSize() const { return m_pageSize; }
    qint64 pageCount() const { return m_bytes.size() / m_pageSize; }
    qint64 blobRoot() const { return m_blobRoot; }
    // The leaf page that holds the given row.
    qint64 leafOf(const QString &table, int row) const
    {
        const auto pages = m_rowPages.value(table).value(row);
        return pages.isEmpty() ? 0 : *std::min_element(pages.begin(), pages.end());
    }

    // Writes the file again with the pages overwritten (noise, or zeros).
    void damage(const QList<qint64> &pages, bool zeros)
    {
        QByteArray bytes = m_bytes;
        for (qint64 page : pages) {
            for (qint64 i = (page - 1) * m_pageSize; i < page * m_pageSize; ++i)
                bytes[i] = zeros ? char(0) : char(0xA5 ^ ((i * 7) & 0xff));
        }
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        m_damaged = pages;
    }

    // Writes the file again with `count` bytes set to random values, the same for one seed.
    void scatter(unsigned seed, int count)
    {
        QByteArray bytes = m_bytes;
        std::mt19937 random(seed);
        for (int i = 0; i < count; ++i)
            bytes[qsizetype(random() % quint32(bytes.size()))] = char(random());
        QFile f(m_path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // How many rows of the table have none of their pages among the damaged ones.
    int readable(const QString &table, int rows) const
    {
        int n = 0;
        for (int i = 0; i < rows; ++i) {
            const auto pages = m_rowPages.value(table).value(i);
            n += std::none_of(pages.begin(), pages.end(),
                              [this](qint64 p) { return m_damaged.contains(p); });
        }
        return n;
    }

private:
    QString m_path;
    QByteArray m_bytes;
    int m_pageSize = 0;
    qint64 m_blobRoot = 0;
    QHash<qint64, QString> m_owner;
    QHash<QString, QHash<int, QSet<qint64>>> m_rowPages;
    QList<qint64> m_damaged;
};

} // namespace

TEST_F(DatabaseTest, RepairKeepsEveryRowOnAPageThatCanStillBeRead)
{
    m_db.close();
    QFile::remove(m_path);
    const DamagedDatabase sample(m_path);
    struct Case
    {
        const char *name;
        std::function<QList<qint64>(const DamagedDatabase &)> pages;
        bool zeros;
        const char *unknownLoss; // the table whose loss cannot be counted; "*" every table
    };
    const auto one = [](qint64 page) { return QList<qint64>{page}; };
    const Case cases[] = {
        {"a page of albums", [&](const auto &d) { return one(d.leafOf("VT_ALBUMS", 150)); }, false,
         ""},
        {"a page of links", [&](const auto &d) { return one(d.leafOf("VT_ALBUMPICS", 700)); },
         false, ""},
        {"a page of pictures", [&](const auto &d) { return one(d.leafOf("VT_PICINFO", 700)); },
         false, ""},
        {"a page of images", [&](const auto &d) { return one(d.leafOf("VT_BLOB", 61)); }, false,
         ""},
        {"page 1", [&](const auto &) { return one(1); }, false, "*"},
        {"the last page", [&](const auto &d) { return one(d.pageCount()); }, false, nullptr},
        {"the top page of the images, zeroed", [&](const auto &d) { return one(d.blobRoot()); },
         true, "VT_BLOB"},
        {"every fifth page",
         [](const auto &d) {
             QList<qint64> pages;
             for (qint64 p = 3; p <= d.pageCount(); p += 5)
                 pages << p;
             return pages;
         },
         false, nullptr},
    };
    const std::pair<const char *, int> tables[] = {
        {"VT_ALBUMS", DamagedDatabase::kAlbums},
        {"VT_ALBUMPICS", DamagedDatabase::kLinks},
        {"VT_PICINFO", DamagedDatabase::kPictures},
        {"VT_BLOB", DamagedDatabase::kSegments},
    };
    const char *markerSql[] = {
        "SELECT count(*) FROM VT_ALBUMS WHERE ALBUMNAME LIKE 'ALBM%'",
        "SELECT count(*) FROM VT_ALBUMPICS WHERE ORDERINDEX LIKE 'o%'",
        "SELECT count(*) FROM VT_PICINFO WHERE NAME LIKE 'PICT%'",
        "SELECT count(*) FROM VT_BLOB WHERE length(BLOB_SEGMENT) = BLOB_TOTAL_SIZE",
    };
    auto &mutableSample = const_cast<DamagedDatabase &>(sample);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<qint64> pages = c.pages(sample);
        ASSERT_FALSE(pages.contains(0));
        mutableSample.damage(pages, c.zeros);
        const RepairReport report = Database::repair(m_path);
        ASSERT_EQ(report.tables.size(), 4u);
        Database repaired;
        repaired.open(m_path);
        EXPECT_TRUE(repaired.integrityProblems().isEmpty());
        std::string figures;
        for (size_t t = 0; t < 4; ++t) {
            const auto &[table, rows] = tables[t];
            const RepairReport::Table &r = report.tables[t];
            EXPECT_EQ(r.name, table);
            const int expected = sample.readable(table, rows);
            EXPECT_EQ(r.rowsCopied, expected) << table;
            EXPECT_EQ(repaired.queryValue(markerSql[t]).toInt(), expected) << table;
            EXPECT_EQ(
                repaired.queryValue(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(),
                expected)
                << table;
            if (!c.unknownLoss) {
                // Wherever the last page lies, what it held is either counted or said unknown.
                EXPECT_TRUE(!r.lossKnown || r.rowsLost == rows - expected) << table;
            } else if (std::string(c.unknownLoss) == "*" || c.unknownLoss == std::string(table)) {
                EXPECT_FALSE(r.lossKnown) << table;
            } else {
                // Rows were added one after another, so the row numbers a lost page covered are
                // exactly the rows it held.
                EXPECT_TRUE(r.lossKnown) << table;
                EXPECT_EQ(r.rowsLost, rows - expected) << table;
                EXPECT_EQ(r.complete, expected == rows) << table;
            }
            figures += std::string(" ") + table + " " + std::to_string(r.rowsCopied) + "/" +
                       std::to_string(rows) + " lost " + std::to_string(r.rowsLost) +
                       (r.lossKnown ? "" : "+?");
        }
        EXPECT_TRUE(report.lostData() || pages == QList<qint64>{sample.pageCount()});
        EXPECT_FALSE(QFile::exists(m_path + ".repaired"));
        std::printf("[repair] %s (%lld pages from page %lld):%s\n", c.name,
                    static_cast<long long>(pages.size()), static_cast<long long>(pages.first()),
                    figures.c_str());
        repaired.close();
    }
}

// Bytes changed anywhere (page headers, cell pointers, sizes, overflow links) are read as what
// they are: the repair ends with a sound file and never reads outside what it has.
TEST_F(DatabaseTest, RepairOfScatteredDamageEndsWithASoundFile)
{
    m_db.close();
    QFile::remove(m_path);
    DamagedDatabase sample(m_path);
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        sample.scatter(seed, 40 * int(seed));
        RepairReport report;
        try {
            report = Database::repair(m_path);
        } catch (const DbException &e) {
            ADD_FAILURE() << e.message().toStdString();
            continue;
        }
        Database repaired;
        repaired.open(m_path);
        EXPECT_TRUE(repaired.integrityProblems().isEmpty());
        qint64 kept = 0;
        for (const RepairReport::Table &t : report.tables) {
            EXPECT_EQ(repaired.queryValue(QStringLiteral("SELECT count(*) FROM %1").arg(t.name))
                          .toLongLong(),
                      t.rowsCopied);
            kept += t.rowsCopied;
        }
        EXPECT_GT(kept, 0);
        repaired.close();
    }
}

TEST_F(DatabaseTest, RepairKeepsRowsCommittedOnlyToTheLog)
{
    m_db.close();
    // A copy of the file and its log taken while a program had committed rows only to the log,
    // as a crash leaves them.
    sqlite3 *writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_path).constData(), &writer), SQLITE_OK);
    sqlite3_exec(writer, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(writer,
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i "
                           "< 400) INSERT INTO VT_PICINFO (PICID, NAME, SOURCETYPE) SELECT 'p' || "
                           "i, 'logged ' || i, 1 FROM n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Every kind of value the file format has, in a column that keeps each as it is given.
    ASSERT_EQ(sqlite3_exec(writer,
                           "INSERT INTO VT_BLOB (BLOB_SEGMENT) VALUES (NULL), (0), (1), (-1), "
                           "(127), (-129), (40000), (-8388608), (2147483648), (-1099511627776), "
                           "(4611686018427387904), (-9223372036854775808), (1.5), (-0.25), (''), "
                           "('text'), (x''), (x'00ff')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const char *values = "SELECT typeof(BLOB_SEGMENT) || ' ' || quote(BLOB_SEGMENT) FROM VT_BLOB "
                         "ORDER BY rowid";
    const QString crashed = m_dir.filePath("crashed.mdb");
    ASSERT_TRUE(QFile::copy(m_path, crashed));
    ASSERT_TRUE(QFile::copy(m_path + "-wal", crashed + "-wal"));
    sqlite3_close(writer);
    EXPECT_EQ(rowsOf(crashed, "SELECT count(*) FROM VT_PICINFO"), QStringList{"400"});

    const QStringList before = rowsOf(crashed, values);
    ASSERT_EQ(before.size(), 18);
    const RepairReport report = Database::repair(crashed);
    EXPECT_FALSE(report.lostData()) << report.problems.join('\n').toStdString();
    EXPECT_EQ(rowsOf(crashed, values), before);
    EXPECT_FALSE(QFile::exists(crashed + "-wal"));
    EXPECT_EQ(rowsOf(crashed, "SELECT count(*), min(NAME), max(rowid) FROM VT_PICINFO"),
              QStringList{"400\tlogged 1\t400"});
}

TEST_F(DatabaseTest, RepairRefusesAFileThatIsNoDatabaseAndLeavesIt)
{
    m_db.close();
    const QString junk = m_dir.filePath("junk.mdb");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'j'));
    }
    try {
        Database::repair(junk);
        FAIL() << "repaired a file that is no database";
    } catch (const DbException &e) {
        EXPECT_EQ(e.message(), "file is not a database");
    }
    EXPECT_EQ(test::fileBytes(junk), QByteArray(8192, 'j'));
    EXPECT_FALSE(QFile::exists(junk + ".rebuild"));
}
