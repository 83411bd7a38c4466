#include "maintenance.h"

#include "store/dblocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

using Clock = std::chrono::steady_clock;
// How often a long step tells its feedback how far it has come.
constexpr auto kFeedbackInterval = std::chrono::milliseconds(100);
constexpr qint64 kCopyChunk = qint64(1) << 20;

QString logOf(const QString &file)
{
    return file + QStringLiteral("-wal");
}

QString logIndexOf(const QString &file)
{
    return file + QStringLiteral("-shm");
}

QString absolute(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Removes a database file with its log and the log's index; false with the reason when the
// file or its log stays.
bool removeDatabaseFile(const QString &file, QString *error)
{
    for (const QString &f : {file, logOf(file), logIndexOf(file)}) {
        if (::unlink(QFile::encodeName(f).constData()) != 0 && errno != ENOENT) {
            *error = QStringLiteral("cannot delete %1: %2").arg(f, systemError(errno));
            return false;
        }
    }
    return true;
}

bool makeFolder(const QString &folder, QString *error)
{
    if (QDir().mkpath(folder))
        return true;
    // mkpath gives no reason; the last folder's own creation does.
    const int made = ::mkdir(QFile::encodeName(folder).constData(), 0777);
    *error = QStringLiteral("cannot create the folder %1: %2")
                 .arg(folder, made == 0 ? QStringLiteral("unknown error") : systemError(errno));
    return made == 0;
}

// Moves a database file and its log; `to` and its log must not exist. On failure nothing has
// moved.
bool moveDatabaseFile(const QString &from, const QString &to, QString *error)
{
    ::unlink(QFile::encodeName(logIndexOf(to)).constData());
    QFile file(from);
    if (!file.rename(to)) {
        *error = QStringLiteral("cannot move %1 to %2: %3").arg(from, to, file.errorString());
        return false;
    }
    if (QFileInfo::exists(logOf(from))) {
        QFile log(logOf(from));
        if (!log.rename(logOf(to))) {
            *error = QStringLiteral("cannot move %1 to %2: %3")
                         .arg(logOf(from), logOf(to), log.errorString());
            QFile::rename(to, from);
            return false;
        }
    }
    ::unlink(QFile::encodeName(logIndexOf(from)).constData());
    return true;
}

// Tells the feedback how far a step has come, at most every kFeedbackInterval.
class Pacer
{
public:
    explicit Pacer(MaintenanceFeedback *feedback) : m_feedback(feedback) {}

    // False once the feedback asked to stop.
    template <class Measure> bool keepGoing(Measure &&measure)
    {
        if (!m_feedback)
            return true;
        const Clock::time_point now = Clock::now();
        if (now < m_next)
            return true;
        m_next = now + kFeedbackInterval;
        return m_feedback->advance(measure());
    }

    void step(const QString &text, qint64 total, bool canStop)
    {
        if (m_feedback)
            m_feedback->step(text, total, canStop);
        m_next = Clock::time_point();
    }

    bool active() const { return m_feedback != nullptr; }

private:
    MaintenanceFeedback *m_feedback;
    Clock::time_point m_next;
};

enum class CopyOutcome
{
    Copied,
    Stopped,
    Failed,
};

// Copies one file into a QSaveFile that is left open for the caller to commit.
CopyOutcome copyInto(const QString &from, QSaveFile &out, Pacer &pacer, qint64 *done,
                     QString *error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
        return CopyOutcome::Failed;
    }
    // Written through its descriptor, so that a failed write tells its reason (a full disk, a
    // file size limit).
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString());
        return CopyOutcome::Failed;
    }
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
            return CopyOutcome::Failed;
        }
        if (n == 0)
            break;
        for (qint64 written = 0; written < n;) {
            const ssize_t w =
                ::write(out.handle(), buffer.constData() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                *error = QStringLiteral("cannot write %1: %2")
                             .arg(out.fileName(), systemError(w < 0 ? errno : ENOSPC));
                return CopyOutcome::Failed;
            }
            written += w;
        }
        *done += n;
        if (!pacer.keepGoing([&] { return *done; }))
            return CopyOutcome::Stopped;
    }
    // Some file systems tell of a full disk only when the data goes out.
    if (::fsync(out.handle()) != 0) {
        *error = QStringLiteral("cannot write %1: %2").arg(out.fileName(), systemError(errno));
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

// Copies a database file with its log to `to`, replacing what is there only once both copies
// are complete. `to` may be `from` itself.
CopyOutcome copyDatabaseFile(const QString &from, const QString &to, Pacer &pacer,
                             const QString &text, QString *error)
{
    const bool withLog = QFileInfo(logOf(from)).size() > 0;
    pacer.step(text, QFileInfo(from).size() + (withLog ? QFileInfo(logOf(from)).size() : 0), true);
    qint64 done = 0;
    QSaveFile main(to);
    CopyOutcome outcome = copyInto(from, main, pacer, &done, error);
    if (outcome != CopyOutcome::Copied)
        return outcome;
    QSaveFile log(logOf(to));
    if (withLog) {
        outcome = copyInto(logOf(from), log, pacer, &done, error);
        if (outcome != CopyOutcome::Copied)
            return outcome;
    }
    // The log at the destination belongs to the file that is replaced.
    if (!withLog && ::unlink(QFile::encodeName(logOf(to)).constData()) != 0 && errno != ENOENT) {
        *error = QStringLiteral("cannot delete %1: %2").arg(logOf(to), systemError(errno));
        return CopyOutcome::Failed;
    }
    ::unlink(QFile::encodeName(logIndexOf(to)).constData());
    if (!main.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(to, main.errorString());
        return CopyOutcome::Failed;
    }
    if (withLog && !log.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(logOf(to), log.errorString());
        // The file without its log would be an older state passing for this one.
        ::unlink(QFile::encodeName(to).constData());
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

MaintenanceResult failed(const QString &message)
{
    MaintenanceResult r;
    r.outcome = MaintenanceResult::Failed;
    r.message = message;
    return r;
}

MaintenanceResult ofCopy(CopyOutcome outcome, const QString &error)
{
    if (outcome == CopyOutcome::Stopped) {
        MaintenanceResult r;
        r.outcome = MaintenanceResult::Stopped;
        return r;
    }
    return outcome == CopyOutcome::Failed ? failed(error) : MaintenanceResult();
}

MaintenanceResult missing(const QString &file)
{
    MaintenanceResult r;
    r.outcome = MaintenanceResult::Missing;
    r.message = QStringLiteral("%1 does not exist").arg(file);
    return r;
}

// The file is moved away: a program that has it open would go on writing to the moved file.
bool refuseWhileInUse(const QString &database, QString *error)
{
    if (!Database::isInUse(database))
        return false;
    *error = QStringLiteral("Another program is using the database %1. Close every program "
                            "that has it open, then try again.")
                 .arg(database);
    return true;
}

// Makes the backup folder, or clears `file` out of it.
bool prepareBackupFolder(const QString &database, const QString &file, QString *error)
{
    if (QFileInfo::exists(file) || QFileInfo::exists(logOf(file)))
        return removeDatabaseFile(file, error);
    return makeFolder(maintenancePaths::backupFolder(database), error);
}

// Compacts `from` into a new file at `to`, which appears only once it is complete: a program
// that ends half-way leaves no half-written database at the database's place.
void compactInto(const QString &from, const QString &to, const Database::KeepGoing &keepGoing)
{
    const QString partial = to + QStringLiteral(".compacting");
    QString error;
    if (!removeDatabaseFile(partial, &error))
        throw DbException(error);
    Database::compact(from, partial, keepGoing);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(to).constData()) != 0) {
        const int e = errno;
        ::unlink(QFile::encodeName(partial).constData());
        throw DbException(
            QStringLiteral("cannot move %1 to %2: %3").arg(partial, to, systemError(e)));
    }
}

// The work copy of a repair, and what the engine's repair leaves beside it (a rebuilt file it
// could not write over the copy).
void removeRepairLeftovers(const QString &work)
{
    QString ignored;
    removeDatabaseFile(work, &ignored);
    removeDatabaseFile(work + QStringLiteral(".rebuild"), &ignored);
    removeDatabaseFile(work + QStringLiteral(".repaired"), &ignored);
}

} // namespace

