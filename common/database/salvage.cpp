#include "database/salvage.h"

#include "database/schema.h"

#include <QFile>
#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

constexpr qint64 kNoBound = std::numeric_limits<qint64>::max();
constexpr quint8 kInteriorTable = 5;
constexpr quint8 kLeafTable = 13;
constexpr int kMaxDepth = 40;

quint32 be16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}

quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// A varint of the file format at p (at most 9 bytes, none past end); 0 when it does not fit.
int readVarint(const uchar *p, const uchar *end, quint64 *value)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p + i >= end)
            return 0;
        if (i == 8) {
            v = (v << 8) | p[i];
            *value = v;
            return 9;
        }
        v = (v << 7) | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) {
            *value = v;
            return i + 1;
        }
    }
    return 0;
}

// The size of a value of a record by its serial type; -1 for the reserved types.
qint64 serialSize(quint64 type)
{
    static const int fixed[] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, -1, -1};
    if (type < 12)
        return fixed[type];
    return qint64((type - 12) / 2);
}

enum class Shape : char
{
    Null,
    Integer,
    Real,
    Text,
    Blob,
};

Shape shapeOf(quint64 type)
{
    if (type == 0)
        return Shape::Null;
    if (type <= 6 || type == 8 || type == 9)
        return Shape::Integer;
    if (type == 7)
        return Shape::Real;
    return (type % 2) ? Shape::Text : Shape::Blob;
}

// Which picture table rows of this shape belong to, from the canonical column order; empty when
// none does.
QString tableOfShape(const std::vector<Shape> &s)
{
    const auto is = [&s](size_t i, std::initializer_list<Shape> kinds) {
        return std::find(kinds.begin(), kinds.end(), s[i]) != kinds.end();
    };
    const auto textual = [&](size_t i) { return is(i, {Shape::Null, Shape::Text}); };
    const auto number = [&](size_t i) { return is(i, {Shape::Null, Shape::Integer}); };
    // Text columns also take numbers (a number-like text given as a number keeps its type).
    const auto value = [&](size_t i) { return !is(i, {Shape::Blob}); };
    switch (s.size()) {
    case 7:
        if (is(4, {Shape::Null, Shape::Blob}) && value(0) && value(1) && value(2) && value(3) &&
            value(5) && value(6))
            return QStringLiteral("VT_BLOB");
        break;
    case 3:
        if (textual(0) && textual(1) && textual(2))
            return QStringLiteral("VT_ALBUMPICS");
        break;
    case 6: {
        // ALBUMID, ALBUMNAME, ALBUMTYPE, ORDERINDEX, DateCreated, Description against
        // PICID, DATECREATED, NAME, DESCRIPTION, SOURCE, SOURCETYPE.
        const bool album = number(2) && textual(5) && s[2] == Shape::Integer;
        const bool picture = number(5) && textual(2) && s[5] == Shape::Integer;
        if (album && !picture)
            return QStringLiteral("VT_ALBUMS");
        if (picture && !album)
            return QStringLiteral("VT_PICINFO");
        break;
    }
    default:
        break;
    }
    return {};
}

// While a table's definition is read from the list of tables, nothing but the definition runs.
int definitionOnly(void *, int action, const char *, const char *, const char *, const char *)
{
    return action == SQLITE_CREATE_TABLE || action == SQLITE_INSERT || action == SQLITE_UPDATE ||
                   action == SQLITE_READ
               ? SQLITE_OK
               : SQLITE_DENY;
}

struct TableOutcome
{
    QString name;
    bool listed = false;    // reached from the list of tables
    bool unbounded = false; // a lost part whose row numbers cannot be known
    qint64 undecodable = 0;
    qint64 duplicates = 0;
    std::vector<std::pair<qint64, qint64>> lostRanges; // (after, up to and including)
    std::vector<qint64> kept;
};

} // namespace

