#include "app/program.h"
#include "platform/programstrings.h"
#include "utilitiesdialog.h"

int main(int argc, char **argv)
{
    using namespace lumora;
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("mender"), QStringLiteral("Lumora Utilities"),
        QStringLiteral("Lumora Mender"), QString(), programStrings, programStrings_count);
    ProgramHooks hooks;
    hooks.createMainWindow = [](const StartupOptions &) -> std::unique_ptr<QWidget> {
        auto dlg = std::make_unique<UtilitiesDialog>();
        dlg->show();
        return dlg;
    };
    return runProgram(argc, argv, info, hooks);
}
