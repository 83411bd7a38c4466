#include "app/program.h"
#include "platform/programstrings.h"

int main(int argc, char **argv)
{
    using namespace lumora;
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("shelf"), QStringLiteral("Lumora Library"), QStringLiteral("Lumora Library"),
        QStringLiteral("org.vantre.Lumora.Library"), programStrings, programStrings_count);
    return runProgram(argc, argv, info, emptyFrameHooks());
}
