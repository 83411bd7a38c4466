#include "app/program.h"
#include "platform/programstrings.h"

int main(int argc, char **argv)
{
    using namespace lumora;
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("slide"), QStringLiteral("Lumora Slide Show"),
        QStringLiteral("Lumora Slide Show"), QStringLiteral("org.vantre.Lumora.SlideShow"),
        programStrings, programStrings_count);
    return runProgram(argc, argv, info, emptyFrameHooks());
}
