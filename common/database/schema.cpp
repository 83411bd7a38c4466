#include "database/schema.h"

namespace lumora {

const std::vector<TableSpec> &pictureTables()
{
    static const std::vector<TableSpec> tables = {
        {"VT_ALBUMS",
         {{"ALBUMID", "TEXT"},
          {"ALBUMNAME", "TEXT"},
          {"ALBUMTYPE", "INTEGER"},
          {"ORDERINDEX", "TEXT"},
          {"DateCreated", "TEXT"},
          {"Description", "TEXT"}}},
        {"VT_ALBUMPICS", {{"ALBUMID", "TEXT"}, {"PICID", "TEXT"}, {"ORDERINDEX", "TEXT"}}},
        {"VT_PICINFO",
         {{"PICID", "TEXT"},
          {"DATECREATED", "TEXT"},
          {"NAME", "TEXT"},
          {"DESCRIPTION", "TEXT"},
          {"SOURCE", "TEXT"},
          {"SOURCETYPE", "INTEGER"}}},
        {"VT_BLOB",
         {{"BLOB_PERSON_ID", "TEXT"},
          {"BLOB_IMAGE_ID", "TEXT"},
          {"BLOB_SEGMENT_NO", "TEXT"},
          {"BLOB_FORMAT", "TEXT"},
          {"BLOB_SEGMENT", "BLOB"},
          {"BLOB_SEG_OFFSET", "TEXT"},
          {"BLOB_TOTAL_SIZE", "TEXT"}}},
    };
    return tables;
}

const std::vector<IndexSpec> &pictureIndexes()
{
    static const std::vector<IndexSpec> indexes = {
        {"IX_VT_ALBUMS_ALBUMID", "VT_ALBUMS", "[ALBUMID]"},
        {"IX_VT_ALBUMS_ORDERINDEX", "VT_ALBUMS", "[ORDERINDEX]"},
        {"IX_VT_ALBUMPICS_ALBUM_ORDER", "VT_ALBUMPICS", "[ALBUMID], [ORDERINDEX]"},
        {"IX_VT_ALBUMPICS_PICID", "VT_ALBUMPICS", "[PICID]"},
        {"IX_VT_PICINFO_PICID", "VT_PICINFO", "[PICID]"},
        {"IX_VT_BLOB_IMAGE", "VT_BLOB", "[BLOB_PERSON_ID], [BLOB_IMAGE_ID], [BLOB_SEGMENT_NO]"},
    };
    return indexes;
}

const TableSpec *findTableSpec(const QString &name)
{
    for (const TableSpec &t : pictureTables()) {
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

QString createTableSql(const TableSpec &table)
{
    QString sql = QStringLiteral("CREATE TABLE [%1] (").arg(QLatin1String(table.name));
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (i)
            sql += QStringLiteral(", ");
        sql += QStringLiteral("[%1] %2").arg(QLatin1String(table.columns[i].name),
                                             QLatin1String(table.columns[i].type));
    }
    sql += QLatin1Char(')');
    return sql;
}

QString createIndexSql(const IndexSpec &index)
{
    return QStringLiteral("CREATE INDEX [%1] ON [%2] (%3)")
        .arg(QLatin1String(index.name), QLatin1String(index.table), QLatin1String(index.columns));
}

} // namespace lumora
