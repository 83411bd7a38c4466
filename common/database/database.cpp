#include "database/database.h"

#include "database/recordset.h"
#include "database/salvage.h"
#include "database/schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sqlite3.h>

#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace lumora {

DbException::DbException(QString message, int code)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_code(code)
{}

namespace {

// The engine reports a write that finds no room as "database or disk is full" only for the
// file's own pages; when the shared-memory index or a file cannot grow it says "disk I/O error".
// Both are the same full disk to the user.
bool diskFull(sqlite3 *db, int code)
{
    if ((code & 0xff) != SQLITE_IOERR || !db)
        return false;
    const int error = sqlite3_system_errno(db);
    return error == ENOSPC || error == EDQUOT;
}

QString engineMessage(sqlite3 *db, int code)
{
    if (diskFull(db, code) || diskFull(db, db ? sqlite3_extended_errcode(db) : 0))
        return QString::fromUtf8(sqlite3_errstr(SQLITE_FULL));
    QString msg;
    if (db && sqlite3_errcode(db) != SQLITE_OK)
        msg = QString::fromUtf8(sqlite3_errmsg(db));
    if (msg.isEmpty())
        msg = QString::fromUtf8(sqlite3_errstr(code));
    return msg;
}

// The code that goes with engineMessage(): the extended code where the engine gave one.
int engineCode(sqlite3 *db, int code)
{
    const int extended = db ? sqlite3_extended_errcode(db) : 0;
    const int result = extended ? extended : code;
    return diskFull(db, result) ? SQLITE_FULL : result;
}

QString absolutePath(const QString &path)
{
    // An absolute path never reads as an SQLite URI ("file:..."), whatever the build allows.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The text comparison of names: case-insensitive over all of Unicode ("Ä" equals "ä").
int compareNoCase(void *, int length1, const void *text1, int length2, const void *text2)
{
    const QStringView a(static_cast<const QChar *>(text1), length1 / 2);
    const QStringView b(static_cast<const QChar *>(text2), length2 / 2);
    return a.compare(b, Qt::CaseInsensitive);
}

struct LikeToken
{
    enum Kind : char
    {
        Literal,
        One,
        Any,
    } kind;
    char32_t ch;
};

// `at(i)` is the folded character i of a text of n characters.
template <class At> bool likeMatchOn(const std::vector<LikeToken> &pattern, size_t n, At at)
{
    size_t i = 0, j = 0;
    size_t star = SIZE_MAX, mark = 0;
    while (i < n) {
        if (j < pattern.size() &&
            (pattern[j].kind == LikeToken::One ||
             (pattern[j].kind == LikeToken::Literal && pattern[j].ch == at(i)))) {
            ++i;
            ++j;
        } else if (j < pattern.size() && pattern[j].kind == LikeToken::Any) {
            star = j++;
            mark = i;
        } else if (star != SIZE_MAX) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < pattern.size() && pattern[j].kind == LikeToken::Any)
        ++j;
    return j == pattern.size();
}

// A compiled pattern. A statement brings the same few patterns (bound values) for every row,
// so each thread keeps the last ones it compiled; the pattern's bytes tell them apart.
struct CompiledLike
{
    QByteArray pattern; // UTF-8, as the call brought it
    QByteArray escape;
    int escapeBytes = -1; // -1: no escape
    std::vector<LikeToken> tokens;
    // "%text%" with text of ASCII only (what a search for a word is): the text, folded, to
    // look for in ASCII texts directly.
    bool asciiContains = false;
    QByteArray needle;
};

// Whether the text of a LIKE's left side matches. Texts of ASCII only (most names, paths and
// descriptions) are folded while they are matched, without building a string; others as the
// names' comparison folds them.
bool textMatches(const CompiledLike &compiled, sqlite3_value *value)
{
    const std::vector<LikeToken> &pattern = compiled.tokens;
    const auto *utf8 = static_cast<const unsigned char *>(sqlite3_value_text(value));
    const size_t bytes = size_t(sqlite3_value_bytes(value));
    // Eight bytes at a time: the top bit of any of them marks a character beyond ASCII.
    bool ascii = true;
    size_t i = 0;
    for (; i + 8 <= bytes && ascii; i += 8) {
        quint64 word;
        std::memcpy(&word, utf8 + i, sizeof word);
        ascii = (word & 0x8080808080808080ull) == 0;
    }
    for (; i < bytes && ascii; ++i)
        ascii = utf8[i] < 0x80;
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (ascii && compiled.asciiContains) {
        const auto *needle = reinterpret_cast<const unsigned char *>(compiled.needle.constData());
        const size_t m = size_t(compiled.needle.size());
        for (size_t at = 0; at + m <= bytes; ++at) {
            if (unsigned(fold(utf8[at])) != needle[0])
                continue;
            size_t k = 1;
            while (k < m && unsigned(fold(utf8[at + k])) == needle[k])
                ++k;
            if (k == m)
                return true;
        }
        return false;
    }
    if (ascii) {
        return likeMatchOn(pattern, bytes, [utf8](size_t i) {
            const unsigned char c = utf8[i];
            return c >= 'A' && c <= 'Z' ? char32_t(c - 'A' + 'a') : char32_t(c);
        });
    }
    const QList<uint> ucs4 =
        QString::fromUtf8(reinterpret_cast<const char *>(utf8), qsizetype(bytes))
            .toCaseFolded()
            .toUcs4();
    return likeMatchOn(pattern, size_t(ucs4.size()),
                       [&ucs4](size_t i) { return char32_t(ucs4[qsizetype(i)]); });
}

constexpr size_t kCompiledLikeSlots = 8;

// LIKE with the same case rule as the names' comparison (SQLite's own folds ASCII only).
void likeFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    if (sqlite3_value_bytes(argv[0]) >
        sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(context, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const auto *pattern =
        static_cast<const char *>(static_cast<const void *>(sqlite3_value_text(argv[0])));
    const int patternBytes = sqlite3_value_bytes(argv[0]);
    const char *escapeText = nullptr;
    int escapeBytes = -1;
    if (argc == 3) {
        escapeText =
            static_cast<const char *>(static_cast<const void *>(sqlite3_value_text(argv[2])));
        escapeBytes = sqlite3_value_bytes(argv[2]);
    }
    thread_local CompiledLike recent[kCompiledLikeSlots];
    thread_local size_t nextSlot = 0;
    const auto same = [&](const CompiledLike *c) {
        return c->pattern.size() == patternBytes && !c->tokens.empty() &&
               c->escapeBytes == escapeBytes &&
               std::memcmp(c->pattern.constData(), pattern, size_t(patternBytes)) == 0 &&
               (escapeBytes <= 0 ||
                std::memcmp(c->escape.constData(), escapeText, size_t(escapeBytes)) == 0);
    };
    CompiledLike *compiled = nullptr;
    for (CompiledLike &slot : recent) {
        if (same(&slot)) {
            compiled = &slot;
            break;
        }
    }
    if (!compiled) {
        // Copies first: asking SQLite for another form of a value frees the one read above.
        const QByteArray patternCopy(pattern, patternBytes);
        const QByteArray escapeCopy =
            escapeBytes > 0 ? QByteArray(escapeText, escapeBytes) : QByteArray();
        const auto folded = [](const QByteArray &utf8) {
            const QList<uint> ucs4 = QString::fromUtf8(utf8).toCaseFolded().toUcs4();
            return std::vector<char32_t>(ucs4.begin(), ucs4.end());
        };
        char32_t escape = 0;
        bool hasEscape = false;
        if (argc == 3) {
            const std::vector<char32_t> e = folded(escapeCopy);
            if (e.size() != 1) {
                sqlite3_result_error(context, "ESCAPE expression must be a single character", -1);
                return;
            }
            escape = e[0];
            hasEscape = true;
        }
        const std::vector<char32_t> p = folded(patternCopy);
        std::vector<LikeToken> tokens;
        tokens.reserve(p.size());
        for (size_t i = 0; i < p.size(); ++i) {
            if (hasEscape && p[i] == escape) {
                if (i + 1 < p.size())
                    tokens.push_back({LikeToken::Literal, p[++i]});
                else
                    tokens.push_back({LikeToken::Literal, p[i]});
            } else if (p[i] == U'%') {
                if (tokens.empty() || tokens.back().kind != LikeToken::Any)
                    tokens.push_back({LikeToken::Any, 0});
            } else if (p[i] == U'_') {
                tokens.push_back({LikeToken::One, 0});
            } else {
                tokens.push_back({LikeToken::Literal, p[i]});
            }
        }
        compiled = &recent[nextSlot];
        nextSlot = (nextSlot + 1) % kCompiledLikeSlots;
        compiled->pattern = patternCopy;
        compiled->escapeBytes = escapeBytes;
        compiled->escape = escapeCopy;
        compiled->tokens = std::move(tokens);
        const std::vector<LikeToken> &t = compiled->tokens;
        compiled->needle.clear();
        compiled->asciiContains =
            t.size() >= 3 && t.front().kind == LikeToken::Any && t.back().kind == LikeToken::Any;
        for (size_t k = 1; compiled->asciiContains && k + 1 < t.size(); ++k) {
            compiled->asciiContains = t[k].kind == LikeToken::Literal && t[k].ch < 0x80;
            compiled->needle += char(t[k].ch);
        }
    }
    sqlite3_result_int(context, textMatches(*compiled, argv[1]) ? 1 : 0);
}

// Waits for another program's write lock. SQLite's own handler sleeps ever longer, so a program
// that commits and begins again at once keeps winning and the other starves until it times out;
// trying again within a millisecond gives the waiting program its turn between the other's
// transactions.
int busyHandler(void *context, int count)
{
    auto *since = static_cast<std::pair<std::chrono::steady_clock::time_point, int> *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        since->first = now;
    if (now - since->first >= std::chrono::milliseconds(since->second))
        return 0;
    static const int steps[] = {20, 50, 100, 200, 400, 700};
    thread_local std::minstd_rand jitter(std::random_device{}());
    const int base = count < int(std::size(steps)) ? steps[count] : 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(base + int(jitter() % unsigned(base))));
    return 1;
}

int twoDigits(const char *p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(Database &db, const QString &sql)
{
    prepare(db, sql);
}

Statement::~Statement()
{
    finalize();
}

Statement::Statement(Statement &&other) noexcept
    : m_stmt(other.m_stmt), m_db(other.m_db), m_sql(std::move(other.m_sql))
{
    other.m_stmt = nullptr;
    other.m_db = nullptr;
}

Statement &Statement::operator=(Statement &&other) noexcept
{
    if (this != &other) {
        finalize();
        m_stmt = other.m_stmt;
        m_db = other.m_db;
        m_sql = std::move(other.m_sql);
        other.m_stmt = nullptr;
        other.m_db = nullptr;
    }
    return *this;
}

void Statement::prepare(Database &db, const QString &sql)
{
    finalize();
    if (!db.isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    const QByteArray utf8 = sql.toUtf8();
    const char *tail = nullptr;
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db.handle(), utf8.constData(), int(utf8.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        db.raise(rc);
    }
    if (!stmt)
        throw DbException(QStringLiteral("The SQL text holds no statement."));
    // One statement per text: nothing may follow it.
    for (; tail && *tail; ++tail) {
        if (*tail != ' ' && *tail != '\t' && *tail != '\n' && *tail != '\r' && *tail != ';') {
            sqlite3_finalize(stmt);
            throw DbException(QStringLiteral("The SQL text holds more than one statement."));
        }
    }
    m_stmt = stmt;
    m_db = db.handle();
    m_sql = sql;
}

void Statement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_db = nullptr;
}

void Statement::reset()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

int Statement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

void Statement::bindNull(int index)
{
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        Database::raise(m_db, rc);
}

void Statement::bindInt(int index, qint64 value)
{
    const int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        Database::raise(m_db, rc);
}

void Statement::bindText(int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const int rc = sqlite3_bind_text64(m_stmt, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        Database::raise(m_db, rc);
}

void Statement::bindBlob(int index, const QByteArray &value)
{
    const int rc = sqlite3_bind_blob64(m_stmt, index, value.constData(),
                                       sqlite3_uint64(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Database::raise(m_db, rc);
}

void Statement::bind(int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        bindInt(index, value.toLongLong());
        break;
    case QMetaType::Float:
    case QMetaType::Double: {
        const int rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
        if (rc != SQLITE_OK)
            Database::raise(m_db, rc);
        break;
    }
    case QMetaType::QByteArray:
        bindBlob(index, value.toByteArray());
        break;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.isValid())
            bindText(index, dateTimeToText(dt));
        else
            bindNull(index);
        break;
    }
    default:
        bindText(index, value.toString());
        break;
    }
}

void Statement::bindAll(const QVariantList &values)
{
    const int expected = parameterCount();
    if (values.size() != expected) {
        throw DbException(QStringLiteral("The statement takes %1 parameters, not %2.")
                              .arg(expected)
                              .arg(values.size()));
    }
    for (int i = 0; i < expected; ++i)
        bind(i + 1, values[i]);
}

bool Statement::step()
{
    if (!m_stmt)
        throw DbException(QStringLiteral("The statement is not prepared."));
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const int code = engineCode(m_db, rc);
    const QString message = engineMessage(m_db, rc);
    sqlite3_reset(m_stmt);
    throw DbException(message, code);
}

void Statement::run()
{
    while (step()) {
    }
    reset();
}

int Statement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 Statement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

QString Statement::text(int column) const
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QString::fromUtf8(p, n) : QString();
}

QByteArray Statement::blob(int column) const
{
    const auto *p = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
    const int n = sqlite3_column_bytes(m_stmt, column);
    return p ? QByteArray(p, n) : QByteArray();
}

QVariant Statement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER: {
        const qint64 v = sqlite3_column_int64(m_stmt, column);
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return QVariant(int(v));
        return QVariant(qlonglong(v));
    }
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT:
        return QVariant(text(column));
    case SQLITE_BLOB:
        return QVariant(blob(column));
    default:
        return QVariant();
    }
}

