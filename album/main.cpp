#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/portfolio.h"
#include "app/program.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>

using namespace lumora;

namespace {

// Ends a hidden automation server once its window has been closed.
class CloseWatcher : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close) {
            QPointer<QWidget> window = qobject_cast<QWidget *>(watched);
            // Whether the close was accepted shows once it has been handled.
            QTimer::singleShot(0, this, [window] {
                if (!window || !window->isVisible())
                    endApplication();
            });
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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
    // Driven by another program: the window waits hidden until LoadAlbum shows it, and the
    // document is served as Lumora.Portfolio.
    hooks.startAutomation = [](const StartupOptions &options) {
        static CMainFrame *hidden = nullptr;
        static AutomationServer *server = nullptr;
        hidden = CMainFrame::create().release();
        server = new AutomationServer(AutomationClasses::portfolio());
        auto *portfolio = new CPortfolio(hidden->document(), server, server);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            delete server;
            server = nullptr;
            delete hidden;
            hidden = nullptr;
        });
        // A window the user can see keeps the program when its clients leave; closing it
        // (the user, or Close) ends the program.
        QPointer<CMainFrame> frame(hidden);
        server->setVisibleWindowCheck([frame] { return frame && frame->isVisible(); });
        hidden->installEventFilter(new CloseWatcher(server));
        const quint32 published = server->publish(portfolio, options.busName);
        if (published != S_OK) {
            std::fprintf(stderr, "%s: cannot publish %s: %s\n", "album",
                         qPrintable(options.busName.isEmpty() ? QStringLiteral("the album")
                                                              : options.busName),
                         statusName(published));
            return false;
        }
        return true;
    };
    return runProgram(argc, argv, info, hooks);
}
