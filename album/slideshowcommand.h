#pragma once

// The album window's "Sl&ide Show...": the open album shown by the slide show, through the
// shared launcher and the document's remembered slide-show connection (so that the next show
// reuses the running one).

#include "album/commands.h"

#include <QtGlobal>

class QWidget;

namespace lumora {

class CAlbumDoc;
class CMainFrame;

namespace SlideShowCommand {

inline constexpr Command kCommandId = Command::SlideShow;

// Adds the command to the frame's View menu, enabled while the album has pictures.
void install(CMainFrame *frame);

// The command: S_OK when the show runs; E_CANCELLED when the options were cancelled; any other
// failure has been shown (16020). E_UNEXPECTED, with nothing shown, without pictures.
quint32 run(CAlbumDoc &document, QWidget *owner);

} // namespace SlideShowCommand
} // namespace lumora
