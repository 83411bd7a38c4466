#include "database/recordset.h"

#include "database/orderkey.h"

#include <sqlite3.h>

#include <time.h>

namespace lumora {

namespace {

constexpr size_t kRefreshBatch = 64;

// A clock good to a few milliseconds that costs almost nothing to read on every move.
qint64 coarseMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

QString cutText(const QString &value, int maxLength)
{
    if (maxLength <= 0 || value.size() <= maxLength)
        return value;
    qsizetype n = maxLength;
    if (value[n - 1].isHighSurrogate())
        --n; // never split a character in two
    return value.left(n);
}

bool isIntegerType(FieldType t)
{
    return t == FieldType::Int16 || t == FieldType::Int32;
}

} // namespace

RecordSet::RecordSet(Database *db, QString table, std::vector<CColumn> columns)
    : m_db(db), m_table(std::move(table)), m_columns(std::move(columns))
{
    Q_ASSERT(m_columns.size() <= 64);
    m_fields.resize(m_columns.size());
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (m_columns[size_t(i)].type == FieldType::Blob)
            m_uncached.push_back(i);
        else
            m_cached.push_back(i);
    }
    if (m_db)
        m_db->attach(this);
}

RecordSet::~RecordSet()
{
    releaseStatements();
    if (m_db)
        m_db->detach(this);
}

