#include "app/program.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"
#include "slide/slidedoc.h"
#include "slide/slideframe.h"
#include "slide/slideshowobject.h"

#include <QObject>
#include <QPointer>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

// A show driven by another program: its window (hidden until ShowAlbum or Activate shows it),
// the bus server, the Lumora.SlideShow object and its settings object. The server goes first,
// then the window with its document.
class ServedShow : public QObject
{
public:
    // nullptr when the object could not be published (the reason is on standard error).
    static std::unique_ptr<ServedShow> start(const StartupOptions &options)
    {
        auto served = std::unique_ptr<ServedShow>(new ServedShow);
        // The settings object goes first: a creator calls it as soon as the name appears, and
        // publishing still waits on the bus (for the active name) after that.
        if (!served->m_server->exportObject(QString(kSlideShowPropertiesPath),
                                            served->m_frame->document()->properties())) {
            std::fprintf(stderr, "%s: cannot publish the settings object\n", "slide");
            return nullptr;
        }
        const quint32 published = served->m_server->publish(served->m_object, options.busName);
        if (published != S_OK) {
            std::fprintf(stderr, "%s: cannot publish %s: %s\n", "slide",
                         qPrintable(options.busName.isEmpty() ? QStringLiteral("the slide show")
                                                              : options.busName),
                         statusName(published));
            return nullptr;
        }
        return served;
    }

private:
    ServedShow()
        : m_frame(std::make_unique<CSlideFrame>()),
          m_server(std::make_unique<AutomationServer>(AutomationClasses::slideShow())),
          m_object(new SlideShowObject(m_frame->document(), m_server.get(), m_server.get()))
    {
        // A show the user can see keeps the program when its clients leave.
        QPointer<CSlideFrame> frame(m_frame.get());
        m_server->setVisibleWindowCheck([frame] { return frame && frame->isVisible(); });
        // The end of the show, Close or the user's Exit ends the program; calls that arrive
        // later are refused and cannot show the window again.
        connect(m_frame.get(), &CSlideFrame::closed, m_server.get(), &AutomationServer::withdraw);
        connect(m_server.get(), &AutomationServer::withdrawn, m_server.get(),
                [] { endApplication(); });
    }

    std::unique_ptr<CSlideFrame> m_frame;       // deleted last
    std::unique_ptr<AutomationServer> m_server; // deleted before the window
    SlideShowObject *m_object;                  // owned by m_server
};

} // namespace

int main(int argc, char **argv)
{
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("slide"), QStringLiteral("Lumora Slide Show"),
        QStringLiteral("Lumora Slide Show"), QStringLiteral("org.vantre.Lumora.SlideShow"),
        programStrings, programStrings_count);

    ProgramHooks hooks;
    // "slide DATABASE ALBUMID [NAME]" shows that album at once; without them the window is
    // empty, titled "(none)".
    hooks.createMainWindow = [](const StartupOptions &options) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<CSlideFrame>();
        frame->show();
        const QStringList &args = options.arguments;
        if (args.size() >= 2)
            frame->document()->showAlbum(args[0], args[1], args.value(2));
        return frame;
    };
    hooks.startAutomation = [](const StartupOptions &options) -> std::unique_ptr<QObject> {
        return ServedShow::start(options);
    };
    return runProgram(argc, argv, info, hooks);
}
