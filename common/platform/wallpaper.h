#pragma once

// The desktop wallpaper: a picture file the desktop is told to show. Each desktop keeps the
// choice in its own settings, which its own tool writes (and which tells the running desktop):
//   GNOME, Budgie, Unity    gsettings set org.gnome.desktop.background picture-uri[-dark] URI
//   Cinnamon                gsettings set org.cinnamon.desktop.background picture-uri URI
//   MATE                    gsettings set org.mate.background picture-filename PATH
//   Xfce                    xfconf-query -c xfce4-desktop -p <each .../last-image> -s PATH
//   KDE Plasma              the shell's evaluateScript over D-Bus
//   any other               the command in the setting Settings/WallpaperCommand, its words
//                           (split as QProcess::splitCommand does, before "%1" is replaced by
//                           the file, so a path with blanks stays one argument; the file is
//                           added at the end when no word has "%1")
// The desktop is told by XDG_CURRENT_DESKTOP. Programs run with argument vectors, never a shell.
//
// User-interface thread (it waits for the tools, at most a few seconds each).

#include <QString>
#include <QStringList>

namespace lumora {

class Wallpaper
{
public:
    // "Lumora Wallpaper.bmp" in the user's data folder (the folder is made when missing).
    static QString filePath();
    // Tells the desktop to show the file; false when no way was found or a tool failed.
    static bool set(const QString &path);

    // One program run: the program and its arguments.
    struct Run
    {
        QString program;
        QStringList arguments;
    };
    // The runs that set the file on the desktop named (XDG_CURRENT_DESKTOP's value); empty
    // for Xfce and KDE, whose runs depend on what their settings hold, and for desktops with
    // neither a tool nor a command set.
    static QList<Run> commandRuns(const QString &desktop, const QString &path);
};

} // namespace lumora