// ---------------------------------------------------------------------------------------------
// Database

Database::Database() = default;

Database::~Database()
{
    close();
    for (RecordSet *set : m_sets)
        set->m_db = nullptr;
}

void Database::requireNotMoved() const
{
    int moved = 0;
    if (m_db && sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
        moved) {
        throw DbException(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY_DBMOVED)),
                          SQLITE_READONLY_DBMOVED);
    }
}

void Database::raise(int code, const QString &context) const
{
    raise(m_db, code, context);
}

void Database::raise(sqlite3 *db, int code, const QString &context)
{
    const int extended = engineCode(db, code);
    QString message = engineMessage(db, code);
    if (!context.isEmpty())
        message += QStringLiteral(" (%1)").arg(context);
    throw DbException(message, extended);
}

void Database::openConnection(const QString &path, int flags, const QString &uriQuery)
{
    close();
    if (path.isEmpty())
        throw DbException(QStringLiteral("No database file name was given."));
    const QString file = absolutePath(path);
    QByteArray name = file.toUtf8();
    if (!uriQuery.isEmpty()) {
        name = QUrl::fromLocalFile(file).toEncoded() + '?' + uriQuery.toUtf8();
        flags |= SQLITE_OPEN_URI;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString message = engineMessage(db, rc);
        sqlite3_close_v2(db);
        throw DbException(QStringLiteral("%1 (%2)").arg(message, file), rc);
    }
    m_db = db;
    m_path = file;
    m_transactionDepth = 0;
    ++m_connection;
    configureConnection();
}

