#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "imaging/program.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"

#include <QCoreApplication>

#include <cstdio>

using namespace lumora;

int main(int argc, char **argv)
{
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("album"), QStringLiteral("Lumora Portfolio"),
        QStringLiteral("Lumora Portfolio"), QStringLiteral("org.vantre.Lumora.Portfolio"),
        programStrings, programStrings_count);

    ProgramHooks hooks;
    // "album DATABASE ALBUMID" opens that album at once; without them the window is empty.
    hooks.createMainWindow = [](const StartupOptions &options) -> std::unique_ptr<QWidget> {
        std::unique_ptr<CMainFrame> frame = CMainFrame::create(options.arguments);
        frame->show();
        return frame;
    };
    // Driven by another program: the window waits hidden until LoadAlbum shows it.
    hooks.startAutomation = [&info](const StartupOptions &options) {
        static CMainFrame *hidden = nullptr;
        hidden = CMainFrame::create().release();
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            delete hidden;
            hidden = nullptr;
        });
        const QString name = instanceBusName(info.busName, options.busName);
        if (name.isEmpty() || claimBusName(name) != ClaimResult::Claimed) {
            std::fprintf(stderr, "%s: cannot claim bus name %s\n", qPrintable(info.binaryName),
                         qPrintable(name.isEmpty() ? options.busName : name));
            delete hidden;
            hidden = nullptr;
            return false;
        }
        return true;
    };
    return runProgram(argc, argv, info, hooks);
}