class PageSalvage::Impl
{
public:
    Impl(int fd, const QString &walPath) : m_fd(fd), m_walPath(walPath) {}

    void run(const Sink &sink, RepairReport &report);

private:
    struct Cell
    {
        qint64 rowId = 0;
        bool ok = false;
        QVariantList values;
        std::vector<Shape> shapes;
    };

    bool readAt(qint64 offset, uchar *into, qint64 size) const
    {
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::pread(m_fd, into + done, size_t(size - done), off_t(offset + done));
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    void readLog();
    bool readHeader();
    int guessPageSize();
    QByteArray page(quint32 number) const;
    // The header of a table page: its kind, cell count and where its cells start; false for a
    // page that is no readable table page.
    bool tablePage(const QByteArray &data, quint32 number, quint8 *kind, int *cells,
                   int *pointers) const;
    bool leafCell(const QByteArray &data, int offset, bool values, Cell *cell) const;
    bool leafEndsAtPageEnd(const QByteArray &data, quint32 number, int usable) const;
    void freeList();
    void linkParents();
    std::vector<QStringList> listedTables(std::vector<std::pair<quint32, QString>> *roots);
    // Walks the tree under `number`, giving each row to `take`; a page that cannot be read is
    // recorded as lost with the row numbers it covered.
    template <class Take>
    void walk(quint32 number, qint64 after, qint64 upTo, int depth, TableOutcome *outcome,
              Take &&take);

    int m_fd;
    QString m_walPath;
    qint64 m_fileSize = 0;
    int m_pageSize = 0;
    int m_usable = 0;
    quint32 m_pageCount = 0;
    bool m_headerValid = false;
    int m_encoding = 1;
    quint32 m_freeTrunk = 0;
    mutable QFile m_wal;
    int m_walPageSize = 0;
    quint32 m_walPages = 0;                          // database size after the last committed frame
    std::unordered_map<quint32, qint64> m_walFrames; // page -> offset of its newest image
    std::unordered_set<quint32> m_free;
    std::unordered_map<quint32, quint32> m_parent;
    std::unordered_set<quint32> m_visited;
};

void PageSalvage::Impl::readLog()
{
    m_wal.setFileName(m_walPath);
    if (!m_wal.open(QIODevice::ReadOnly))
        return;
    const QByteArray header = m_wal.read(32);
    if (header.size() < 32)
        return;
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint32 magic = be32(h);
    if ((magic & 0xfffffffe) != 0x377f0682)
        return;
    const bool bigEndian = magic & 1;
    const auto word = [bigEndian](const uchar *p) {
        return bigEndian
                   ? be32(p)
                   : (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
    };
    quint32 s0 = 0, s1 = 0;
    const auto sum = [&](const uchar *p, qint64 size) {
        for (qint64 i = 0; i + 8 <= size; i += 8) {
            s0 += word(p + i) + s1;
            s1 += word(p + i + 4) + s0;
        }
    };
    sum(h, 24);
    if (s0 != be32(h + 24) || s1 != be32(h + 28))
        return;
    const quint32 pageSize = be32(h + 8);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)))
        return;
    m_walPageSize = int(pageSize);
    const quint32 salt1 = be32(h + 16), salt2 = be32(h + 20);
    std::unordered_map<quint32, qint64> pending;
    QByteArray frame(24 + qsizetype(pageSize), Qt::Uninitialized);
    auto *f = reinterpret_cast<uchar *>(frame.data());
    for (qint64 at = 32;; at += frame.size()) {
        if (!m_wal.seek(at) || m_wal.read(frame.data(), frame.size()) != frame.size())
            break;
        if (be32(f + 8) != salt1 || be32(f + 12) != salt2)
            break;
        sum(f, 8);
        sum(f + 24, pageSize);
        if (s0 != be32(f + 16) || s1 != be32(f + 20))
            break;
        const quint32 number = be32(f);
        if (number == 0)
            break;
        pending[number] = at + 24;
        if (const quint32 size = be32(f + 4)) {
            // A commit: everything up to here is part of the database.
            for (const auto &[n, offset] : pending)
                m_walFrames[n] = offset;
            pending.clear();
            m_walPages = size;
        }
    }
}

