#pragma once

// The editor's command numbers: the documented identifiers of its menu items. Menu actions are
// named "command<n>" so that tests and tools find them.

#include <QString>

namespace lumora::retouch {

enum class Command : int
{
    Open = 57601,
    Save = 57603,
    SaveAs = 57604,
    Revert = 32803,
    SendMail = 57612,
    Undo = 57643,
    Copy = 57634,
    Properties = 32801,
    Resize = 32809,
    Crop = 32810,
    FlipLeftRight = 32779,
    FlipTopBottom = 32780,
    RotateLeft = 32782,
    RotateRight = 32783,
    Rotate180 = 32784,
    AdjustByExample = 32785,
    EffectsByExample = 32786,
    Invert = 32800,
    Vignette = 32789,
    Sphere = 32794,
    CylinderHorizontal = 32798,
    CylinderVertical = 32795,
    CylinderBoth = 32799,
    ZoomIn = 32804,
    ZoomOut = 32806,
    SizeToFit = 32773,
    Print = 57607,
    PrintPreview = 57609,
    PrintSetup = 57606,
};

constexpr int commandNumber(Command command)
{
    return static_cast<int>(command);
}

inline QString commandObjectName(Command command)
{
    return QStringLiteral("command%1").arg(commandNumber(command));
}

} // namespace lumora::retouch
