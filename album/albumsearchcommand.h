#pragma once

// The album window's "in &Albums..." under "Search for Pictures": the search across albums runs
// in the library, so the command is there only for a window that the library opened (it holds
// the library as its controller). It shows the Search in Albums dialog with the database's
// album names and the current album chosen, then brings the library forward and hands it the
// search.

#include "album/commands.h"
#include "platform/automation.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace lumora {

class CAlbumDoc;
class CMainFrame;

namespace AlbumSearchCommand {

inline constexpr Command kCommandId = Command::SearchAlbums;

// Adds the command to the frame's "Search for Pictures" menu (after "in &Files...").
void install(CMainFrame *frame);

// Whether the command can run: an album is open and a controller is set.
bool isAvailable(const CAlbumDoc &document);

// Activate, then SearchAlbums(keywords, match all, album name) on the controller; the
// controller's status, E_POINTER without one.
quint32 forward(const AutomationObject &controller, const QString &keywords, bool matchAll,
                const QString &albumName);

// The command: the dialog, then forward(). S_FALSE when the dialog was cancelled,
// E_UNEXPECTED when the command is not available.
quint32 runCommand(CAlbumDoc &document, QWidget *owner);

// Replaces the dialog (tests): given the names and the current album, fills the choice and
// returns false for Cancel. Empty: the dialog.
struct Choice
{
    QString keywords;
    bool matchAll = false;
    QString albumName; // empty: all albums
};
using DialogRunner = std::function<bool(QWidget *owner, const QStringList &albumNames,
                                        const QString &currentAlbum, Choice &choice)>;
void setDialogRunner(DialogRunner runner);

} // namespace AlbumSearchCommand
} // namespace lumora