Database &RecordSet::db() const
{
    if (!m_db || !m_db->isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    return *m_db;
}

void RecordSet::requireOpen() const
{
    db();
    if (!m_open)
        throw DbException(QStringLiteral("The record set is not open."));
}

void RecordSet::requireCurrent() const
{
    requireOpen();
    if (m_pos < 0 || m_pos >= qint64(m_rowIds.size()) || m_currentDeleted || m_gone[size_t(m_pos)])
        throw DbException(QStringLiteral("There is no current row."));
}

QString RecordSet::cut(int column, const QString &value) const
{
    const CColumn &c = m_columns[size_t(column)];
    return c.type == FieldType::Text ? cutText(value, c.maxLength) : value;
}

QString RecordSet::querySql() const
{
    QString sql = QStringLiteral("SELECT rowid");
    for (int c : m_cached)
        sql += QStringLiteral(", [%1]").arg(m_columns[size_t(c)].name);
    sql += QStringLiteral(" FROM [%1]").arg(m_table);
    if (!m_filter.isEmpty())
        sql += QStringLiteral(" WHERE ") + m_filter;
    if (!m_sort.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + m_sort;
    return sql;
}

void RecordSet::readCells(Statement &s, int firstColumn, Cell *cells)
{
    sqlite3_stmt *h = s.handle();
    for (size_t j = 0; j < m_cached.size(); ++j) {
        const int col = firstColumn + int(j);
        Cell &cell = cells[j];
        if (isIntegerType(m_columns[size_t(m_cached[j])].type)) {
            if (sqlite3_column_type(h, col) == SQLITE_NULL) {
                cell = Cell{};
                continue;
            }
            cell.kind = 1;
            cell.integer = sqlite3_column_int64(h, col);
            cell.offset = cell.length = 0;
        } else {
            // Text comes back as a null pointer exactly for a null value.
            const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(h, col));
            if (!p) {
                cell = Cell{};
                continue;
            }
            const int n = sqlite3_column_bytes(h, col);
            cell.kind = 2;
            cell.integer = 0;
            cell.offset = quint32(m_arena.size());
            cell.length = quint32(n);
            m_arena.append(p, size_t(n));
        }
    }
}

void RecordSet::runQuery()
{
    Database &d = db();
    m_mode = EditMode::None;
    const QString sql = querySql();
    if (!m_query.isValid() || m_query.sql() != sql)
        m_query.prepare(d, sql);

    m_open = false;
    m_rowIds.clear();
    m_cells.clear();
    m_rowVersion.clear();
    m_gone.clear();
    m_goneCount = 0;
    m_arena.clear();
    m_currentDeleted = false;

    // The rows and the file's version are read in one transaction, so a change committed by
    // another program in between is not missed.
    const bool own = d.beginRead();
    try {
        m_query.bindAll(m_parameters);
        const size_t width = m_cached.size();
        while (m_query.step()) {
            m_rowIds.push_back(sqlite3_column_int64(m_query.handle(), 0));
            m_cells.resize(m_cells.size() + width);
            readCells(m_query, 1, m_cells.data() + m_cells.size() - width);
        }
        m_query.reset();
        m_seenDataVersion = d.dataVersion();
        d.endRead(own, true);
    } catch (...) {
        m_query.reset();
        d.endRead(own, false);
        m_rowIds.clear();
        m_cells.clear();
        m_arena.clear();
        clearFields();
        m_pos = -1;
        throw;
    }
    m_seenChanges = d.totalChanges();
    m_lastCheckMs = coarseMilliseconds();
    ++m_version;
    m_rowVersion.assign(m_rowIds.size(), m_version);
    m_gone.assign(m_rowIds.size(), 0);
    ++m_queryRuns;
    m_open = true;
    m_pos = -1;
    moveFirst();
}

void RecordSet::open()
{
    runQuery();
}

void RecordSet::requery()
{
    runQuery();
}

void RecordSet::openOrRequery()
{
    runQuery();
}

void RecordSet::close()
{
    m_open = false;
    m_mode = EditMode::None;
    m_rowIds.clear();
    m_cells.clear();
    m_rowVersion.clear();
    m_gone.clear();
    m_goneCount = 0;
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_pos = -1;
    m_currentDeleted = false;
    clearFields();
}

void RecordSet::releaseStatements()
{
    close();
    m_query.finalize();
    m_fetchRow.finalize();
    m_fetchUncached.finalize();
    m_delete.finalize();
    m_inserts.clear();
    m_updates.clear();
    m_own.clear();
}

Statement &RecordSet::statement(int slot, const QString &sql)
{
    Statement &s = m_own[slot];
    if (!s.isValid() || s.sql() != sql)
        s.prepare(db(), sql);
    return s;
}

QString RecordSet::queryText(int slot, const QString &sql, const QVariantList &parameters)
{
    Statement &s = statement(slot, sql);
    s.bindAll(parameters);
    QString v;
    if (s.step())
        v = s.text(0);
    s.reset();
    return v;
}

bool RecordSet::isBOF() const
{
    return !m_open || m_pos < 0 || recordCount() == 0;
}

bool RecordSet::isEOF() const
{
    return !m_open || m_pos >= qint64(m_rowIds.size()) || recordCount() == 0;
}

qint64 RecordSet::rowId() const
{
    if (!m_open || m_pos < 0 || m_pos >= qint64(m_rowIds.size()))
        return 0;
    return m_rowIds[size_t(m_pos)];
}

quint64 RecordSet::currentVersion()
{
    Database &d = db();
    const qint64 changes = d.totalChanges();
    if (changes != m_seenChanges) {
        m_seenChanges = changes;
        ++m_version;
    }
    if (m_refreshIntervalMs >= 0) {
        const qint64 now = coarseMilliseconds();
        if (now - m_lastCheckMs >= m_refreshIntervalMs) {
            m_lastCheckMs = now;
            const qint64 dv = d.dataVersion();
            if (dv != m_seenDataVersion) {
                m_seenDataVersion = dv;
                ++m_version;
            }
        }
    }
    return m_version;
}

void RecordSet::refreshRows(size_t row, int direction)
{
    Database &d = db();
    if (!m_fetchRow.isValid()) {
        QString sql = QStringLiteral("SELECT rowid");
        for (int c : m_cached)
            sql += QStringLiteral(", [%1]").arg(m_columns[size_t(c)].name);
        sql += QStringLiteral(" FROM [%1] WHERE rowid = ?").arg(m_table);
        m_fetchRow.prepare(d, sql);
    }
    const quint64 version = m_version;
    const bool own = d.beginRead();
    try {
        const size_t width = m_cached.size();
        size_t done = 0;
        for (qint64 i = qint64(row); i >= 0 && i < qint64(m_rowIds.size()) && done < kRefreshBatch;
             i += direction) {
            const size_t r = size_t(i);
            if (m_gone[r] || m_rowVersion[r] == version)
                continue;
            ++done;
            m_fetchRow.bindInt(1, m_rowIds[r]);
            if (m_fetchRow.step()) {
                readCells(m_fetchRow, 1, m_cells.data() + r * width);
                m_rowVersion[r] = version;
            } else {
                m_gone[r] = 1;
                ++m_goneCount;
            }
            m_fetchRow.reset();
        }
        d.endRead(own, true);
    } catch (...) {
        m_fetchRow.reset();
        d.endRead(own, false);
        throw;
    }
}

bool RecordSet::ensureFresh(size_t row, int direction)
{
    if (m_rowVersion[row] != currentVersion())
        refreshRows(row, direction);
    return !m_gone[row];
}

void RecordSet::loadUncached(size_t row)
{
    if (m_uncached.empty())
        return;
    Database &d = db();
    if (!m_fetchUncached.isValid()) {
        QString sql = QStringLiteral("SELECT ");
        for (size_t j = 0; j < m_uncached.size(); ++j) {
            if (j)
                sql += QStringLiteral(", ");
            sql += QStringLiteral("[%1]").arg(m_columns[size_t(m_uncached[j])].name);
        }
        sql += QStringLiteral(" FROM [%1] WHERE rowid = ?").arg(m_table);
        m_fetchUncached.prepare(d, sql);
    }
    m_fetchUncached.bindInt(1, m_rowIds[row]);
    const bool found = m_fetchUncached.step();
    for (size_t j = 0; j < m_uncached.size(); ++j) {
        Field &f = m_fields[size_t(m_uncached[j])];
        f.changed = false;
        if (!found || m_fetchUncached.isNull(int(j))) {
            f.null = true;
            f.bytes.clear();
        } else {
            f.null = false;
            f.bytes = m_fetchUncached.blob(int(j));
        }
    }
    m_fetchUncached.reset();
}

void RecordSet::loadRow(size_t row)
{
    const size_t width = m_cached.size();
    const Cell *cells = m_cells.data() + row * width;
    for (size_t j = 0; j < width; ++j) {
        const int c = m_cached[j];
        const CColumn &col = m_columns[size_t(c)];
        Field &f = m_fields[size_t(c)];
        const Cell &cell = cells[j];
        f.changed = false;
        f.null = cell.kind == 0;
        switch (col.type) {
        case FieldType::Text:
            if (f.null) {
                f.text.clear();
            } else {
                f.text = QString::fromUtf8(m_arena.data() + cell.offset, cell.length);
                // UTF-8 never has fewer bytes than UTF-16 has units, so short texts need no cut.
                if (cell.length > quint32(col.maxLength))
                    f.text = cutText(f.text, col.maxLength);
            }
            break;
        case FieldType::Int16:
            f.integer = f.null ? 0 : qint16(cell.integer);
            break;
        case FieldType::Int32:
            f.integer = f.null ? 0 : qint32(cell.integer);
            break;
        case FieldType::DateTime:
            f.dateTime = f.null ? QDateTime()
                                : dateTimeFromText(m_arena.data() + cell.offset, int(cell.length));
            f.null = !f.dateTime.isValid();
            break;
        case FieldType::Blob:
            break;
        }
    }
    loadUncached(row);
    m_currentDeleted = false;
}

void RecordSet::storeCells(size_t row)
{
    const size_t width = m_cached.size();
    Cell *cells = m_cells.data() + row * width;
    for (size_t j = 0; j < width; ++j) {
        const int c = m_cached[j];
        const Field &f = m_fields[size_t(c)];
        Cell &cell = cells[j];
        if (f.null) {
            cell = Cell{};
            continue;
        }
        const FieldType type = m_columns[size_t(c)].type;
        if (isIntegerType(type)) {
            cell.kind = 1;
            cell.integer = f.integer;
            continue;
        }
        const QByteArray utf8 =
            type == FieldType::DateTime ? dateTimeToText(f.dateTime).toUtf8() : f.text.toUtf8();
        cell.kind = 2;
        cell.offset = quint32(m_arena.size());
        cell.length = quint32(utf8.size());
        m_arena.append(utf8.constData(), size_t(utf8.size()));
    }
}

void RecordSet::clearFields()
{
    for (Field &f : m_fields) {
        f.null = true;
        f.changed = false;
        f.text.clear();
        f.integer = 0;
        f.dateTime = QDateTime();
        f.bytes.clear();
    }
}

void RecordSet::moveTo(qint64 start, int direction)
{
    requireOpen();
    m_mode = EditMode::None;
    m_currentDeleted = false;
    const qint64 n = qint64(m_rowIds.size());
    for (qint64 i = start; i >= 0 && i < n; i += direction) {
        if (m_gone[size_t(i)])
            continue;
        if (!ensureFresh(size_t(i), direction))
            continue; // deleted by another program meanwhile
        m_pos = i;
        loadRow(size_t(i));
        return;
    }
    clearFields();
    m_pos = direction > 0 ? n : -1;
}

void RecordSet::moveFirst()
{
    moveTo(0, 1);
}

void RecordSet::moveNext()
{
    requireOpen();
    if (m_pos >= qint64(m_rowIds.size()))
        return; // already after the last row
    moveTo(m_pos + 1, 1);
}

void RecordSet::movePrev()
{
    requireOpen();
    if (m_pos < 0)
        return; // already before the first row
    moveTo(m_pos - 1, -1);
}

void RecordSet::moveLast()
{
    moveTo(qint64(m_rowIds.size()) - 1, -1);
}

void RecordSet::addNew()
{
    db();
    m_mode = EditMode::Add;
    clearFields();
}

void RecordSet::edit()
{
    requireCurrent();
    // Edit starts from the row as it is in the file now, not as the query once read it.
    const size_t row = size_t(m_pos);
    m_rowVersion[row] = 0;
    refreshRows(row, 1);
    if (m_gone[row]) {
        m_currentDeleted = true;
        throw DbException(QStringLiteral("The row has been deleted."));
    }
    loadRow(row);
    m_mode = EditMode::Edit;
}

Statement &RecordSet::cachedStatement(std::map<quint64, Statement> &cache, quint64 key,
                                      const QString &sql)
{
    auto it = cache.find(key);
    if (it == cache.end()) {
        Statement s(db(), sql);
        it = cache.emplace(key, std::move(s)).first;
    }
    return it->second;
}

void RecordSet::update()
{
    if (m_mode == EditMode::None)
        throw DbException(QStringLiteral("No row is being added or edited."));
    Database &d = db();
    quint64 mask = 0;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].changed)
            mask |= quint64(1) << i;
    }
    const bool ownChangesOnly = d.totalChanges() == m_seenChanges;
    const auto bindField = [this](Statement &s, int index, int column) {
        const Field &f = m_fields[size_t(column)];
        if (f.null) {
            s.bindNull(index);
            return;
        }
        switch (m_columns[size_t(column)].type) {
        case FieldType::Text:
            s.bindText(index, f.text);
            break;
        case FieldType::Int16:
        case FieldType::Int32:
            s.bindInt(index, f.integer);
            break;
        case FieldType::DateTime:
            s.bindText(index, dateTimeToText(f.dateTime));
            break;
        case FieldType::Blob:
            s.bindBlob(index, f.bytes);
            break;
        }
    };

    if (m_mode == EditMode::Add) {
        QString names, marks;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (!(mask & (quint64(1) << i)))
                continue;
            if (!names.isEmpty()) {
                names += QStringLiteral(", ");
                marks += QStringLiteral(", ");
            }
            names += QStringLiteral("[%1]").arg(m_columns[i].name);
            marks += QLatin1Char('?');
        }
        const QString sql =
            mask ? QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)").arg(m_table, names, marks)
                 : QStringLiteral("INSERT INTO [%1] DEFAULT VALUES").arg(m_table);
        Statement &s = cachedStatement(m_inserts, mask, sql);
        int index = 1;
        for (size_t i = 0; i < m_fields.size(); ++i) {
            if (mask & (quint64(1) << i))
                bindField(s, index++, int(i));
        }
        s.run();
        m_lastModified = d.lastInsertRowId();
        if (m_open) {
            const size_t oldSize = m_rowIds.size();
            m_rowIds.push_back(m_lastModified);
            m_cells.resize(m_cells.size() + m_cached.size());
            m_rowVersion.push_back(m_version);
            m_gone.push_back(0);
            storeCells(oldSize);
            if (m_pos >= qint64(oldSize))
                m_pos = qint64(m_rowIds.size()); // still after the last row
        }
    } else {
        const size_t row = size_t(m_pos);
        if (mask) {
            QString sets;
            for (size_t i = 0; i < m_fields.size(); ++i) {
                if (!(mask & (quint64(1) << i)))
                    continue;
                if (!sets.isEmpty())
                    sets += QStringLiteral(", ");
                sets += QStringLiteral("[%1] = ?").arg(m_columns[i].name);
            }
            Statement &s = cachedStatement(
                m_updates, mask,
                QStringLiteral("UPDATE [%1] SET %2 WHERE rowid = ?").arg(m_table, sets));
            int index = 1;
            for (size_t i = 0; i < m_fields.size(); ++i) {
                if (mask & (quint64(1) << i))
                    bindField(s, index++, int(i));
            }
            s.bindInt(index, m_rowIds[row]);
            s.run();
            if (d.changes() == 0) {
                m_gone[row] = 1;
                ++m_goneCount;
                m_currentDeleted = true;
                m_mode = EditMode::None;
                throw DbException(QStringLiteral("The row has been deleted."));
            }
            storeCells(row);
            m_rowVersion[row] = m_version;
        }
        m_lastModified = m_rowIds[row];
    }
    // What this set wrote is already in its own copy of the rows.
    if (ownChangesOnly)
        m_seenChanges = d.totalChanges();
    const EditMode was = m_mode;
    m_mode = EditMode::None;
    for (Field &f : m_fields)
        f.changed = false;
    if (was == EditMode::Add) {
        if (m_open && m_pos >= 0 && m_pos < qint64(m_rowIds.size()) && !m_gone[size_t(m_pos)])
            loadRow(size_t(m_pos));
        else
            clearFields();
    }
}