bool PageSalvage::Impl::readHeader()
{
    QByteArray first;
    if (m_walPageSize && m_walFrames.count(1)) {
        first.resize(100);
        if (!m_wal.seek(m_walFrames[1]) || m_wal.read(first.data(), 100) != 100)
            first.clear();
    } else if (m_fileSize >= 100) {
        first.resize(100);
        if (!readAt(0, reinterpret_cast<uchar *>(first.data()), 100))
            first.clear();
    }
    if (first.size() < 100 || !first.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return false;
    const auto *h = reinterpret_cast<const uchar *>(first.constData());
    int size = int(be16(h + 16));
    if (size == 1)
        size = 65536;
    if (size < 512 || size > 65536 || (size & (size - 1)))
        return false;
    if (h[21] != 64 || h[22] != 32 || h[23] != 32)
        return false;
    if (m_walPageSize && m_walPageSize != size)
        return false;
    m_pageSize = size;
    m_usable = size - h[20];
    if (m_usable < 480)
        return false;
    m_freeTrunk = be32(h + 32);
    const quint32 encoding = be32(h + 56);
    m_encoding = (encoding >= 1 && encoding <= 3) ? int(encoding) : 1;
    return true;
}

// The page size of a file whose first page is lost: the size at which the most pages are
// table pages whose cells fill them to their end, as the engine packs them.
int PageSalvage::Impl::guessPageSize()
{
    int best = 0;
    int bestCount = 0;
    for (int size = 512; size <= 65536; size *= 2) {
        m_pageSize = size;
        m_usable = size;
        m_pageCount = quint32(std::min<qint64>(m_fileSize / size, 4000));
        int count = 0;
        for (quint32 n = 2; n <= m_pageCount; ++n) {
            if (leafEndsAtPageEnd(page(n), n, size))
                ++count;
        }
        if (count > bestCount) {
            best = size;
            bestCount = count;
        }
    }
    return best;
}

QByteArray PageSalvage::Impl::page(quint32 number) const
{
    if (number == 0 || number > m_pageCount)
        return {};
    QByteArray data(m_pageSize, Qt::Uninitialized);
    const auto frame = m_walFrames.find(number);
    if (frame != m_walFrames.end()) {
        if (m_wal.seek(frame->second) && m_wal.read(data.data(), m_pageSize) == m_pageSize)
            return data;
        return {};
    }
    const qint64 at = qint64(number - 1) * m_pageSize;
    if (at + m_pageSize > m_fileSize)
        return {};
    if (!readAt(at, reinterpret_cast<uchar *>(data.data()), m_pageSize))
        return {};
    return data;
}

bool PageSalvage::Impl::tablePage(const QByteArray &data, quint32 number, quint8 *kind, int *cells,
                                  int *pointers) const
{
    if (data.size() != m_pageSize)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    const int start = number == 1 ? 100 : 0;
    const quint8 type = p[start];
    if (type != kInteriorTable && type != kLeafTable)
        return false;
    const int headerSize = type == kLeafTable ? 8 : 12;
    const int count = int(be16(p + start + 3));
    const int array = start + headerSize;
    if (array + 2 * count > m_usable)
        return false;
    int content = int(be16(p + start + 5));
    if (content == 0)
        content = 65536;
    if (count > 0 && (content < array + 2 * count || content > m_usable))
        return false;
    for (int i = 0; i < count; ++i) {
        const int at = int(be16(p + array + 2 * i));
        if (at < content || at >= m_usable)
            return false;
    }
    if (type == kInteriorTable) {
        const quint32 right = be32(p + start + 8);
        if (right == 0 || right > m_pageCount)
            return false;
    }
    *kind = type;
    *cells = count;
    *pointers = array;
    return true;
}

bool PageSalvage::Impl::leafCell(const QByteArray &data, int offset, bool values, Cell *cell) const
{
    const auto *page = reinterpret_cast<const uchar *>(data.constData());
    const uchar *end = page + m_usable;
    const uchar *p = page + offset;
    quint64 payload = 0, rowId = 0;
    int n = readVarint(p, end, &payload);
    if (!n)
        return false;
    p += n;
    n = readVarint(p, end, &rowId);
    if (!n)
        return false;
    p += n;
    cell->rowId = qint64(rowId);
    if (payload > 1000000000ull)
        return false;
    const qint64 u = m_usable;
    if (qint64(payload) > qint64(m_pageCount) * (u - 4) + u)
        return false; // more than the whole file could hold
    const qint64 most = u - 35;
    qint64 local = qint64(payload);
    if (local > most) {
        const qint64 least = ((u - 12) * 32 / 255) - 23;
        const qint64 k = least + ((qint64(payload) - least) % (u - 4));
        local = k <= most ? k : least;
    }
    const bool overflows = local < qint64(payload);
    if (p + local + (overflows ? 4 : 0) > end)
        return false;

    // The record, with its overflow chain when it has one.
    QByteArray record(qsizetype(payload), Qt::Uninitialized);
    auto *r = reinterpret_cast<uchar *>(record.data());
    std::memcpy(r, p, size_t(local));
    if (overflows) {
        quint32 next = be32(p + local);
        qint64 filled = local;
        quint32 hops = 0;
        while (filled < qint64(payload)) {
            if (next == 0 || next > m_pageCount || m_free.count(next) || ++hops > m_pageCount)
                return false;
            const QByteArray over = this->page(next);
            if (over.size() != m_pageSize)
                return false;
            const auto *o = reinterpret_cast<const uchar *>(over.constData());
            const qint64 take = std::min<qint64>(qint64(payload) - filled, u - 4);
            std::memcpy(r + filled, o + 4, size_t(take));
            filled += take;
            next = be32(o);
        }
        // The chain's last page points nowhere; anything else is a page overwritten since.
        if (next != 0)
            return false;
    }

    const uchar *recordEnd = r + payload;
    quint64 headerSize = 0;
    n = readVarint(r, recordEnd, &headerSize);
    if (!n || headerSize > payload || headerSize < quint64(n))
        return false;
    std::vector<quint64> types;
    for (const uchar *h = r + n; h < r + headerSize;) {
        quint64 type = 0;
        const int m = readVarint(h, r + headerSize, &type);
        if (!m || serialSize(type) < 0)
            return false;
        types.push_back(type);
        h += m;
    }
    qint64 body = 0;
    for (quint64 t : types)
        body += serialSize(t);
    if (body != qint64(payload - headerSize))
        return false;
    cell->shapes.clear();
    for (quint64 t : types)
        cell->shapes.push_back(shapeOf(t));
    if (!values) {
        cell->ok = true;
        return true;
    }
    cell->values.clear();
    const uchar *v = r + headerSize;
    for (quint64 t : types) {
        const qint64 size = serialSize(t);
        if (t == 0) {
            cell->values << QVariant();
        } else if (t == 8 || t == 9) {
            cell->values << QVariant(qlonglong(t - 8));
        } else if (t <= 7) {
            quint64 bits = (v[0] & 0x80) ? ~quint64(0) : 0;
            for (qint64 i = 0; i < size; ++i)
                bits = (bits << 8) | v[i];
            if (t == 7) {
                double d = 0;
                std::memcpy(&d, &bits, sizeof d);
                cell->values << QVariant(d);
            } else {
                cell->values << QVariant(qlonglong(bits));
            }
        } else if (t % 2) {
            const char *text = reinterpret_cast<const char *>(v);
            if (m_encoding == 1) {
                cell->values << QVariant(QString::fromUtf8(text, qsizetype(size)));
            } else {
                std::u16string units;
                for (qint64 i = 0; i + 1 < size; i += 2) {
                    const uchar a = v[i], b = v[i + 1];
                    units.push_back(char16_t(m_encoding == 2 ? (b << 8) | a : (a << 8) | b));
                }
                // An empty text stays a text, not a null.
                cell->values << QVariant(
                    QString::fromUtf16(units.c_str(), qsizetype(units.size())));
            }
        } else {
            cell->values << QVariant(
                QByteArray(reinterpret_cast<const char *>(v), qsizetype(size)));
        }
        v += size;
    }
    cell->ok = true;
    return true;
}

bool PageSalvage::Impl::leafEndsAtPageEnd(const QByteArray &data, quint32 number, int usable) const
{
    quint8 kind = 0;
    int cells = 0, pointers = 0;
    if (!tablePage(data, number, &kind, &cells, &pointers) || kind != kLeafTable || cells == 0)
        return false;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    int furthest = 0;
    for (int i = 0; i < cells; ++i) {
        const int at = int(be16(p + pointers + 2 * i));
        quint64 payload = 0, rowId = 0;
        int n = readVarint(p + at, p + usable, &payload);
        if (!n)
            return false;
        const int m = readVarint(p + at + n, p + usable, &rowId);
        if (!m)
            return false;
        const qint64 most = usable - 35;
        qint64 local = qint64(payload);
        if (local > most) {
            const qint64 least = ((qint64(usable) - 12) * 32 / 255) - 23;
            const qint64 k = least + ((qint64(payload) - least) % (usable - 4));
            local = (k <= most ? k : least) + 4;
        }
        furthest = int(std::max<qint64>(furthest, at + n + m + local));
    }
    return furthest == usable;
}

void PageSalvage::Impl::freeList()
{
    quint32 trunk = m_freeTrunk;
    for (quint32 hops = 0; trunk && trunk <= m_pageCount && hops < m_pageCount; ++hops) {
        if (!m_free.insert(trunk).second)
            break;
        const QByteArray data = page(trunk);
        if (data.size() != m_pageSize)
            break;
        const auto *p = reinterpret_cast<const uchar *>(data.constData());
        const quint32 count = be32(p + 4);
        if (count > quint32(m_usable / 4 - 2))
            break;
        for (quint32 i = 0; i < count; ++i) {
            const quint32 leaf = be32(p + 8 + 4 * i);
            if (leaf && leaf <= m_pageCount)
                m_free.insert(leaf);
        }
        trunk = be32(p);
    }
}

void PageSalvage::Impl::linkParents()
{
    for (quint32 n = 1; n <= m_pageCount; ++n) {
        if (m_free.count(n))
            continue;
        const QByteArray data = page(n);
        quint8 kind = 0;
        int cells = 0, pointers = 0;
        if (!tablePage(data, n, &kind, &cells, &pointers) || kind != kInteriorTable)
            continue;
        const auto *p = reinterpret_cast<const uchar *>(data.constData());
        const auto link = [&](quint32 child) {
            if (child && child <= m_pageCount && child != n)
                m_parent.emplace(child, n);
        };
        for (int i = 0; i < cells; ++i) {
            const int at = int(be16(p + pointers + 2 * i));
            if (at + 4 <= m_usable)
                link(be32(p + at));
        }
        link(be32(p + (n == 1 ? 100 : 0) + 8));
    }
}

template <class Take>
void PageSalvage::Impl::walk(quint32 number, qint64 after, qint64 upTo, int depth,
                             TableOutcome *outcome, Take &&take)
{
    const auto lost = [&] {
        if (upTo == kNoBound)
            outcome->unbounded = true;
        outcome->lostRanges.emplace_back(after, upTo);
    };
    if (depth > kMaxDepth || m_free.count(number) || !m_visited.insert(number).second) {
        lost();
        return;
    }
    const QByteArray data = page(number);
    quint8 kind = 0;
    int cells = 0, pointers = 0;
    if (!tablePage(data, number, &kind, &cells, &pointers)) {
        lost();
        return;
    }
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    if (kind == kLeafTable) {
        Cell cell;
        for (int i = 0; i < cells; ++i) {
            if (leafCell(data, int(be16(p + pointers + 2 * i)), true, &cell))
                take(cell);
            else
                ++outcome->undecodable;
        }
        return;
    }
    qint64 previous = after;
    for (int i = 0; i < cells; ++i) {
        const int at = int(be16(p + pointers + 2 * i));
        quint64 key = 0;
        if (at + 4 >= m_usable || !readVarint(p + at + 4, p + m_usable, &key)) {
            // Without its key the child's range is unknown; the next child bounds it.
            continue;
        }
        walk(be32(p + at), previous, qint64(key), depth + 1, outcome, take);
        previous = qint64(key);
    }
    walk(be32(p + (number == 1 ? 100 : 0) + 8), previous, upTo, depth + 1, outcome, take);
}

std::vector<QStringList>
PageSalvage::Impl::listedTables(std::vector<std::pair<quint32, QString>> *roots)
{
    // sqlite_schema: type, name, tbl_name, rootpage, sql.
    std::vector<QStringList> columns;
    TableOutcome schema;
    std::vector<QVariantList> rows;
    walk(1, 0, kNoBound, 0, &schema, [&](const Cell &cell) { rows.push_back(cell.values); });
    sqlite3 *scratch = nullptr;
    if (sqlite3_open_v2(":memory:", &scratch, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(scratch);
        return columns;
    }
    for (const QVariantList &row : rows) {
        if (row.size() < 5 || row[0].toString() != QLatin1String("table"))
            continue;
        const QString name = row[1].toString();
        const QString sql = row[4].toString().trimmed();
        const qlonglong root = row[3].toLongLong();
        if (root <= 0 || root > m_pageCount)
            continue;
        QStringList names;
        if (!name.startsWith(QLatin1String("sqlite_")) &&
            sql.startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive)) {
            sqlite3_set_authorizer(scratch, definitionOnly, nullptr);
            const int rc =
                sqlite3_exec(scratch, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
            sqlite3_set_authorizer(scratch, nullptr, nullptr);
            sqlite3_stmt *s = nullptr;
            if (rc == SQLITE_OK &&
                sqlite3_prepare_v2(scratch, "SELECT name FROM pragma_table_info(?)", -1, &s,
                                   nullptr) == SQLITE_OK) {
                const QByteArray utf8 = name.toUtf8();
                sqlite3_bind_text(s, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
                while (sqlite3_step(s) == SQLITE_ROW)
                    names << QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
            }
            sqlite3_finalize(s);
            if (rc == SQLITE_OK) {
                const QByteArray drop = "DROP TABLE [" + name.toUtf8().replace("]", "]]") + "]";
                sqlite3_exec(scratch, drop.constData(), nullptr, nullptr, nullptr);
            }
        }
        roots->emplace_back(quint32(root), name);
        columns.push_back(names);
    }
    sqlite3_close(scratch);
    return columns;
}

void PageSalvage::Impl::run(const Sink &sink, RepairReport &report)
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        throw DbException(QStringLiteral("the file cannot be read"));
    m_fileSize = st.st_size;
    readLog();
    m_headerValid = readHeader();
    if (!m_headerValid) {
        m_pageSize = m_walPageSize ? m_walPageSize : guessPageSize();
        m_usable = m_pageSize;
        if (!m_pageSize) {
            throw DbException(QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)), SQLITE_NOTADB);
        }
    }
    m_pageCount = m_walPages ? m_walPages : quint32(m_fileSize / m_pageSize);
    if (m_headerValid)
        freeList();
    linkParents();

    std::map<QString, TableOutcome> outcomes;
    for (const TableSpec &layout : pictureTables()) {
        TableOutcome &o = outcomes[QString::fromLatin1(layout.name)];
        o.name = QString::fromLatin1(layout.name);
    }
    const auto give = [&](TableOutcome &o, const QVariantList &values, qint64 rowId) {
        if (sink(o.name, rowId, values))
            o.kept.push_back(rowId);
        else
            ++o.duplicates;
    };

    // The tables the list names, each from its top page down.
    std::vector<std::pair<quint32, QString>> roots;
    std::vector<QStringList> columns;
    if (m_headerValid)
        columns = listedTables(&roots);
    const bool listRead = m_headerValid && !roots.empty();
    if (!listRead) {
        report.problems << QStringLiteral(
            "the list of tables could not be read; rows were told apart by their shape");
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        const TableSpec *layout = findTableSpec(roots[i].second);
        if (!layout) {
            // Its pages are walked all the same, so that none of its rows passes for a picture
            // table's.
            TableOutcome other;
            walk(roots[i].first, 0, kNoBound, 0, &other, [](const Cell &) {});
            if (!roots[i].second.startsWith(QLatin1String("sqlite_"))) {
                report.problems << QStringLiteral(
                                       "%1: not a table of the picture database; left out")
                                       .arg(roots[i].second);
            }
            continue;
        }
        TableOutcome &o = outcomes[QString::fromLatin1(layout->name)];
        if (o.listed)
            continue;
        o.listed = true;
        // Where each of the table's columns is in its rows.
        std::vector<int> from;
        bool missing = false;
        for (const ColumnSpec &c : layout->columns) {
            int at = -1;
            for (int k = 0; k < columns[i].size(); ++k) {
                if (columns[i][k].compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                    at = k;
            }
            if (columns[i].isEmpty())
                at = int(from.size());
            missing = missing || at < 0;
            from.push_back(at);
        }
        if (missing) {
            report.problems
                << QStringLiteral("%1: some columns were missing; they are empty now").arg(o.name);
        }
        walk(roots[i].first, 0, kNoBound, 0, &o, [&](const Cell &cell) {
            QVariantList values;
            for (int at : from)
                values << (at >= 0 && at < cell.values.size() ? cell.values[at] : QVariant());
            give(o, values, cell.rowId);
        });
    }
    if (listRead) {
        for (auto &[name, o] : outcomes) {
            if (!o.listed) {
                report.problems
                    << QStringLiteral("%1: the table was missing; it is empty now").arg(name);
            }
        }
    }

    // Pages no listed table reaches, grouped under the top page that still leads to them.
    std::map<quint32, std::vector<quint32>> groups;
    for (quint32 n = 1; n <= m_pageCount; ++n) {
        if (m_visited.count(n) || m_free.count(n))
            continue;
        quint8 kind = 0;
        int cells = 0, pointers = 0;
        if (!tablePage(page(n), n, &kind, &cells, &pointers) || kind != kLeafTable)
            continue;
        quint32 top = n;
        for (int depth = 0; depth < kMaxDepth; ++depth) {
            const auto up = m_parent.find(top);
            if (up == m_parent.end() || m_visited.count(up->second))
                break;
            top = up->second;
        }
        groups[top].push_back(n);
    }
    qint64 unplaced = 0;
    for (const auto &[top, leaves] : groups) {
        if (m_visited.count(top))
            continue;
        // The table whose rows these look like, by the most of them.
        QHash<QString, qint64> votes;
        qint64 rows = 0;
        for (quint32 leaf : leaves) {
            const QByteArray data = page(leaf);
            quint8 kind = 0;
            int cells = 0, pointers = 0;
            if (!tablePage(data, leaf, &kind, &cells, &pointers))
                continue;
            const auto *p = reinterpret_cast<const uchar *>(data.constData());
            Cell cell;
            for (int i = 0; i < cells; ++i) {
                ++rows;
                if (leafCell(data, int(be16(p + pointers + 2 * i)), false, &cell))
                    ++votes[tableOfShape(cell.shapes)];
            }
        }
        QString table;
        qint64 most = 0;
        for (auto v = votes.cbegin(); v != votes.cend(); ++v) {
            if (!v.key().isEmpty() && v.value() > most) {
                most = v.value();
                table = v.key();
            }
        }
        if (table.isEmpty()) {
            unplaced += rows;
            continue;
        }
        TableOutcome &o = outcomes[table];
        const size_t width = findTableSpec(table)->columns.size();
        walk(top, 0, kNoBound, 0, &o, [&](const Cell &cell) {
            const QString shape = tableOfShape(cell.shapes);
            if (shape != table && !(shape.isEmpty() && cell.values.size() == qsizetype(width))) {
                ++unplaced;
                return;
            }
            QVariantList values = cell.values;
            while (size_t(values.size()) < width)
                values << QVariant();
            give(o, values, cell.rowId);
        });
    }
    if (unplaced) {
        report.problems << QStringLiteral(
                               "%1 rows on pages whose table could not be told were left out")
                               .arg(unplaced);
    }

    bool anything = listRead;
    for (auto &[name, o] : outcomes) {
        std::sort(o.kept.begin(), o.kept.end());
        RepairReport::Table t;
        t.name = name;
        t.rowsCopied = qint64(o.kept.size());
        t.rowsLost = o.undecodable;
        t.lossKnown = listRead && o.listed;
        anything = anything || !o.kept.empty();
        for (const auto &[after, upTo] : o.lostRanges) {
            if (upTo == kNoBound) {
                t.lossKnown = false;
                report.problems
                    << (after == 0 ? QStringLiteral("%1: the table's top page could not be read; "
                                                    "how many rows were lost is not known")
                                         .arg(name)
                                   : QStringLiteral("%1: the rows after row %2 were on a page that "
                                                    "could not be read; how many is not known")
                                         .arg(name)
                                         .arg(after));
                continue;
            }
            const auto lo = std::upper_bound(o.kept.begin(), o.kept.end(), after);
            const auto hi = std::upper_bound(o.kept.begin(), o.kept.end(), upTo);
            const qint64 missingRows = std::max<qint64>(0, upTo - after - qint64(hi - lo));
            t.rowsLost += missingRows;
            if (missingRows) {
                report.problems << QStringLiteral("%1: rows %2 to %3 were on a page that could not "
                                                  "be read; %4 of them are lost")
                                       .arg(name)
                                       .arg(after + 1)
                                       .arg(upTo)
                                       .arg(missingRows);
            }
        }
        if (o.undecodable) {
            report.problems << QStringLiteral("%1: %2 rows on readable pages could not be read")
                                   .arg(name)
                                   .arg(o.undecodable);
        }
        if (o.duplicates) {
            report.problems << QStringLiteral("%1: %2 rows repeat row numbers already kept; "
                                              "left out")
                                   .arg(name)
                                   .arg(o.duplicates);
        }
        t.complete = t.lossKnown && t.rowsLost == 0 && !o.unbounded;
        report.tables.push_back(t);
    }
    if (!anything)
        throw DbException(QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)), SQLITE_NOTADB);
    // Keep the tables in their usual order.
    std::vector<RepairReport::Table> ordered;
    for (const TableSpec &layout : pictureTables()) {
        for (const RepairReport::Table &t : report.tables) {
            if (t.name == QLatin1String(layout.name))
                ordered.push_back(t);
        }
    }
    report.tables = ordered;
}

PageSalvage::PageSalvage(int fd, const QString &walPath) : m_impl(new Impl(fd, walPath)) {}

PageSalvage::~PageSalvage()
{
    delete m_impl;
}

void PageSalvage::run(const Sink &sink, RepairReport &report)
{
    m_impl->run(sink, report);
}

} // namespace lumora
