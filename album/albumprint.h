#pragma once

// The album's printing: "&Print Album..." (Ctrl+P, and the direct-print command), "Print
// Pre&view", "&Print Picture..." and "P&rint Setup...". The active view prints: the whole album
// several pictures to a page, or its selected picture alone, through the shared print dialog
// (CMNPrintDlg) and its page layouts (print/printpages.h). Each view remembers the layout of its
// last print; one picture is offered Large (or Full Page), and a small or medium choice made
// for albums survives printing a single picture large.
//
// Other programs print an album through the automation object's PrintAlbum, a deferred request
// that posts the print command to the window.
//
// User-interface thread only.

#include "print/printpages.h"

#include <functional>

class QPrinter;
class QPrintPreviewDialog;

namespace lumora {

class CAlbumBaseView;
class CAlbumDoc;
class CMainFrame;
class CMNPrintDlg;

namespace AlbumPrinting {

// Adds the four commands to the frame (File menu, and Print Picture to the Picture menu).
void install(CMainFrame *frame);

// The layout the view remembers (Medium before its first print).
PageLayout rememberedLayout(const CAlbumBaseView *view);
void setRememberedLayout(CAlbumBaseView *view, PageLayout layout);

// The printer a frame prints on (what Print Setup changed); made on first use.
QPrinter *printerOf(CMainFrame *frame);

// Print the view's album (wholeAlbum) or its selected picture: the dialog, then the pages. True
// when pages were printed; false when there was nothing to print, the dialog was cancelled or
// the printer failed (reported).
bool print(CAlbumBaseView *view, bool wholeAlbum);
// The whole album in the print preview.
bool preview(CAlbumBaseView *view);

// Tests: replace running the dialog (true for Print) and the preview window; empty functions
// restore the real ones. The dialog is set up as it would be shown.
using DialogRunner = std::function<bool(CMNPrintDlg &dialog)>;
void setDialogRunner(DialogRunner runner);
using PreviewRunner = std::function<void(QPrintPreviewDialog &preview)>;
void setPreviewRunner(PreviewRunner runner);

// The album's pictures as the pages read them: records from the items, stored image 0 read
// from the database as each is drawn.
class DocumentPrintSource : public PrintSource
{
public:
    explicit DocumentPrintSource(CAlbumDoc &document) : m_document(document) {}
    int count() const override;
    PrintedPicture picture(int index) override;
    QImage image(int index, bool forScreen, const QSize &box) override;

private:
    CAlbumDoc &m_document;
};

} // namespace AlbumPrinting
} // namespace lumora
