#pragma once

// The commands on the selected picture of the album window and on the whole album: "Rotate
// &Left", "Rotate &Right", "&Save to File...", "Send &Mail...", "Set as &Wallpaper",
// "P&roperties..." (Picture menu, context menu, cell buttons), "&Export to Files..." (Album
// menu) and "from &File..." (Load Pictures). What they change goes through the document;
// these are the dialogs and files around it.
//
// User-interface thread only.

#include "album/exportpictures.h"

#include <QString>

#include <functional>

class QWidget;

namespace lumora {

class CAlbumBaseView;
class CMainFrame;
class CPicturePropertiesDialog;

namespace PictureCommands {

// Adds the commands to the frame's menus and registers them under their numbers.
void install(CMainFrame *frame);

// Each acts on the view's selected picture; false when nothing was done.
bool rotate(CAlbumBaseView *view, int degrees);
bool saveToFile(CAlbumBaseView *view);
bool sendMail(CAlbumBaseView *view);
bool setWallpaper(CAlbumBaseView *view);
bool properties(CAlbumBaseView *view);
bool addFromFile(CAlbumBaseView *view);
ExportOutcome exportToFiles(CMainFrame *frame);

// The file a mailed picture is attached as: the referenced file itself, else a file of this
// run's temporary folder named after the picture, holding the stored bytes or a bitmap. Empty
// when it cannot be made.
QString mailAttachment(CAlbumBaseView *view);

// Tests: the dialogs' places (true for OK); empty functions restore the real dialogs.
using SaveDialogRunner =
    std::function<bool(QWidget *owner, QString *path, int *format, int *bits, int *quality)>;
void setSaveDialogRunner(SaveDialogRunner runner);
using OpenDialogRunner = std::function<bool(QWidget *owner, QString *path, bool *preview,
                                            bool *storeCopy, bool *storeThumbnail)>;
void setOpenDialogRunner(OpenDialogRunner runner);
using PropertiesRunner = std::function<bool(CPicturePropertiesDialog &dialog)>;
void setPropertiesRunner(PropertiesRunner runner);
// Where Export to Files writes (empty: defaultExportBase()).
void setExportBase(const QString &base);

} // namespace PictureCommands
} // namespace lumora
