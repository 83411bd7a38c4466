#pragma once

#include "database/dbexception.h"
#include "database/walcheckpointer.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora {

class Database;

// One prepared SQL statement. Values are always bound as parameters ("?" placeholders, numbered
// from 1). A statement that has returned a row holds a read transaction until it is reset, so
// every user resets it (or runs it to the end) before leaving.
class Statement
{
public:
    Statement() = default;
    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void prepare(Database &db, const QString &sql);
    void finalize();
    bool isValid() const { return m_stmt != nullptr; }
    const QString &sql() const { return m_sql; }
    sqlite3_stmt *handle() const { return m_stmt; }

    // Resets the statement and clears its bindings.
    void reset();
    int parameterCount() const;
    void bindNull(int index);
    void bindInt(int index, qint64 value);
    void bindText(int index, const QString &value);
    void bindBlob(int index, const QByteArray &value);
    // Null, integers, bool, double, text, bytes and date-times (stored as local time text).
    void bind(int index, const QVariant &value);
    // Binds the values to the placeholders in order; their number must match.
    void bindAll(const QVariantList &values);

    // One step: true with a row ready, false when done. Errors raise DbException (the statement
    // is reset first, so no transaction is left open).
    bool step();
    // Runs the statement to its end and resets it.
    void run();

    int columnCount() const;
    bool isNull(int column) const;
    qint64 int64(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    // Integers come back as int where they fit, else qlonglong; text as QString; blobs as
    // QByteArray; null as an invalid QVariant.
    QVariant value(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
    QString m_sql;
};

// What a repair could and could not rebuild, per table: the rows kept, and the rows lost as far
// as the damaged file still tells (see PageSalvage for how they are counted).
struct RepairReport
{
    struct Table
    {
        QString name;
        qint64 rowsCopied = 0; // rows kept in the rebuilt file
        qint64 rowsLost = 0;   // rows known to be lost
        bool lossKnown = true; // false when more may be lost than rowsLost says
        bool complete = true;  // every row could be read
    };
    std::vector<Table> tables;
    QStringList problems; // one line for each part that could not be read
    bool lostData() const { return !problems.isEmpty(); }
};

class RecordSet;
class Snapshot;

// An open connection to one picture database file. Several programs open the same file at once;
// each connection uses write-ahead logging, a busy time-out and the text comparison the programs
// expect of names (registered as the collation LUMORA_NOCASE and as LIKE).
class Database
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 5000;
    // The file name every program expects for the picture database.
    static QString defaultFileName() { return QStringLiteral("Mnemo.mdb"); }

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing picture database shared and read-write. Refuses (with DbException) a
    // missing file, a file that is not a database, a read-only file and a database without the
    // picture tables; in each case before anything in the file is changed.
    void open(const QString &path);
    // Opens any SQLite file for reading only (integrity checks, compaction). Leaves nothing
    // beside the file that would turn away a later writer, and reads a file in a folder that
    // cannot be written (read-only media) as it is, unless its log holds changes that cannot be
    // read there.
    void openReadOnly(const QString &path);
    // Creates a new file with the picture tables and indexes; refuses an existing file.
    void create(const QString &path);
    // Closes the record sets on this connection, then the connection.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    const QString &path() const { return m_path; }
    bool isReadOnly() const { return m_readOnly; }
    // For layers that talk to SQLite directly (stored images).
    sqlite3 *handle() const { return m_db; }
    // Raises DbException (SQLITE_READONLY_DBMOVED) when the open file has been removed or
    // renamed since it was opened: it would still take writes, which are lost with it.
    void requireNotMoved() const;
    // Where the log of a read-write connection is checkpointed; null otherwise.
    const WalCheckpointer *checkpointer() const { return m_checkpointer.get(); }

    // How long an operation waits for another program's write lock before it fails with
    // "database is locked".
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeout; }

    void exec(const QString &sql, const QVariantList &parameters = {});
    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant queryValue(const QString &sql, const QVariantList &parameters = {});