void RecordSet::cancelUpdate()
{
    if (m_mode == EditMode::None)
        throw DbException(QStringLiteral("No row is being added or edited."));
    m_mode = EditMode::None;
    if (m_open && m_pos >= 0 && m_pos < qint64(m_rowIds.size()) && !m_gone[size_t(m_pos)])
        loadRow(size_t(m_pos));
    else
        clearFields();
}

void RecordSet::deleteRow()
{
    requireCurrent();
    Database &d = db();
    m_mode = EditMode::None;
    if (!m_delete.isValid())
        m_delete.prepare(d, QStringLiteral("DELETE FROM [%1] WHERE rowid = ?").arg(m_table));
    const bool ownChangesOnly = d.totalChanges() == m_seenChanges;
    const size_t row = size_t(m_pos);
    m_delete.bindInt(1, m_rowIds[row]);
    m_delete.run();
    const bool deleted = d.changes() > 0;
    if (ownChangesOnly)
        m_seenChanges = d.totalChanges();
    m_gone[row] = 1;
    ++m_goneCount;
    m_currentDeleted = true;
    if (!deleted)
        throw DbException(QStringLiteral("The row has been deleted."));
}

int RecordSet::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

void RecordSet::setFieldNull(int column, bool null)
{
    Field &f = m_fields[size_t(column)];
    if (null) {
        if (!f.null)
            f.changed = true;
        f.null = true;
        f.text.clear();
        f.integer = 0;
        f.dateTime = QDateTime();
        f.bytes.clear();
    } else if (f.null) {
        f.null = false;
        f.changed = true;
    }
}

