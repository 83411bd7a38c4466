#pragma once

#include "database/database.h"

#include <QString>
#include <QVariant>

#include <functional>

namespace lumora {

// Reads the rows of a damaged database file page by page, the way the file format lays them
// out, without the engine: every table leaf page that can be read gives its rows, whatever
// became of the pages above it, of the list of tables on page 1 or of the rest of the file.
// Committed pages of the write-ahead log are read in place of the file's own. Pages on the free
// list are left alone, so deleted rows do not come back.
//
// A leaf page whose table is known (reached from the list of tables) gives rows of that table;
// the others are told apart by the shape of their rows (number of values and where the numbers,
// texts and bytes are), since each picture table has its own.
//
// Lost rows are counted where the file still says which rows a page held: a page that cannot
// be read below a readable one covered the row numbers between its neighbours' keys, and every
// such number that no readable page gives is counted as lost (exact where no rows had been
// deleted there, otherwise at most that many). A row on a readable page that cannot be decoded
// is lost for certain. Where neither can be known (a table whose top page or whose entry in the
// list of tables is gone), the table says so.
//
// Not thread-safe; one salvage on one thread. The caller keeps the file locked meanwhile.
class PageSalvage
{
public:
    // Receives one row of a picture table (values in the table's column order, missing ones
    // null); answers false when the row number was already taken (the row is then left out).
    using Sink =
        std::function<bool(const QString &table, qint64 rowId, const QVariantList &values)>;

    // `fd` is the open database file, read with pread; `walPath` its write-ahead log, which
    // may be missing.
    PageSalvage(int fd, const QString &walPath);
    ~PageSalvage();
    PageSalvage(const PageSalvage &) = delete;
    PageSalvage &operator=(const PageSalvage &) = delete;

    // Fills the report's tables and problems. Raises DbException "file is not a database"
    // when no page of the file can be read as a page of a table.
    void run(const Sink &sink, RepairReport &report);

private:
    class Impl;
    Impl *m_impl;
};

} // namespace lumora
