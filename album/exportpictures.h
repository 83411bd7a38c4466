#pragma once

// "Export to Files...": every picture of the album written to a file of its own, in a folder
// named after the album inside the program's picture folder, and the file-name making that
// export folders and files and the default name of "Save to File..." share.
//
// User-interface thread only (the progress dialog handles events between pictures).

#include <QChar>
#include <QString>

class QWidget;

namespace lumora {

class CAlbumDoc;

// A name for a file or folder from a text: at most 256 characters, leading blanks left out,
// each of " % * / : < > ? \ | replaced by the replacement (left out when it is null), trailing
// blanks cut.
QString makeFileName(const QString &text, QChar replacement = QChar());

// Where exported albums go: "Lumora" inside the user's pictures folder.
QString defaultExportBase();

struct ExportOutcome
{
    int written = 0;
    int failed = 0;
    bool cancelled = false;    // Stop was pressed
    bool folderFailed = false; // the folder could not be made: nothing was written
    QString folder;            // the album's folder, without a trailing separator
};

// Writes every picture of the album into base/<album name>/ (both made when missing): stored
// image files byte for byte (a file reference's file as it is), bitmaps as Windows bitmap
// files; named after the pictures, "Picture %1" for unnamed ones, " (2)", " (3)", ... for names
// taken already. A picture that cannot be read, created or written is counted and the export
// goes on; a file that could not be written whole is removed. At the end the messages give the
// count of failures and of files written. owner: the progress dialog's window (none: no
// dialog). An empty album does nothing.
ExportOutcome exportPictures(CAlbumDoc &document, QWidget *owner,
                             const QString &base = defaultExportBase());

} // namespace lumora
