#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "imaging/program.h"
#include "platform/stringtable.h"

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

int main(int argc, char **argv)
{
    lumora::ProgramInfo info;
    info.binaryName = QStringLiteral("album");
    info.title = QStringLiteral("Lumora Portfolio");
    info.description = QStringLiteral("Lumora Portfolio");
    info.busName = QStringLiteral("org.vantre.Lumora.Portfolio");
    info.dbusActivatable = false;
    info.strings = lumora::programStrings;
    info.stringCount = lumora::programStrings_count;

    lumora::ProgramHooks hooks;
    hooks.createMainWindow = [](const lumora::StartupOptions &) -> std::unique_ptr<QWidget> {
        auto *doc = new lumora::CAlbumDoc;
        doc->newDocument();
        auto frame = std::make_unique<lumora::CMainFrame>(doc);
        doc->setParent(frame.get());
        frame->show();
        return frame;
    };
    return lumora::runProgram(argc, argv, info, hooks);
}