void Database::configureConnection()
{
    sqlite3_extended_result_codes(m_db, 1);
    m_busyWait.second = m_busyTimeout;
    sqlite3_busy_handler(m_db, busyHandler, &m_busyWait);
    int rc = sqlite3_create_collation_v2(m_db, "LUMORA_NOCASE", SQLITE_UTF16_ALIGNED, nullptr,
                                         compareNoCase, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(m_db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(m_db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                        nullptr, likeFunction, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = engineMessage(m_db, rc);
        close();
        throw DbException(message, rc);
    }
}

void Database::open(const QString &path)
{
    openConnection(path, SQLITE_OPEN_READWRITE);
    try {
        // Each check reads only, so a file that is refused stays exactly as it was.
        if (sqlite3_db_readonly(m_db, "main") == 1) {
            throw DbException(QStringLiteral("%1 (%2 cannot be written)")
                                  .arg(QString::fromUtf8(sqlite3_errstr(SQLITE_READONLY)), m_path),
                              SQLITE_READONLY);
        }
        const QStringList missing = missingTables();
        if (!missing.isEmpty()) {
            throw DbException(QStringLiteral("no such table: %1 (%2 holds no picture database)")
                                  .arg(missing.join(QStringLiteral(", ")), m_path));
        }
        if (queryValue(QStringLiteral("PRAGMA journal_mode")).toString().toLower() !=
            QLatin1String("wal")) {
            const QString mode =
                queryValue(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower();
            if (mode != QLatin1String("wal")) {
                throw DbException(
                    QStringLiteral("write-ahead logging cannot be used for %1").arg(m_path));
            }
        }
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    } catch (...) {
        close();
        throw;
    }
    m_readOnly = false;
    watchLog();
}

namespace {

// What a read-only open finds beside a file in write-ahead-log mode.
struct LogFiles
{
    explicit LogFiles(const QString &file)
        : log(file + QStringLiteral("-wal")), index(file + QStringLiteral("-shm")),
          hasLog(log.exists()), hasIndex(index.exists()), logHoldsChanges(hasLog && log.size() > 0)
    {}

    QFileInfo log;
    QFileInfo index;
    bool hasLog;
    bool hasIndex;
    bool logHoldsChanges;
};

bool inLogMode(const QString &file)
{
    // Bytes 18 and 19 of the header are 2 in a file that keeps a write-ahead log.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = f.read(100);
    return header.size() == 100 && header.startsWith(QByteArrayLiteral("SQLite format 3\0")) &&
           header[18] == 2 && header[19] == 2;
}

// Whether new files can be made beside `file` (not in a folder without write permission, nor on
// read-only media).
bool folderTakesFiles(const QString &file)
{
    return ::access(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), W_OK | X_OK) ==
           0;
}

// The engine gives a log and an index it makes the database file's permissions; made while the
// file is read-only, they would stay read-only when the file is made writable again and turn
// away every later writer. Only files this open made are changed.
void keepWritableForTheOwner(const QFileInfo &before, bool existed)
{
    if (existed)
        return;
    const QByteArray name = QFile::encodeName(before.absoluteFilePath());
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || (st.st_mode & S_IWUSR) != 0)
        return;
    // A file that another program made meanwhile is not ours to change; its own rights stand.
    ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);
}

} // namespace

