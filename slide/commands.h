#pragma once

// The slide show's command numbers: the documented identifiers of its commands. Actions are
// named "command<n>" and the string table keeps each command's prompt under its number.

#include <QString>

namespace lumora {

enum class SlideCommand : int
{
    DeveloperShow = 32771, // Ctrl+T: album "000" of ../Mnemo.mdb as "Deleted Pictures"
    Options = 32778,
    StartShow = 32779,
    StopShow = 32780,
    NextPicture = 32781,
    PreviousPicture = 32782,
    RestoreWindow = 32784, // Enter: leave full screen
    FirstPicture = 32785,
    LastPicture = 32786,
    Exit = 57665,
};

constexpr int commandNumber(SlideCommand command)
{
    return static_cast<int>(command);
}

inline QString commandObjectName(SlideCommand command)
{
    return QStringLiteral("command%1").arg(commandNumber(command));
}

} // namespace lumora
