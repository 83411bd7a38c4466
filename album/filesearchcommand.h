#pragma once

// The album's file search: the command "in Files..." (the Search for Pictures dialog for the
// open album, then the search at once) and the deferred request of kind 0 that other programs
// queue through SearchAddFiles. Both run FileSearch against the album document, whose
// add-picture operation stores each file and shows it in the views.

#include "acquire/filesearch.h"
#include "album/commands.h"
#include "album/docresult.h"

#include <QVariantMap>

class QWidget;

namespace lumora {

class CAlbumDoc;
class CMainFrame;

namespace FileSearchCommand {

inline constexpr Command kCommandId = Command::SearchFiles; // "in &Files..."
// Parameter of a queued request: the busy flag was taken for it when it was queued.
inline constexpr char kBusyTakenKey[] = "busyTaken";

// Adds "Search for Pictures" > "in &Files..." to the frame's Picture menu and registers the
// request handler of kind 0 on its document.
void install(CMainFrame *frame);
// Only the request handler (a document without a window).
void installRequestHandler(CAlbumDoc *document);

// The add step: stores one picture file through the document (at the end of the album).
FileSearch::AddFileStep addToDocument(CAlbumDoc &document);

// Runs one search on the document. busyTaken: the caller holds the document's busy flag
// already, and the search gives it back when it ends.
DocResult runSearch(CAlbumDoc &document, const FileSearchRequest &request, QWidget *owner,
                    bool busyTaken = false);

// The command: the dialog for the open album with the defaults, then the search. NothingToDo
// when the dialog was cancelled, Unexpected without an open album, Busy while an acquisition
// runs, Stopped when the user stopped the search.
DocResult runCommand(CAlbumDoc &document, QWidget *owner);

// Queues a search as deferred request 0 after taking the busy flag for it; Busy (nothing
// queued) while an acquisition runs or is queued already, Failed without an open album.
DocResult queueSearch(CAlbumDoc &document, const FileSearchRequest &request);

// Replaces the Load Picture question (tests answer it themselves); empty: the dialog.
void setAskLoadPicture(FileSearch::AskLoadPicture ask);
// Replaces what the search's workers do with each file (tests watch them); empty: the store's.
void setPrepareStep(PicturePipeline::PrepareStep step);
// Replaces the Search for Pictures dialog of the command (tests); returns false for Cancel.
using DialogRunner =
    std::function<bool(QWidget *owner, FileSearchRequest &request, const QString &albumName)>;
void setDialogRunner(DialogRunner runner);

} // namespace FileSearchCommand
} // namespace lumora