namespace maintenancePaths {

QString backupFolder(const QString &database)
{
    return QFileInfo(absolute(database)).absolutePath() + QStringLiteral("/Backup");
}

QString compactBackup(const QString &database)
{
    return backupFolder(database) + QLatin1Char('/') + nameOf(database);
}

QString repairOriginal(const QString &database)
{
    return backupFolder(database) + QStringLiteral("/Original.mdb");
}

QString repairWork(const QString &database)
{
    return backupFolder(database) + QStringLiteral("/ToBeRepaired.mdb");
}

} // namespace maintenancePaths

QString rememberedDatabase()
{
    return rememberedDatabasePath();
}

bool rememberDatabase(const QString &path, QString *error)
{
    QSettings settings(QCoreApplication::organizationName(), libraryProgramTitle());
    if (!settings.isWritable()) {
        if (error)
            *error = QStringLiteral("cannot write the settings file %1").arg(settings.fileName());
        return false;
    }
    settings.setValue(QStringLiteral("Recent File List/File1"), path);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write the settings file %1").arg(settings.fileName());
        return false;
    }
    return true;
}

MaintenanceResult compactDatabase(const QString &database, MaintenanceFeedback *feedback)
{
    const QString db = absolute(database);
    if (!QFileInfo(db).isFile())
        return missing(db);
    const QString bak = maintenancePaths::compactBackup(db);
    QString error;
    if (refuseWhileInUse(db, &error) || !prepareBackupFolder(db, bak, &error) ||
        !moveDatabaseFile(db, bak, &error))
        return failed(error);

    Pacer pacer(feedback);
    pacer.step(QStringLiteral("Compressing %1").arg(nameOf(db)), QFileInfo(bak).size(), true);
    Database::KeepGoing keepGoing;
    if (pacer.active())
        keepGoing = [&] {
            return pacer.keepGoing(
                [&] { return QFileInfo(db + QStringLiteral(".compacting")).size(); });
        };
    MaintenanceResult result;
    try {
        compactInto(bak, db, keepGoing);
    } catch (const DbException &e) {
        result = failed(e.message());
        if (e.code() == SQLITE_INTERRUPT)
            result.outcome = MaintenanceResult::Stopped;
    }
    if (result.ok() && QFileInfo(db).isFile())
        return result; // the copy from before compacting stays in the backup folder
    if (result.ok())
        result = failed(QStringLiteral("the compressed database was not written"));
    if (!moveDatabaseFile(bak, db, &error)) {
        result = failed(QStringLiteral("%1\n%2; the database is kept as %3")
                            .arg(result.message, error, bak)
                            .trimmed());
    }
    return result;
}

