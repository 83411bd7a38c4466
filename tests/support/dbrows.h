#pragma once

// What is in a picture database file, read on a connection of its own: the tests compare it
// with what the code under test wrote.

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lumora::test {

// Rows of a query, each row's columns joined by tabs ("<null>" for a null value).
QStringList rowsOf(const QString &dbPath, const QString &sql, const QVariantList &params = {});
// The first column of the first row as a number; -1 when the query gives no row.
int queryCount(const QString &dbPath, const QString &sql, const QVariantList &params = {});

} // namespace lumora::test
