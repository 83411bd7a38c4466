#include "app/program.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picture.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

// An editor driven by another program: its window (hidden until LoadPicture or Activate shows
// it), the bus server and the Lumora.Picture object it serves (the server's child).
class ServedPicture : public QObject
{
public:
    static std::unique_ptr<ServedPicture> start(const StartupOptions &options)
    {
        auto served = std::unique_ptr<ServedPicture>(new ServedPicture);
        const quint32 published = served->m_server->publish(served->m_picture, options.busName);
        if (published != S_OK) {
            std::fprintf(stderr, "%s: cannot publish %s: %s\n", "retouch",
                         qPrintable(options.busName.isEmpty() ? QStringLiteral("the picture")
                                                              : options.busName),
                         statusName(published));
            return nullptr;
        }
        return served;
    }

private:
    ServedPicture()
        : m_frame(CPicFrame::create()),
          m_server(std::make_unique<AutomationServer>(AutomationClasses::picture())),
          m_picture(new CPicture(m_frame->document(), m_server.get(), m_server.get()))
    {
        QPointer<CPicFrame> frame(m_frame.get());
        m_server->setVisibleWindowCheck([frame] { return frame && frame->isVisible(); });
        // Closing the window ends the program; calls that arrive later are refused.
        connect(m_frame.get(), &CPicFrame::closed, m_server.get(), &AutomationServer::withdraw);
        connect(m_server.get(), &AutomationServer::withdrawn, m_server.get(),
                [] { endApplication(); });
    }

    std::unique_ptr<CPicFrame> m_frame;         // deleted last
    std::unique_ptr<AutomationServer> m_server; // deleted before the window
    CPicture *m_picture;                        // owned by m_server
};

} // namespace

int main(int argc, char **argv)
{
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("retouch"), QStringLiteral("Lumora Darkroom"),
        QStringLiteral("Lumora Darkroom"), QStringLiteral("org.vantre.Lumora.Picture"),
        programStrings, programStrings_count);

    ProgramHooks hooks;
    // "retouch FILE" opens that image file; without it the window is empty.
    hooks.createMainWindow = [](const StartupOptions &options) -> std::unique_ptr<QWidget> {
        std::unique_ptr<CPicFrame> frame = CPicFrame::create(options.arguments);
        frame->show();
        return frame;
    };
    hooks.startAutomation = [](const StartupOptions &options) -> std::unique_ptr<QObject> {
        return ServedPicture::start(options);
    };
    const int code = runProgram(argc, argv, info, hooks);
    // The name that stood for a database picture is not left behind.
    CPicDoc::removeTemporaryFile();
    return code;
}
