#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace lumora {

// The tables of the picture database with every column in its order, and the indexes that keep
// the lookups logarithmic. The database itself enforces no rules: no keys, no triggers.
struct ColumnSpec
{
    const char *name;
    const char *type; // TEXT, INTEGER or BLOB
};

struct TableSpec
{
    const char *name;
    std::vector<ColumnSpec> columns;
};

struct IndexSpec
{
    const char *name;
    const char *table;
    const char *columns; // "[A], [B]"
};

const std::vector<TableSpec> &pictureTables();
const std::vector<IndexSpec> &pictureIndexes();
const TableSpec *findTableSpec(const QString &name);

// CREATE statements for the tables and indexes.
QString createTableSql(const TableSpec &table);
QString createIndexSql(const IndexSpec &index);

// Bumped when the layout changes; kept in PRAGMA user_version.
inline constexpr int kSchemaVersion = 1;

} // namespace lumora
