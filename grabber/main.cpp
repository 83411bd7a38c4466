#include "app/program.h"
#include "grabber/casiocamera.h"
#include "grabber/grabberapp.h"
#include "grabber/grabberdoc.h"
#include "grabber/mainframe.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"
#include "platform/stringtable.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

// The one camera list of the process, its window and Grabber.App on the bus. Every client
// shares it: the program is a single instance whether the bus started it or the user did.
class GrabberProgram : public QObject
{
public:
    // nullptr when another process serves Grabber.App already, or when a server for automation
    // cannot have its name.
    static std::unique_ptr<GrabberProgram> start(bool showWindow)
    {
        auto program = std::unique_ptr<GrabberProgram>(new GrabberProgram);
        const quint32 published = program->m_server->publish(program->m_app);
        if (published == S_FALSE)
            return nullptr;
        if (published != S_OK) {
            std::fprintf(stderr, "grabber: cannot publish Grabber.App: %s\n",
                         statusName(published));
            // The user's window works without the bus; a server without its name is nothing.
            if (!showWindow)
                return nullptr;
        }
        if (showWindow) {
            // A window the user opened stays when the clients leave.
            program->m_server->setEndsWithLastClient(false);
            program->m_frame->show();
        }
        return program;
    }

    std::unique_ptr<QWidget> releaseFrame() { return std::move(m_frame); }

private:
    GrabberProgram()
        : m_document(new CGrabberDoc(this)), m_frame(std::make_unique<CGrabberFrame>(m_document)),
          m_server(new AutomationServer(AutomationClasses::grabber(), this)),
          m_app(new CGrabberApp(m_document, m_server, m_server))
    {
        QPointer<CGrabberFrame> frame(m_frame.get());
        const auto visible = [frame] { return frame && frame->isVisible(); };
        m_server->setVisibleWindowCheck(visible);
        m_app->setVisibleCheck(visible);
        connect(m_frame.get(), &CGrabberFrame::closed, m_server, &AutomationServer::withdraw);
        connect(m_server, &AutomationServer::withdrawn, m_server, [] { endApplication(); });
    }

    CGrabberDoc *m_document;                // child
    std::unique_ptr<CGrabberFrame> m_frame; // handed to the start-up for an ordinary start
    AutomationServer *m_server;             // child
    CGrabberApp *m_app;                     // the server's child
};

// Owns the program and its window when started for automation.
class ServedGrabber : public QObject
{
public:
    explicit ServedGrabber(std::unique_ptr<GrabberProgram> program)
        : m_program(std::move(program)), m_frame(m_program->releaseFrame())
    {}
    ~ServedGrabber() override
    {
        m_program.reset();
        m_frame.reset();
    }

private:
    std::unique_ptr<GrabberProgram> m_program;
    std::unique_ptr<QWidget> m_frame;
};

void showProfilingPrompt()
{
    QMessageBox::information(nullptr, StringTable::load(210), StringTable::load(223));
}

} // namespace

int main(int argc, char **argv)
{
    const ProgramInfo info =
        makeProgramInfo(QStringLiteral("grabber"), QStringLiteral("Lumora Grabber"),
                        QStringLiteral("Lumora Grabber"), QStringLiteral("org.vantre.Grabber.App"),
                        programStrings, programStrings_count, true);
    CCasioCamera::setDefaultProfilingPrompt(showProfilingPrompt);

    ProgramHooks hooks;
    hooks.createMainWindow = [](const StartupOptions &) -> std::unique_ptr<QWidget> {
        std::unique_ptr<GrabberProgram> program = GrabberProgram::start(true);
        if (!program)
            return nullptr;
        std::unique_ptr<QWidget> frame = program->releaseFrame();
        // The program lives as long as its window.
        program.release()->setParent(frame.get());
        return frame;
    };
    hooks.startAutomation = [](const StartupOptions &) -> std::unique_ptr<QObject> {
        std::unique_ptr<GrabberProgram> program = GrabberProgram::start(false);
        if (!program)
            return nullptr;
        return std::make_unique<ServedGrabber>(std::move(program));
    };
    return runProgram(argc, argv, info, hooks);
}