void RecordSet::setFieldChanged(int column, bool changed)
{
    m_fields[size_t(column)].changed = changed;
}

QDateTime RecordSet::dateTime(int column) const
{
    const Field &f = m_fields[size_t(column)];
    return f.null ? QDateTime() : f.dateTime;
}

QVariant RecordSet::value(int column) const
{
    const Field &f = m_fields[size_t(column)];
    if (f.null)
        return QVariant();
    switch (m_columns[size_t(column)].type) {
    case FieldType::Text:
        return f.text;
    case FieldType::Int16:
    case FieldType::Int32:
        return f.integer;
    case FieldType::DateTime:
        return f.dateTime;
    case FieldType::Blob:
        return f.bytes;
    }
    return QVariant();
}

void RecordSet::setText(int column, const QString &value)
{
    Field &f = m_fields[size_t(column)];
    const QString v = cut(column, value);
    if (f.null || f.text != v) {
        f.text = v;
        f.null = false;
        f.changed = true;
    }
}

void RecordSet::setInteger(int column, qint32 value)
{
    Field &f = m_fields[size_t(column)];
    if (m_columns[size_t(column)].type == FieldType::Int16)
        value = qint16(value);
    if (f.null || f.integer != value) {
        f.integer = value;
        f.null = false;
        f.changed = true;
    }
}

