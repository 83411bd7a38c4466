#pragma once

#include "database/database.h"
#include "dbrows.h"
#include "testsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>

namespace lumora::test {

// The library program's own texts ("Deleted Pictures", message 104, ...), as the programs see
// them.
void useLibraryStrings();

QByteArray fileBytes(const QString &path);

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