void Database::openReadOnly(const QString &path)
{
    close();
    const QString file = absolutePath(path);
    const bool isFile = !path.isEmpty() && QFileInfo(file).isFile();
    if (isFile && inLogMode(file) && !folderTakesFiles(file)) {
        // The engine reads a log only through its index, which it cannot make here.
        const LogFiles companions(file);
        if (companions.hasLog && companions.hasIndex) {
            // Both are there (a copy, or a folder made read-only under a running program): the
            // engine reads them without writing.
            openConnection(file, SQLITE_OPEN_READONLY);
        } else if (companions.logHoldsChanges) {
            throw DbException(QStringLiteral("%1 cannot be read here: its write-ahead log %2 "
                                             "holds changes that can only be read where the "
                                             "folder can be written")
                                  .arg(file, companions.log.filePath()),
                              SQLITE_CANTOPEN);
        } else {
            // No log holds changes, so the file holds them all; and no program can write it
            // here, as none can make the log's index: read it as it is, making and locking
            // nothing.
            openConnection(file, SQLITE_OPEN_READONLY, QStringLiteral("immutable=1"));
        }
        m_readOnly = true;
        return;
    }
    const LogFiles before(file);
    openConnection(path, SQLITE_OPEN_READONLY);
    m_readOnly = true;
    if (!isFile)
        return;
    // The first read makes the log and its index when they are missing.
    try {
        queryValue(QStringLiteral("PRAGMA schema_version"));
    } catch (...) {
        keepWritableForTheOwner(before.log, before.hasLog);
        keepWritableForTheOwner(before.index, before.hasIndex);
        close();
        throw;
    }
    keepWritableForTheOwner(before.log, before.hasLog);
    keepWritableForTheOwner(before.index, before.hasIndex);
}

