#include "imaging/framewindow.h"
#include "imaging/program.h"
#include "platform/stringtable.h"

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

int main(int argc, char **argv)
{
    lumora::ProgramInfo info;
    info.binaryName = QStringLiteral("slide");
    info.title = QStringLiteral("Lumora Slide Show");
    info.description = QStringLiteral("Lumora Slide Show");
    info.busName = QStringLiteral("org.vantre.Lumora.SlideShow");
    info.dbusActivatable = false;
    info.strings = lumora::programStrings;
    info.stringCount = lumora::programStrings_count;

    lumora::ProgramHooks hooks;
    hooks.createMainWindow = [](const lumora::StartupOptions &) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<lumora::CFrameWindow>(QStringLiteral("(none)"));
        frame->show();
        return frame;
    };
    return lumora::runProgram(argc, argv, info, hooks);
}
