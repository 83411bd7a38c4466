#include "app/program.h"
#include "commandline.h"
#include "platform/programstrings.h"
#include "utilitiesdialog.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace lumora;
    // A limit on the size of files (a scheduled job's) then fails a write, which is reported
    // and undone, instead of ending the program in the middle of a move.
    std::signal(SIGXFSZ, SIG_IGN);
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("mender"), QStringLiteral("Lumora Utilities"),
        QStringLiteral("Lumora Mender"), QString(), programStrings, programStrings_count);

    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() > 1 && isMaintenanceCommand(args[1])) {
        // No window system is needed: the commands run from scheduled jobs too.
        QCoreApplication app(argc, argv);
        initProgramIdentity(info);
        return runMaintenanceCommand(args.mid(1));
    }
    const ParseResult parsed = parseCommandLine(info, args);
    if (parsed.exitNow && parsed.exitCode == 0 && !parsed.output.isEmpty() &&
        (args.contains(QStringLiteral("-h")) || args.contains(QStringLiteral("--help")) ||
         args.contains(QStringLiteral("-help")))) {
        std::fputs((parsed.output + QLatin1Char('\n') + maintenanceCommandsHelp())
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return 0;
    }

    if (!parsed.exitNow && !parsed.options.registerOnly && !parsed.options.arguments.isEmpty()) {
        // A mistyped command must not open the dialog (or fail for want of a display).
        std::fprintf(stderr,
                     "mender: unknown command %s\nTry 'mender --help' for more information.\n",
                     qPrintable(parsed.options.arguments.constFirst()));
        return 2;
    }

    ProgramHooks hooks;
    hooks.createMainWindow = [](const StartupOptions &) -> std::unique_ptr<QWidget> {
        auto dlg = std::make_unique<UtilitiesDialog>();
        dlg->show();
        return dlg;
    };
    return runProgram(argc, argv, info, hooks);
}
