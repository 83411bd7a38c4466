#include "imaging/program.h"
#include "platform/stringtable.h"
#include "utilitiesdialog.h"

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

int main(int argc, char **argv)
{
    lumora::ProgramInfo info;
    info.binaryName = QStringLiteral("mender");
    info.title = QStringLiteral("Lumora Utilities");
    info.description = QStringLiteral("Lumora Mender");
    info.strings = lumora::programStrings;
    info.stringCount = lumora::programStrings_count;

    lumora::ProgramHooks hooks;
    hooks.createMainWindow = [](const lumora::StartupOptions &) -> std::unique_ptr<QWidget> {
        auto dlg = std::make_unique<CUtilitiesDialog>();
        dlg->show();
        return dlg;
    };
    return lumora::runProgram(argc, argv, info, hooks);
}