MaintenanceResult repairDatabase(const QString &database, MaintenanceFeedback *feedback)
{
    const QString db = absolute(database);
    if (!QFileInfo(db).isFile())
        return missing(db);
    const QString orig = maintenancePaths::repairOriginal(db);
    const QString work = maintenancePaths::repairWork(db);
    QString error;
    if (refuseWhileInUse(db, &error) || !prepareBackupFolder(db, orig, &error))
        return failed(error);
    removeRepairLeftovers(work);

    Pacer pacer(feedback);
    const CopyOutcome copied =
        copyDatabaseFile(db, work, pacer, QStringLiteral("Copying %1").arg(nameOf(db)), &error);
    if (copied != CopyOutcome::Copied) {
        removeRepairLeftovers(work);
        return ofCopy(copied, error);
    }
    if (!moveDatabaseFile(db, orig, &error)) {
        removeRepairLeftovers(work);
        return failed(error);
    }

    MaintenanceResult result;
    try {
        Database::KeepGoing rows, bytes;
        qint64 rowCount = 0;
        if (pacer.active()) {
            rows = [&] { return pacer.keepGoing([&] { return ++rowCount; }); };
            bytes = [&] {
                return pacer.keepGoing(
                    [&] { return QFileInfo(db + QStringLiteral(".compacting")).size(); });
            };
        }
        pacer.step(QStringLiteral("Rebuilding %1 from every readable row").arg(nameOf(db)), 0,
                   true);
        result.report = Database::repair(work, rows);
        pacer.step(QStringLiteral("Compressing %1").arg(nameOf(db)), QFileInfo(work).size(), true);
        compactInto(work, db, bytes);
    } catch (const DbException &e) {
        result = failed(e.message());
        if (e.code() == SQLITE_INTERRUPT)
            result.outcome = MaintenanceResult::Stopped;
    }
    if (result.ok() && QFileInfo(db).isFile()) {
        removeDatabaseFile(orig, &error);
        removeRepairLeftovers(work);
        return result;
    }
    if (result.ok())
        result = failed(QStringLiteral("the repaired database was not written"));
    removeRepairLeftovers(work);
    if (!moveDatabaseFile(orig, db, &error)) {
        result = failed(QStringLiteral("%1\n%2; the database is kept as %3")
                            .arg(result.message, error, orig)
                            .trimmed());
    }
    return result;
}

MaintenanceResult backupDatabase(const QString &database, const QString &destination,
                                 MaintenanceFeedback *feedback)
{
    const QString db = absolute(database);
    if (!QFileInfo(db).isFile())
        return missing(db);
    const QString dest = absolute(destination);
    QString error;
    if (!makeFolder(QFileInfo(dest).absolutePath(), &error))
        return failed(error);
    Pacer pacer(feedback);
    return ofCopy(copyDatabaseFile(db, dest, pacer,
                                   QStringLiteral("Copying %1 to %2").arg(nameOf(db), dest),
                                   &error),
                  error);
}

MaintenanceResult restoreDatabase(const QString &source, const QString &destination, bool replace,
                                  MaintenanceFeedback *feedback)
{
    const QString from = absolute(source);
    if (!QFileInfo(from).isFile())
        return missing(from);
    const QString dest = absolute(destination);
    if (QFileInfo::exists(dest) && !replace)
        return failed(QStringLiteral("%1 exists").arg(dest));
    QString error;
    Pacer pacer(feedback);
    return ofCopy(copyDatabaseFile(from, dest, pacer,
                                   QStringLiteral("Restoring %1 to %2").arg(nameOf(from), dest),
                                   &error),
                  error);
}

QStringList repairSummary(const RepairReport &report)
{
    QStringList lines;
    for (const RepairReport::Table &t : report.tables) {
        QString line = QStringLiteral("%1: %2 %3 kept")
                           .arg(t.name)
                           .arg(t.rowsCopied)
                           .arg(t.rowsCopied == 1 ? QStringLiteral("row") : QStringLiteral("rows"));
        if (t.rowsLost > 0 || !t.lossKnown) {
            if (t.lossKnown)
                line += QStringLiteral(", %1 lost").arg(t.rowsLost);
            else if (t.rowsLost > 0)
                line += QStringLiteral(", at least %1 lost").arg(t.rowsLost);
            else
                line += QStringLiteral(", how many were lost is not known");
        }
        lines << line;
    }
    lines << report.problems;
    return lines;
}

} // namespace lumora
