#pragma once

#include "store/database.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

// Readable values in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace lumora::test {

// The library program's own texts ("Deleted Pictures", message 104, ...), as the programs see
// them.
void useLibraryStrings();

QByteArray fileBytes(const QString &path);

// Rows of a query on a separate connection, each row's columns joined by tabs: what is in the
// file, seen from outside the connection under test.
QStringList rowsOf(const QString &dbPath, const QString &sql, const QVariantList &params = {});

// The helper program beside the tests (store_test_child).
QString childProgram();

// Runs a program and waits; returns its exit code (-1 when it did not start or end in time).
int runProgram(const QString &program, const QStringList &arguments, QByteArray *out = nullptr,
               QByteArray *err = nullptr, int timeoutMs = 60000);

// True when tests run with root rights (file permissions then do not hold for this process).
bool runningAsRoot();
// The argument vector that runs `program` as an unprivileged user when running as root.
QStringList unprivileged(const QString &program, const QStringList &arguments, QString *runner);

} // namespace lumora::test