void Database::create(const QString &path)
{
    close();
    if (path.isEmpty())
        throw DbException(QStringLiteral("No database file name was given."));
    const QString file = absolutePath(path);
    {
        // Claim the name first: an existing file is never taken over.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw DbException(
                QStringLiteral("cannot create the database file %1: %2")
                    .arg(file, f.exists() ? QStringLiteral("the file exists") : f.errorString()));
        }
    }
    try {
        openConnection(file, SQLITE_OPEN_READWRITE);
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        createSchema();
        watchLog();
    } catch (...) {
        close();
        QFile::remove(file);
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        throw;
    }
    m_readOnly = false;
}

void Database::watchLog()
{
    m_checkpointer = std::make_unique<WalCheckpointer>(m_path);
    m_checkpointer->watch(m_db);
}

void Database::close()
{
    // Record sets close before their database.
    for (RecordSet *set : m_sets)
        set->releaseStatements();
    m_dataVersion.finalize();
    m_beginRead.finalize();
    m_commitRead.finalize();
    // Its connection goes first, so that this one is the file's last and removes the log.
    m_checkpointer.reset();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
    m_transactionDepth = 0;
}

void Database::attach(RecordSet *set)
{
    m_sets.push_back(set);
}

void Database::detach(RecordSet *set)
{
    m_sets.erase(std::remove(m_sets.begin(), m_sets.end(), set), m_sets.end());
}

void Database::setBusyTimeout(int milliseconds)
{
    m_busyTimeout = milliseconds;
    m_busyWait.second = milliseconds;
}

void Database::exec(const QString &sql, const QVariantList &parameters)
{
    Statement s(*this, sql);
    s.bindAll(parameters);
    s.run();
}

QVariant Database::queryValue(const QString &sql, const QVariantList &parameters)
{
    Statement s(*this, sql);
    s.bindAll(parameters);
    QVariant v;
    if (s.step())
        v = s.value(0);
    s.reset();
    return v;
}

bool Database::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 Database::totalChanges() const
{
    return m_db ? sqlite3_total_changes64(m_db) : 0;
}

qint64 Database::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int Database::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