    bool inTransaction() const;
    qint64 totalChanges() const;
    qint64 lastInsertRowId() const;
    int changes() const;
    // Changes when another connection commits to the file (this connection's own changes are
    // seen through totalChanges()). Each call reads the file's state afresh.
    qint64 dataVersion();

    // Tables and indexes of a new database, in one transaction.
    void createSchema();
    // Names of picture tables the file lacks.
    QStringList missingTables();
    // The engine's integrity check plus missing tables and columns; empty when sound.
    QStringList integrityProblems();

    // Writes a compacted copy of source to destination (which must not exist); the source stays.
    static void compact(const QString &source, const QString &destination);
    // Rebuilds the file at path from every row that can still be read, page by page, and writes
    // the rebuilt database over it (the same file, so a program that opens it meanwhile waits
    // and then sees the rebuilt one). Refuses, before reading anything, while another
    // connection has the file open; holds the file locked against every other connection until
    // the rebuilt content is in place. The rebuilt database is first completed and flushed
    // beside the file as PATH.repaired, which stays there only if writing it over the file
    // fails (a later repair then refuses until it is put in place or removed).
    // Raises DbException when the file cannot be read at all or cannot be locked.
    static RepairReport repair(const QString &path);

    // Whether a connection of another program has the file open: every connection holds a
    // read lock on the file's lock bytes for as long as it is open. For a program that does not
    // have the file open itself: the check opens and closes the file, which drops the locks of
    // this process's own connections to it.
    static bool isInUse(const QString &path);

    // Asked now and then while a long compaction or repair runs, on the thread that runs it;
    // answering false stops it. The operation then raises DbException with SQLITE_INTERRUPT and
    // leaves its files as they were before it began.
    using KeepGoing = std::function<bool()>;
    static void compact(const QString &source, const QString &destination,
                        const KeepGoing &keepGoing);
    static RepairReport repair(const QString &path, const KeepGoing &keepGoing);

    // The current local date and time, to the second (what DateCreated receives).
    static QDateTime now();

    // Raises the engine's current error for this connection.
    [[noreturn]] void raise(int code, const QString &context = {}) const;
    [[noreturn]] static void raise(sqlite3 *db, int code, const QString &context = {});

private:
    friend class RecordSet;
    friend class Snapshot;
    friend class Transaction;

    // `uriQuery`: parameters of the engine's file URI ("immutable=1"); none opens the plain path.
    void openConnection(const QString &path, int flags, const QString &uriQuery = {});
    void configureConnection();
    void watchLog();
    void attach(RecordSet *set);
    void detach(RecordSet *set);
    // A read transaction around several reads, unless one is running; true when begun here.
    bool beginRead();
    void endRead(bool begun, bool commit);

    sqlite3 *m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
    int m_busyTimeout = kDefaultBusyTimeoutMs;
    std::pair<std::chrono::steady_clock::time_point, int> m_busyWait; // since, time-out
    int m_transactionDepth = 0;
    quint64 m_connection = 0; // counts the connections this object has had
    std::vector<RecordSet *> m_sets;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    Statement m_dataVersion;
    Statement m_beginRead;
    Statement m_commitRead;
};

// A transaction, rolled back unless committed. Write transactions that read before they write
// must be Immediate: the write lock is then taken (waiting up to the busy time-out) before the
// first read, so no other program can change what was read. Inside another transaction it
// becomes a savepoint of that one.
class Transaction
{
public:
    enum Mode
    {
        Deferred,
        Immediate,
    };
    explicit Transaction(Database &db, Mode mode = Immediate);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();

private:
    bool current() const;

    Database &m_db;
    quint64 m_connection;
    int m_level = 0; // 0 = outermost
    bool m_done = false;
};

// Date-times are kept as local time text "YYYY-MM-DD HH:MM:SS"; an invalid date-time is null.
QString dateTimeToText(const QDateTime &value);
QDateTime dateTimeFromText(const char *text, int length);
QDateTime dateTimeFromText(const QString &text);

// A search pattern ("*" any text, "?" one character, "[x]" the character x itself) as an
// SQLite pattern for "LIKE ? ESCAPE '\'": literal "%", "_" and "\" are escaped.
QString likePattern(const QString &searchPattern);

} // namespace lumora
