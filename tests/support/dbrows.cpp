#include "dbrows.h"

#include "database/database.h"

namespace lumora::test {

QStringList rowsOf(const QString &dbPath, const QString &sql, const QVariantList &params)
{
    Database db;
    db.openReadOnly(dbPath);
    Statement s(db, sql);
    s.bindAll(params);
    QStringList rows;
    while (s.step()) {
        QStringList cols;
        for (int i = 0; i < s.columnCount(); ++i)
            cols << (s.isNull(i) ? QStringLiteral("<null>") : s.text(i));
        rows << cols.join(QLatin1Char('\t'));
    }
    s.reset();
    return rows;
}

int queryCount(const QString &dbPath, const QString &sql, const QVariantList &params)
{
    const QStringList r = rowsOf(dbPath, sql, params);
    return r.isEmpty() ? -1 : r.first().toInt();
}

} // namespace lumora::test