bool Database::beginRead()
{
    if (inTransaction())
        return false;
    if (!m_beginRead.isValid()) {
        m_beginRead.prepare(*this, QStringLiteral("BEGIN DEFERRED"));
        m_commitRead.prepare(*this, QStringLiteral("COMMIT"));
    }
    m_beginRead.run();
    return true;
}

void Database::endRead(bool begun, bool commit)
{
    if (!begun || !inTransaction())
        return;
    if (commit)
        m_commitRead.run();
    else
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

qint64 Database::dataVersion()
{
    if (!m_dataVersion.isValid())
        m_dataVersion.prepare(*this, QStringLiteral("PRAGMA data_version"));
    qint64 v = 0;
    if (m_dataVersion.step())
        v = m_dataVersion.int64(0);
    m_dataVersion.reset();
    return v;
}

void Database::createSchema()
{
    Transaction t(*this);
    for (const TableSpec &table : pictureTables())
        exec(createTableSql(table));
    for (const IndexSpec &index : pictureIndexes())
        exec(createIndexSql(index));
    exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    t.commit();
}

QStringList Database::missingTables()
{
    QSet<QString> present;
    Statement s(*this, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (s.step())
        present.insert(s.text(0).toUpper());
    s.reset();
    QStringList missing;
    for (const TableSpec &table : pictureTables()) {
        if (!present.contains(QString::fromLatin1(table.name).toUpper()))
            missing << QString::fromLatin1(table.name);
    }
    return missing;
}

QStringList Database::integrityProblems()
{
    QStringList problems;
    try {
        Statement s(*this, QStringLiteral("PRAGMA integrity_check"));
        while (s.step()) {
            const QString line = s.text(0);
            if (line != QLatin1String("ok"))
                problems << line;
        }
        s.reset();
    } catch (const DbException &e) {
        // Damage bad enough to stop the check is itself the finding.
        if ((e.code() & 0xff) != SQLITE_CORRUPT)
            throw;
        problems << e.message();
    }
    const QStringList missing = missingTables();
    for (const QString &name : missing)
        problems << QStringLiteral("the table %1 is missing").arg(name);
    Statement columns(*this, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
    for (const TableSpec &table : pictureTables()) {
        if (missing.contains(QLatin1String(table.name)))
            continue;
        QStringList present;
        columns.bindText(1, QString::fromLatin1(table.name));
        while (columns.step())
            present << columns.text(0).toUpper();
        columns.reset();
        for (const ColumnSpec &c : table.columns) {
            if (!present.contains(QString::fromLatin1(c.name).toUpper())) {
                problems << QStringLiteral("the table %1 has no column %2")
                                .arg(QLatin1String(table.name), QLatin1String(c.name));
            }
        }
    }
    return problems;
}

void Database::compact(const QString &source, const QString &destination)
{
    compact(source, destination, KeepGoing());
}

namespace {

int askToKeepGoing(void *context)
{
    return (*static_cast<const Database::KeepGoing *>(context))() ? 0 : 1;
}

DbException stopped()
{
    return DbException(QString::fromUtf8(sqlite3_errstr(SQLITE_INTERRUPT)), SQLITE_INTERRUPT);
}

} // namespace

void Database::compact(const QString &source, const QString &destination,
                       const KeepGoing &keepGoing)
{
    const QString target = absolutePath(destination);
    if (QFileInfo::exists(target))
        throw DbException(QStringLiteral("output file already exists (%1)").arg(target));
    if (!QFileInfo::exists(absolutePath(source))) {
        throw DbException(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)),
                                          absolutePath(source)),
            SQLITE_CANTOPEN);
    }
    Database db;
    db.openConnection(source, SQLITE_OPEN_READWRITE);
    if (keepGoing) {
        // Often enough for a responsive Stop, rarely enough to cost nothing measurable.
        sqlite3_progress_handler(db.handle(), 4000, askToKeepGoing,
                                 const_cast<KeepGoing *>(&keepGoing));
    }
    try {
        db.exec(QStringLiteral("VACUUM INTO ?"), {target});
    } catch (...) {
        // A copy that stopped half-way (stopped, a full disk) is no database: it must not pass
        // for the compacted file. It did not exist before.
        db.close();
        QFile::remove(target);
        QFile::remove(target + QStringLiteral("-journal"));
        throw;
    }
    db.close();
}