void RecordSet::setDateTime(int column, const QDateTime &value)
{
    if (!value.isValid()) {
        setFieldNull(column, true);
        return;
    }
    // Kept to the second, as the file keeps it.
    const QDateTime local = value.toLocalTime();
    const QTime t = local.time();
    const QDateTime v(local.date(), QTime(t.hour(), t.minute(), t.second()));
    Field &f = m_fields[size_t(column)];
    if (f.null || f.dateTime != v) {
        f.dateTime = v;
        f.null = false;
        f.changed = true;
    }
}

void RecordSet::setBlob(int column, const QByteArray &value)
{
    // Long binaries are not compared: setting one always writes it.
    Field &f = m_fields[size_t(column)];
    f.bytes = value;
    f.null = false;
    f.changed = true;
}

// ---------------------------------------------------------------------------------------------
// Snapshot

void Snapshot::open(const QString &sql, const QVariantList &parameters)
{
    close();
    if (!m_db || !m_db->isOpen())
        throw DbException(QStringLiteral("The database is not open."));
    Statement s(*m_db, sql);
    s.bindAll(parameters);
    m_fieldCount = s.columnCount();
    while (s.step()) {
        QVariantList row;
        row.reserve(m_fieldCount);
        for (int i = 0; i < m_fieldCount; ++i)
            row << s.value(i);
        m_rows.push_back(std::move(row));
    }
    s.reset();
    m_open = true;
    m_pos = m_rows.empty() ? -1 : 0;
}

