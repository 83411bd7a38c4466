#pragma once

// The album window's command numbers. They are the documented identifiers of its commands:
// menu items and accelerators are registered under them, their actions are named "command<n>"
// and the string table keeps each command's prompt under its number, so the values never
// change. Where a number has to leave the type (a string-table number, an object name) it goes
// through commandNumber() or commandObjectName().

#include <QString>

namespace lumora {

enum class Command : int
{
    // The document's commands.
    LoadDeveloperAlbum1 = 32771, // Ctrl+1: album "000" of ../Mnemo.mdb
    LoadDeveloperAlbum2 = 32772, // Ctrl+2: album "c"
    LoadDeveloperAlbum3 = 32773, // Ctrl+3: album "sjny"
    SearchFiles = 32775,         // Search for Pictures > "in &Files..."
    RepairKeys = 32776,          // Ctrl+I
    DeleteAll = 32779,
    PrintAlbum = 57607,
    SlideShow = 32793,    // "Sl&ide Show..."
    SearchAlbums = 32817, // Search for Pictures > "in &Albums...": forwarded to the library

    // The commands the views handle or route to the frame.
    ViewSmall = 32777,
    ViewMedium = 32778,
    ViewLarge = 32787,
    OpenPicture = 32791,
    Properties = 32792,
    RotateLeft = 32798,
    RotateRight = 32799,
    PrintPicture = 32800,
    SendMail = 32801,
    SaveToFile = 32806,
    SetWallpaper = 32813,
    FromFile = 32815,
    ExportToFiles = 32816,
    EditDelete = 57632,
    EditCopy = 57634,
    EditCut = 57635,
    EditPaste = 57637,
    PrintSetup = 57606,
    PrintAlbumDirect = 57608,
    PrintPreview = 57609,
    HelpTopics = 57667,
};

constexpr int commandNumber(Command command)
{
    return static_cast<int>(command);
}

// The object name of a command's action ("command32775"), by which tests and tools find it.
inline QString commandObjectName(Command command)
{
    return QStringLiteral("command%1").arg(commandNumber(command));
}

} // namespace lumora