namespace {

// The byte ranges of the database file that the engine's connections lock: the pending byte,
// the reserved byte and the shared range after them. Every connection that has the file open
// holds a read lock on the shared range for as long as it is open (in WAL mode too), and each
// one takes the pending byte before it reads.
constexpr off_t kLockRegionStart = 0x40000000;
constexpr off_t kLockRegionSize = 2 + 510;

// The database file opened for writing and locked against every connection of every process,
// this one's included (an open-file-description lock conflicts with the engine's own locks even
// in the same process, and closing another descriptor of the file does not drop it).
class FileLock
{
public:
    explicit FileLock(const QString &file)
    {
        m_fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            const int error = errno;
            throw DbException(QStringLiteral("cannot open %1 for writing: %2")
                                  .arg(file, QString::fromLocal8Bit(std::strerror(error))),
                              SQLITE_CANTOPEN);
        }
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = kLockRegionStart;
        lock.l_len = kLockRegionSize;
        if (::fcntl(m_fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            if (error == EAGAIN || error == EACCES) {
                throw DbException(
                    QStringLiteral("Another program is using the database %1. Close every "
                                   "program that has it open, then repair it again.")
                        .arg(file),
                    SQLITE_BUSY);
            }
            throw DbException(QStringLiteral("cannot lock %1: %2")
                                  .arg(file, QString::fromLocal8Bit(std::strerror(error))));
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    int fd() const { return m_fd; }

    // Writes the content of `source` over the locked file, which keeps its name, owner and
    // rights; false when it could not be written completely and made durable.
    bool replaceContent(const QString &source)
    {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        off_t at = 0;
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                return false;
            if (n == 0)
                break;
            for (qint64 done = 0; done < n;) {
                const ssize_t w =
                    ::pwrite(m_fd, buffer.constData() + done, size_t(n - done), at + off_t(done));
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0)
                    return false;
                done += w;
            }
            at += off_t(n);
        }
        return ::ftruncate(m_fd, at) == 0 && ::fsync(m_fd) == 0;
    }

private:
    int m_fd = -1;
};

bool flushFile(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void removeWithCompanions(const QString &file)
{
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    QFile::remove(file + QStringLiteral("-journal"));
}

} // namespace

bool Database::isInUse(const QString &path)
{
    const int fd = ::open(QFile::encodeName(absolutePath(path)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockRegionStart;
    lock.l_len = kLockRegionSize;
    const bool inUse = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return inUse;
}

RepairReport Database::repair(const QString &path)
{
    return repair(path, KeepGoing());
}

RepairReport Database::repair(const QString &path, const KeepGoing &keepGoing)
{
    const QString file = absolutePath(path);
    if (!QFileInfo::exists(file)) {
        throw DbException(
            QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(SQLITE_CANTOPEN)), file),
            SQLITE_CANTOPEN);
    }
    // Held until the rebuilt content is in place: no program can open the file meanwhile.
    FileLock lock(file);
    RepairReport report;
    // Built as .rebuild (an unfinished one is rubbish), renamed .repaired once complete and
    // flushed; a .repaired that is still there was never written over the file and must not be
    // thrown away.
    const QString rebuilt = file + QStringLiteral(".rebuild");
    const QString repaired = file + QStringLiteral(".repaired");
    if (QFileInfo::exists(repaired)) {
        throw DbException(QStringLiteral("An earlier repair left its rebuilt database at %1 "
                                         "without writing it over %2. Put it in place or remove "
                                         "it, then repair again.")
                              .arg(repaired, file));
    }
    removeWithCompanions(rebuilt);
    {
        QFile f(rebuilt);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            throw DbException(QStringLiteral("cannot create %1: %2").arg(rebuilt, f.errorString()));
        }
    }
    Database target;
    try {
        target.openConnection(rebuilt, SQLITE_OPEN_READWRITE);
        target.exec(QStringLiteral("PRAGMA synchronous = OFF"));
        target.createSchema();
        Transaction t(target);
        std::map<QString, Statement> inserts;
        for (const TableSpec &layout : pictureTables()) {
            QStringList columns;
            QString placeholders;
            for (const ColumnSpec &c : layout.columns) {
                columns << QStringLiteral("[%1]").arg(QLatin1String(c.name));
                placeholders += QStringLiteral(", ?");
            }
            inserts[QString::fromLatin1(layout.name)].prepare(
                target, QStringLiteral("INSERT OR IGNORE INTO [%1] (rowid, %2) VALUES (?%3)")
                            .arg(QLatin1String(layout.name), columns.join(QStringLiteral(", ")),
                                 placeholders));
        }
        PageSalvage salvage(lock.fd(), file + QStringLiteral("-wal"));
        salvage.run(
            [&](const QString &table, qint64 rowId, const QVariantList &values) {
                if (keepGoing && !keepGoing())
                    throw stopped();
                Statement &insert = inserts.at(table);
                insert.bindInt(1, rowId);
                for (int i = 0; i < values.size(); ++i)
                    insert.bind(i + 2, values[i]);
                insert.run();
                return target.changes() == 1;
            },
            report);
        inserts.clear();
        t.commit();
        // The last connection to close moves its log into the file, which is what is written
        // over the damaged one; a log left behind would mean rows missing from it.
        target.close();
        if (QFileInfo(rebuilt + QStringLiteral("-wal")).size() > 0 || !flushFile(rebuilt) ||
            !QFile::rename(rebuilt, repaired))
            throw DbException(QStringLiteral("cannot write %1").arg(rebuilt));
    } catch (...) {
        target.close();
        removeWithCompanions(rebuilt);
        throw;
    }
    // The old write-ahead log belongs to the old content (whose committed pages the rebuilt file
    // now holds): it must never be replayed onto the new one.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    flushFile(QFileInfo(file).absolutePath());
    if (!lock.replaceContent(repaired)) {
        throw DbException(
            QStringLiteral("cannot write the rebuilt database over %1; it is kept as %2")
                .arg(file, repaired));
    }
    QFile::remove(repaired);
    return report;
}