void Snapshot::close()
{
    m_open = false;
    m_rows.clear();
    m_fieldCount = 0;
    m_pos = -1;
}

QVariant Snapshot::field(int index) const
{
    if (m_pos < 0 || m_pos >= qint64(m_rows.size()) || index < 0 || index >= m_fieldCount)
        throw DbException(QStringLiteral("There is no current row."));
    return m_rows[size_t(m_pos)][index];
}

void Snapshot::moveFirst()
{
    m_pos = m_rows.empty() ? -1 : 0;
}

void Snapshot::moveNext()
{
    if (m_pos < qint64(m_rows.size()))
        ++m_pos;
}

void Snapshot::movePrev()
{
    if (m_pos >= 0)
        --m_pos;
}

void Snapshot::moveLast()
{
    m_pos = qint64(m_rows.size()) - 1;
}

void RecordSet::respaceOrderKeys(int keyColumn)
{
    qint64 keyed = 0;
    for (moveFirst(); !isEOF(); moveNext()) {
        if (!text(keyColumn).isEmpty())
            ++keyed;
    }
    const QStringList keys = spreadOrderKeys(int(recordCount()));
    qint64 nextKeyed = 0, nextUnkeyed = keyed;
    for (moveFirst(); !isEOF(); moveNext()) {
        const qint64 slot = text(keyColumn).isEmpty() ? nextUnkeyed++ : nextKeyed++;
        edit();
        setText(keyColumn, keys[slot]);
        update();
    }
}

} // namespace lumora
