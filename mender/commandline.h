#pragma once

// The maintenance actions for scripts and scheduled jobs, without windows:
//   mender compact [DB]
//   mender repair [DB]
//   mender backup [DB] FOLDER            the backup file is FOLDER/<the database's file name>
//   mender restore BACKUP [DB] [--force] --force replaces an existing DB
// DB defaults to the database the library remembers; a restore then remembers DB. Exit status
// 0 on success, 1 on failure with the reason on standard error, 2 on a usage error. SIGINT and
// SIGTERM stop the action as the dialog's Stop does, leaving the files as they were.

#include <QString>
#include <QStringList>

namespace lumora {

// True when `word` (the first argument) names one of the actions above.
bool isMaintenanceCommand(const QString &word);

// Runs the action `arguments` names (the program's arguments without the program itself).
// Needs a QCoreApplication with the program's identity (the settings' names).
int runMaintenanceCommand(const QStringList &arguments);

// The lines of the help text that describe the actions.
QString maintenanceCommandsHelp();

} // namespace lumora