QDateTime Database::now()
{
    const QDateTime n = QDateTime::currentDateTime();
    const QTime t = n.time();
    return QDateTime(n.date(), QTime(t.hour(), t.minute(), t.second()));
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(Database &db, Mode mode) : m_db(db), m_connection(db.m_connection)
{
    if (!db.isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    if (db.m_transactionDepth == 0 && !db.inTransaction()) {
        db.exec(mode == Immediate ? QStringLiteral("BEGIN IMMEDIATE")
                                  : QStringLiteral("BEGIN DEFERRED"));
        m_level = 0;
    } else {
        m_level = db.m_transactionDepth + 1;
        db.exec(QStringLiteral("SAVEPOINT lumora_%1").arg(m_level));
    }
    ++db.m_transactionDepth;
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
            // A failed rollback leaves nothing further to undo.
        }
    }
}

bool Transaction::current() const
{
    // A connection closed meanwhile took its transaction with it.
    return m_db.isOpen() && m_db.m_connection == m_connection;
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    if (!current())
        throw DbException(QStringLiteral("The database was closed during the transaction."));
    --m_db.m_transactionDepth;
    if (m_level == 0) {
        try {
            m_db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            if (m_db.inTransaction())
                sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        m_db.exec(QStringLiteral("RELEASE lumora_%1").arg(m_level));
    }
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (!current())
        return;
    --m_db.m_transactionDepth;
    if (!m_db.inTransaction())
        return; // the engine already rolled back
    if (m_level == 0) {
        m_db.exec(QStringLiteral("ROLLBACK"));
    } else {
        m_db.exec(QStringLiteral("ROLLBACK TO lumora_%1").arg(m_level));
        m_db.exec(QStringLiteral("RELEASE lumora_%1").arg(m_level));
    }
}

// ---------------------------------------------------------------------------------------------
// Values

QString dateTimeToText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDateTime local = value.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             t.hour(), t.minute(), t.second());
}

QDateTime dateTimeFromText(const char *p, int n)
{
    // YYYY-MM-DD, optionally followed by " HH:MM:SS" (or "T"), and a fraction that is ignored.
    if (!p || n < 10 || p[4] != '-' || p[7] != '-')
        return QDateTime();
    int year = 0;
    for (int i = 0; i < 4; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return QDateTime();
        year = year * 10 + (p[i] - '0');
    }
    const int month = twoDigits(p + 5);
    const int day = twoDigits(p + 8);
    int hour = 0, minute = 0, second = 0;
    if (n > 10) {
        if (n < 19 || (p[10] != ' ' && p[10] != 'T') || p[13] != ':' || p[16] != ':')
            return QDateTime();
        hour = twoDigits(p + 11);
        minute = twoDigits(p + 14);
        second = twoDigits(p + 17);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QDateTime dateTimeFromText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return dateTimeFromText(utf8.constData(), int(utf8.size()));
}

QString likePattern(const QString &searchPattern)
{
    QString out;
    out.reserve(searchPattern.size() + 8);
    const auto literal = [&out](QChar c) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    };
    for (qsizetype i = 0; i < searchPattern.size(); ++i) {
        const QChar c = searchPattern[i];
        if (c == QLatin1Char('*')) {
            out += QLatin1Char('%');
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('_');
        } else if (c == QLatin1Char('[') && i + 2 < searchPattern.size() &&
                   searchPattern[i + 2] == QLatin1Char(']')) {
            literal(searchPattern[i + 1]);
            i += 2;
        } else {
            literal(c);
        }
    }
    return out;
}

} // namespace lumora
