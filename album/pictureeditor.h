#pragma once

// The album's "&Open Picture" (Enter, double click, the cell button Open): the selected picture
// in the picture editor. The item's connection to an editor is reused while that editor runs;
// otherwise a running editor showing the picture is found by its PicID; otherwise a new editor
// is created, given the album as its controller (it calls Notify when it stores the picture)
// and asked to load the picture. The item closes its editor when it leaves the album.

#include "album/commands.h"
#include "album/docresult.h"
#include "platform/automation.h"

#include <QDBusConnection>

namespace lumora {

class CAlbumDoc;
class CMainFrame;
class CPicItem;

namespace PictureEditor {

inline constexpr Command kCommandId = Command::OpenPicture;

// Adds "&Open Picture" to the frame's Picture menu; the views' Enter, double click and cell
// button run it through the frame.
void install(CMainFrame *frame);

// The reference the editor calls back (the album's own automation object); none: the editor
// is opened without a controller. The bus connection is the one editors are spoken to on.
void setControllerReference(CAlbumDoc *document, const AutomationRef &reference,
                            const QDBusConnection &bus = QDBusConnection::sessionBus());
AutomationRef controllerReference(const CAlbumDoc *document);

// Opens the item's picture: Done when an editor shows it; NothingToDo for an item without
// identifier; Failed when no editor could be created or it could not load the picture
// ("Failed to open the picture" is then shown).
DocResult openPicture(CAlbumDoc &document, CPicItem *item);

} // namespace PictureEditor
} // namespace lumora
