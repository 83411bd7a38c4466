#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/pictureeditor.h"
#include "album/portfolio.h"
#include "app/program.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"

#include <QObject>
#include <QPointer>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

// An album driven by another program: its window (hidden until LoadAlbum or Activate shows
// it), the bus server and the Lumora.Portfolio object it serves (the server's child). The
// server goes first, then the window with its document.
class ServedAlbum : public QObject
{
public:
    // nullptr when the object could not be published (the reason is on standard error).
    static std::unique_ptr<ServedAlbum> start(const StartupOptions &options)
    {
        auto served = std::unique_ptr<ServedAlbum>(new ServedAlbum);
        const quint32 published = served->m_server->publish(served->m_portfolio, options.busName);
        if (published != S_OK) {
            std::fprintf(stderr, "%s: cannot publish %s: %s\n", "album",
                         qPrintable(options.busName.isEmpty() ? QStringLiteral("the album")
                                                              : options.busName),
                         statusName(published));
            return nullptr;
        }
        // Picture editors opened from this album call it back through its object.
        PictureEditor::setControllerReference(served->m_frame->document(),
                                              served->m_server->reference());
        return served;
    }

private:
    ServedAlbum()
        : m_frame(CMainFrame::create()),
          m_server(std::make_unique<AutomationServer>(AutomationClasses::portfolio())),
          m_portfolio(new CPortfolio(m_frame->document(), m_server.get(), m_server.get()))
    {
        // A window the user can see keeps the program when its clients leave.
        QPointer<CMainFrame> frame(m_frame.get());
        m_server->setVisibleWindowCheck([frame] { return frame && frame->isVisible(); });
        // Closing the window (the user, or Close) ends the program, and nothing that arrives
        // later can show it again: the object refuses every call from then on, the name is
        // released, and the program ends once the bus has let it go.
        connect(m_frame.get(), &CMainFrame::closed, m_server.get(), &AutomationServer::withdraw);
        connect(m_server.get(), &AutomationServer::withdrawn, m_server.get(),
                [] { endApplication(); });
    }

    std::unique_ptr<CMainFrame> m_frame;        // deleted last
    std::unique_ptr<AutomationServer> m_server; // deleted before the window
    CPortfolio *m_portfolio;                    // owned by m_server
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
        // The editors it opens still tell it what they saved.
        serveForEditors(frame->document(), frame.get());
        frame->show();
        return frame;
    };
    // Driven by another program: the window waits hidden until LoadAlbum shows it, and the
    // document is served as Lumora.Portfolio.
    hooks.startAutomation = [](const StartupOptions &options) -> std::unique_ptr<QObject> {
        return ServedAlbum::start(options);
    };
    return runProgram(argc, argv, info, hooks);
}
