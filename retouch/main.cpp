#include "app/program.h"
#include "platform/programstrings.h"

int main(int argc, char **argv)
{
    using namespace lumora;
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("retouch"), QStringLiteral("Lumora Darkroom"),
        QStringLiteral("Lumora Darkroom"), QStringLiteral("org.vantre.Lumora.Picture"),
        programStrings, programStrings_count);
    return runProgram(argc, argv, info, emptyFrameHooks());
}
