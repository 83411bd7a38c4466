#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "imaging/program.h"
#include "platform/automationserver.h"
#include "platform/stringtable.h"

#include <QCoreApplication>

#include <cstdio>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace {

using namespace lumora;

// The window with its document; the document belongs to the frame.
CMainFrame *makeWindow()
{
    auto *doc = new CAlbumDoc;
    doc->newDocument();
    auto *frame = new CMainFrame(doc);
    doc->setParent(frame);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    ProgramInfo info;
    info.binaryName = QStringLiteral("album");
    info.title = QStringLiteral("Lumora Portfolio");
    info.description = QStringLiteral("Lumora Portfolio");
    info.busName = QStringLiteral("org.vantre.Lumora.Portfolio");
    info.dbusActivatable = false;
    info.strings = programStrings;
    info.stringCount = programStrings_count;

    ProgramHooks hooks;
    // "album DATABASE ALBUMID" opens that album at once; without them the window is empty.
    hooks.createMainWindow = [](const StartupOptions &options) -> std::unique_ptr<QWidget> {
        std::unique_ptr<CMainFrame> frame(makeWindow());
        frame->show();
        if (options.arguments.size() >= 2)
            frame->document()->openAlbum(options.arguments[0], options.arguments[1]);
        return frame;
    };
    // Driven by another program: the window waits hidden until LoadAlbum shows it.
    hooks.startAutomation = [&info](const StartupOptions &options) {
        static CMainFrame *hidden = nullptr;
        hidden = makeWindow();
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
