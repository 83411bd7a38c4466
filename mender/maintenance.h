#pragma once

// The maintenance actions on a picture database file as a whole: compacting, repairing, backing
// up and restoring, each with its files in the backup folder beside the database. No windows:
// the dialog and the command line both run these, and what the user sees of a long step comes
// through MaintenanceFeedback.
//
// A database file is taken together with its write-ahead log ("-wal" beside it), which may hold
// committed changes that are not in the file yet (after a program ended without closing it):
// every move and copy takes the log along, and a log left at a destination is removed, so no
// change is lost or replayed onto another file. The index of the log ("-shm") is rebuilt by the
// engine and never copied.
//
// Meant to run while no program of the suite has the database open. Compacting and repairing
// move the file away and refuse while a program has it open; a backup or a restore does not
// check.
//
// User-interface thread or any one thread; the feedback is called on the calling thread.

#include "database/database.h"

#include <QString>
#include <QStringList>

namespace lumora {

// What a long action tells the user while it runs.
class MaintenanceFeedback
{
public:
    virtual ~MaintenanceFeedback() = default;
    // A step begins. `total` is its length in bytes, 0 when not known; `canStop` says whether
    // stopping it leaves every file as it was.
    virtual void step(const QString &text, qint64 total, bool canStop) = 0;
    // How far the current step has come (bytes, or rows where the length is not known);
    // false asks to stop it, honoured only where the step can stop.
    virtual bool advance(qint64 done) = 0;
};

struct MaintenanceResult
{
    enum Outcome
    {
        Done,
        Missing, // the database file does not exist; nothing was done
        Stopped, // the user stopped it; every file is as it was
        Failed,  // `message` says why; the database file is as it was
    };
    Outcome outcome = Done;
    QString message;
    RepairReport report; // what a repair could not rebuild

    bool ok() const { return outcome == Done; }
};

// Where the actions keep their files.
namespace maintenancePaths {
// The folder "Backup" beside the database file.
QString backupFolder(const QString &database);
// The copy from before compacting: the backup folder and the database's file name. Also the
// backup file that the backup action proposes.
QString compactBackup(const QString &database);
// The repair's copies: "Original.mdb" (the file as it was) and "ToBeRepaired.mdb" (the copy
// that is rebuilt).
QString repairOriginal(const QString &database);
QString repairWork(const QString &database);
} // namespace maintenancePaths

// The database the library remembers ("Recent File List" / "File1" of its settings); empty
// when the entry is missing or not a text.
QString rememberedDatabase();
// Writes the entry; false (with the reason) when the settings could not be written.
bool rememberDatabase(const QString &path, QString *error = nullptr);

// Moves the database to its compactBackup() (replacing an older one) and compacts that copy
// into a new file at the database's place. On failure the database is moved back.
MaintenanceResult compactDatabase(const QString &database, MaintenanceFeedback *feedback);

// Copies the database to repairWork(), moves it to repairOriginal(), rebuilds the work copy
// from every row that can be read and compacts it into a new file at the database's place;
// then both copies are removed. On failure the original is moved back. The result's report
// says what could not be rebuilt.
MaintenanceResult repairDatabase(const QString &database, MaintenanceFeedback *feedback);

// Copies the database to `destination` (its folder is made when missing), replacing the file
// there only once the copy is complete. The source is never changed.
MaintenanceResult backupDatabase(const QString &database, const QString &destination,
                                 MaintenanceFeedback *feedback);

// Copies the backup `source` to `destination`. An existing destination is replaced only when
// `replace` says so, and only once the copy is complete. The recent-file entry is left to the
// caller (rememberDatabase).
MaintenanceResult restoreDatabase(const QString &source, const QString &destination, bool replace,
                                  MaintenanceFeedback *feedback);

// What a repair kept and lost, one line a table ("VT_PICINFO: 2950 rows kept, 50 lost"), then
// one line for each part of the file that could not be read.
QStringList repairSummary(const RepairReport &report);

} // namespace lumora
