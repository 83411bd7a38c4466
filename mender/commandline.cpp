#include "commandline.h"

#include "maintenance.h"

#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace lumora {

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

volatile std::sig_atomic_t g_stopRequested = 0;

extern "C" void requestStop(int)
{
    g_stopRequested = 1;
}

// Stops the action when the job is interrupted or ended.
class SignalFeedback : public MaintenanceFeedback
{
public:
    SignalFeedback()
    {
        struct sigaction action = {};
        action.sa_handler = requestStop;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_oldInt);
        ::sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~SignalFeedback() override
    {
        ::sigaction(SIGINT, &m_oldInt, nullptr);
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    }
    SignalFeedback(const SignalFeedback &) = delete;
    SignalFeedback &operator=(const SignalFeedback &) = delete;

    void step(const QString &, qint64, bool) override {}
    bool advance(qint64) override { return !g_stopRequested; }

private:
    struct sigaction m_oldInt = {};
    struct sigaction m_oldTerm = {};
};

void writeTo(std::FILE *stream, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stream);
}

int fail(const QString &message)
{
    writeTo(stderr, QStringLiteral("mender: %1\n").arg(message));
    return kExitFailure;
}

struct UsageError
{
    QString message;
};

// The positional arguments and the one option.
struct Arguments
{
    QStringList paths;
    bool force = false;
};

Arguments parse(const QStringList &arguments, bool forceAllowed)
{
    Arguments a;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--force") && forceAllowed) {
            a.force = true;
        } else if (options && arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
        } else {
            a.paths << arg;
        }
    }
    return a;
}

// DB when given, else the remembered database.
QString databaseOr(const QStringList &paths, qsizetype index)
{
    if (index < paths.size())
        return paths[index];
    const QString remembered = rememberedDatabase();
    if (remembered.isEmpty())
        throw UsageError{QStringLiteral("no database given, and the library remembers none")};
    return remembered;
}

QString notFound(const QString &path)
{
    return QStringLiteral("File : ") + path + QStringLiteral(" does not exist!");
}

int compact(const QStringList &arguments)
{
    const Arguments a = parse(arguments, false);
    if (a.paths.size() > 1)
        throw UsageError{QStringLiteral("compact takes the database only")};
    const QString db = databaseOr(a.paths, 0);
    SignalFeedback feedback;
    const MaintenanceResult r = compactDatabase(db, &feedback);
    switch (r.outcome) {
    case MaintenanceResult::Done:
        writeTo(stdout, QStringLiteral("the copy from before compressing is %1\n")
                            .arg(maintenancePaths::compactBackup(db)));
        return kExitOk;
    case MaintenanceResult::Missing:
        return fail(notFound(db));
    case MaintenanceResult::Stopped:
        return fail(QStringLiteral("stopped; %1 is as it was").arg(db));
    case MaintenanceResult::Failed:
        break;
    }
    return fail(QStringLiteral("cannot compress %1: %2").arg(db, r.message));
}

int repair(const QStringList &arguments)
{
    const Arguments a = parse(arguments, false);
    if (a.paths.size() > 1)
        throw UsageError{QStringLiteral("repair takes the database only")};
    const QString db = databaseOr(a.paths, 0);
    SignalFeedback feedback;
    const MaintenanceResult r = repairDatabase(db, &feedback);
    switch (r.outcome) {
    case MaintenanceResult::Done:
        writeTo(stdout, repairSummary(r.report).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return kExitOk;
    case MaintenanceResult::Missing:
        return fail(notFound(db));
    case MaintenanceResult::Stopped:
        return fail(QStringLiteral("stopped; %1 is as it was").arg(db));
    case MaintenanceResult::Failed:
        break;
    }
    return fail(QStringLiteral("cannot repair %1: %2").arg(db, r.message));
}

int backup(const QStringList &arguments)
{
    const Arguments a = parse(arguments, false);
    if (a.paths.isEmpty() || a.paths.size() > 2)
        throw UsageError{QStringLiteral("backup takes the database and a folder")};
    const QString folder = a.paths.constLast();
    const QString db = a.paths.size() == 2 ? a.paths[0] : databaseOr({}, 0);
    const QString dest = folder + QLatin1Char('/') + QFileInfo(db).fileName();
    SignalFeedback feedback;
    const MaintenanceResult r = backupDatabase(db, dest, &feedback);
    switch (r.outcome) {
    case MaintenanceResult::Done:
        return kExitOk;
    case MaintenanceResult::Missing:
        return fail(notFound(db));
    case MaintenanceResult::Stopped:
        return fail(QStringLiteral("stopped; nothing was written to %1").arg(dest));
    case MaintenanceResult::Failed:
        break;
    }
    return fail(QStringLiteral("File : %1 could not be archived! %2").arg(db, r.message));
}

int restore(const QStringList &arguments)
{
    const Arguments a = parse(arguments, true);
    if (a.paths.isEmpty() || a.paths.size() > 2)
        throw UsageError{QStringLiteral("restore takes a backup file and the database")};
    const QString source = a.paths[0];
    const QString dest = databaseOr(a.paths, 1);
    if (QFileInfo::exists(dest) && !a.force) {
        return fail(QStringLiteral("File : %1 exist! Give --force to overwrite it.").arg(dest));
    }
    SignalFeedback feedback;
    const MaintenanceResult r = restoreDatabase(source, dest, a.force, &feedback);
    switch (r.outcome) {
    case MaintenanceResult::Done:
        break;
    case MaintenanceResult::Missing:
        return fail(notFound(source));
    case MaintenanceResult::Stopped:
        return fail(QStringLiteral("stopped; %1 is as it was").arg(dest));
    case MaintenanceResult::Failed:
        return fail(QStringLiteral("File %1 could not be restored to %2 ! %3")
                        .arg(source, dest, r.message));
    }
    QString error;
    if (!rememberDatabase(QFileInfo(dest).absoluteFilePath(), &error))
        return fail(QStringLiteral("%1 was restored, but %2").arg(dest, error));
    return kExitOk;
}

} // namespace

bool isMaintenanceCommand(const QString &word)
{
    return word == QLatin1String("compact") || word == QLatin1String("repair") ||
           word == QLatin1String("backup") || word == QLatin1String("restore");
}

QString maintenanceCommandsHelp()
{
    return QStringLiteral(
        "Commands (without windows; DB defaults to the database the library remembers):\n"
        "  mender compact [DB]                  compress DB; the copy from before stays in the\n"
        "                                       folder Backup beside it\n"
        "  mender repair [DB]                   rebuild DB from every row that can be read and\n"
        "                                       report what was lost\n"
        "  mender backup [DB] FOLDER            copy DB into FOLDER, under its own file name\n"
        "  mender restore BACKUP [DB] [--force] copy BACKUP to DB (--force replaces an existing\n"
        "                                       DB) and remember DB\n"
        "Exit status: 0 success, 1 failure (the reason on standard error), 2 usage error.\n");
}

int runMaintenanceCommand(const QStringList &arguments)
{
    try {
        const QString &command = arguments.constFirst();
        if (command == QLatin1String("compact"))
            return compact(arguments);
        if (command == QLatin1String("repair"))
            return repair(arguments);
        if (command == QLatin1String("backup"))
            return backup(arguments);
        if (command == QLatin1String("restore"))
            return restore(arguments);
        throw UsageError{QStringLiteral("unknown command %1").arg(command)};
    } catch (const UsageError &e) {
        writeTo(stderr, QStringLiteral("mender: %1\nTry 'mender --help' for more information.\n")
                            .arg(e.message));
        return kExitUsage;
    }
}

} // namespace lumora
