#include "app/program.h"
#include "platform/programstrings.h"

int main(int argc, char **argv)
{
    using namespace lumora;
    const ProgramInfo info =
        makeProgramInfo(QStringLiteral("grabber"), QStringLiteral("Lumora Grabber"),
                        QStringLiteral("Lumora Grabber"), QStringLiteral("org.vantre.Grabber.App"),
                        programStrings, programStrings_count, true);
    return runProgram(argc, argv, info, emptyFrameHooks());
}
