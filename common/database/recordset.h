#pragma once

#include "database/database.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <map>
#include <string>
#include <vector>

namespace lumora {

enum class FieldType
{
    Text,  // cut to the column's maximum length, both ways
    Int16, // a short: values are kept as C keeps a short
    Int32,
    DateTime, // local time text; an invalid date-time is null
    Blob,     // long binary: read when the set moves to the row, never kept for other rows
};

struct CColumn
{
    QString name; // as in the table, without brackets
    FieldType type = FieldType::Text;
    int maxLength = 255; // text only
};

// A dynaset over one table: the rows that match the filter, in the sort order, kept by row
// number. Opening runs the query once; the set then moves over its rows. Each row's values are
// taken from what the query read as long as the file has not changed since, and read again by
// row number otherwise, so a move shows the current values of the row moved to. Rows added by
// others appear when the query is run again; rows deleted by others are passed over.
//
// Values go through the field buffer: moves load it, addNew() clears it, edit() reloads it from
// the file, update() writes the fields that were changed. Every failure raises DbException.
class RecordSet
{
public:
    enum class EditMode
    {
        None,
        Add,
        Edit,
    };

    RecordSet(Database *db, QString table, std::vector<CColumn> columns);
    virtual ~RecordSet();
    RecordSet(const RecordSet &) = delete;
    RecordSet &operator=(const RecordSet &) = delete;

    Database *database() const { return m_db; }
    const QString &table() const { return m_table; }
    const std::vector<CColumn> &columns() const { return m_columns; }

    // SQL after WHERE with "?" placeholders; empty for all rows.
    void setFilter(const QString &filter) { m_filter = filter; }
    const QString &filter() const { return m_filter; }
    // SQL after ORDER BY; empty for the engine's row order.
    void setSort(const QString &sort) { m_sort = sort; }
    const QString &sort() const { return m_sort; }
    // The values of the filter's placeholders, in order.
    void setParameters(const QVariantList &values) { m_parameters = values; }
    const QVariantList &parameters() const { return m_parameters; }

    // Runs the query with the current filter, sort and parameters and stands on the first row
    // (or, for an empty result, before the first and after the last at once).
    void open();
    void requery();
    // requery() when open, open() otherwise.
    void openOrRequery();
    void close();
    bool isOpen() const { return m_open; }
    // How many times the query has been run (tests use it to see that a lookup was avoided).
    int queryRuns() const { return m_queryRuns; }

    bool isBOF() const;
    bool isEOF() const;
    // True on a row this set deleted, until the next move.
    bool isDeleted() const { return m_currentDeleted; }
    void moveFirst();
    void moveNext();
    void movePrev();
    void moveLast();
    qint64 recordCount() const { return qint64(m_rowIds.size()) - m_goneCount; }
    // The current row's number in the table; 0 when there is no current row.
    qint64 rowId() const;

    // Rows can be added to a closed set too; it stays closed. An open set takes the new row at
    // its end and stays on the row it stood on.
    void addNew();
    void edit();
    void update();
    void cancelUpdate();
    // Deletes the current row; the set stands on it (isDeleted()) until the next move.
    void deleteRow();
    EditMode editMode() const { return m_mode; }
    qint64 lastModifiedRowId() const { return m_lastModified; }

    int columnCount() const { return int(m_columns.size()); }
    int columnIndex(const QString &name) const;
    bool isFieldNull(int column) const { return m_fields[size_t(column)].null; }
    void setFieldNull(int column, bool null = true);
    bool isFieldChanged(int column) const { return m_fields[size_t(column)].changed; }
    void setFieldChanged(int column, bool changed = true);

    const QString &text(int column) const { return m_fields[size_t(column)].text; }
    qint32 integer(int column) const { return m_fields[size_t(column)].integer; }
    QDateTime dateTime(int column) const;
    const QByteArray &blob(int column) const { return m_fields[size_t(column)].bytes; }
    QVariant value(int column) const;
    void setText(int column, const QString &value);
    void setInteger(int column, qint32 value);
    void setDateTime(int column, const QDateTime &value);
    void setBlob(int column, const QByteArray &value);

    // How long values read by the query are trusted before the file is asked whether another
    // program has changed it (this connection's own changes are seen at once).
    void setRefreshInterval(int milliseconds) { m_refreshIntervalMs = milliseconds; }

