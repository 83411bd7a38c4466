#pragma once

#include <QString>

#include <functional>

namespace lumora {

// The title under which the library program keeps its settings, and with them the path of the
// picture database that every program of the suite works with.
inline QString libraryProgramTitle()
{
    return QStringLiteral("Lumora Library");
}

// The database path the library remembered ("Recent File List" / "File1"); empty when none.
QString rememberedDatabasePath();
void rememberDatabasePath(const QString &path);

// Mnemo.mdb in the library's data folder (~/.local/share/Vantre/Lumora Library/).
QString defaultDatabasePath();

// A new picture database at `path`: tables, indexes and "Deleted Pictures". The folder is made
// when missing. Failures are reported through the database report; false then.
bool createPictureDatabase(const QString &path);

// Asks the user for the database file, starting at `initialPath`; an empty answer cancels.
using LocateDatabaseCallback = std::function<QString(const QString &initialPath)>;

// The database the library opens at start:
// - a path given on the command line, as it is;
// - else the remembered path when that file exists, or the file the user locates when it does
//   not;
// - else (the very first start) the default database, created when it does not exist yet; if it
//   cannot be created, the user is asked.
// Returns an empty path when the user cancelled.
QString locateDatabase(const QString &commandLinePath, const LocateDatabaseCallback &locate);

} // namespace lumora