    // Finalizes the prepared statements (the database is closing); the set is closed.
    void releaseStatements();

protected:
    // Gives every row of the open set an evenly spread order key in keyColumn, in the set's
    // present order; rows without a key follow those with one, as a repair would put them.
    void respaceOrderKeys(int keyColumn);
    // The text cut the way the column keeps it.
    QString cut(int column, const QString &value) const;
    // A statement of the subclass's own, prepared once and finalized with the set's.
    Statement &statement(int slot, const QString &sql);
    // The first column of the first row of statement(slot, sql) as text ("" for none or null).
    QString queryText(int slot, const QString &sql, const QVariantList &parameters);

private:
    friend class Database;

    struct Field
    {
        bool null = true;
        bool changed = false;
        QString text;
        qint32 integer = 0;
        QDateTime dateTime;
        QByteArray bytes;
    };
    // One value as the query read it; text lives in m_arena.
    struct Cell
    {
        qint64 integer = 0;
        quint32 offset = 0;
        quint32 length = 0;
        quint8 kind = 0; // 0 null, 1 integer, 2 text
    };

    Database &db() const;
    void requireOpen() const;
    void requireCurrent() const;
    QString querySql() const;
    void runQuery();
    void readCells(Statement &s, int firstColumn, Cell *cells);
    void storeCells(size_t row);
    void loadRow(size_t row);
    void clearFields();
    quint64 currentVersion();
    bool ensureFresh(size_t row, int direction);
    void refreshRows(size_t row, int direction);
    void loadUncached(size_t row);
    void moveTo(qint64 start, int direction);
    Statement &cachedStatement(std::map<quint64, Statement> &cache, quint64 key,
                               const QString &sql);

    Database *m_db;
    QString m_table;
    std::vector<CColumn> m_columns;
    std::vector<int> m_cached;   // columns read by the query
    std::vector<int> m_uncached; // long binaries, read on each move
    QString m_filter;
    QString m_sort;
    QVariantList m_parameters;

    bool m_open = false;
    int m_queryRuns = 0;
    EditMode m_mode = EditMode::None;
    std::vector<Field> m_fields;

    std::vector<qint64> m_rowIds;
    std::vector<Cell> m_cells; // m_rowIds.size() x m_cached.size()
    std::vector<quint64> m_rowVersion;
    std::vector<quint8> m_gone; // deleted here or found missing
    qint64 m_goneCount = 0;
    std::string m_arena;
    qint64 m_pos = -1; // -1 before the first row, size() after the last
    bool m_currentDeleted = false;
    qint64 m_lastModified = 0;

    // Change tracking: a version number that moves whenever the file may have changed.
    quint64 m_version = 1;
    qint64 m_seenChanges = 0;
    qint64 m_seenDataVersion = 0;
    qint64 m_lastCheckMs = 0;
    int m_refreshIntervalMs = 100;

    Statement m_query;
    Statement m_fetchRow;      // cached columns by row number
    Statement m_fetchUncached; // long binaries by row number
    Statement m_delete;
    std::map<quint64, Statement> m_inserts; // by the set of columns written
    std::map<quint64, Statement> m_updates;
    std::map<int, Statement> m_own;
};

// A read-only result of any SQL text, read in full when opened (counts, joins).
class Snapshot
{
public:
    explicit Snapshot(Database *db) : m_db(db) {}

    void open(const QString &sql, const QVariantList &parameters = {});
    void close();
    bool isOpen() const { return m_open; }

    int fieldCount() const { return m_fieldCount; }
    // The current row's value; integers are int where they fit (a count), else qlonglong.
    QVariant field(int index) const;
    qint64 recordCount() const { return qint64(m_rows.size()); }

    bool isBOF() const { return m_rows.empty() || m_pos < 0; }
    bool isEOF() const { return m_rows.empty() || m_pos >= qint64(m_rows.size()); }
    void moveFirst();
    void moveNext();
    void movePrev();
    void moveLast();

private:
    Database *m_db;
    bool m_open = false;
    int m_fieldCount = 0;
    std::vector<QVariantList> m_rows;
    qint64 m_pos = -1;
};

} // namespace lumora
