#pragma once

// The editor's printing: "&Print...", "Print Pre&view" and "P&rint Setup...". The picture goes
// alone onto one page through the shared print dialog (CMNPrintDlg) and its page layouts: the
// dialog opens with the layout the view printed with last, and the layout chosen is remembered
// in the view for the next print.
//
// User-interface thread only.

#include "print/printpages.h"

#include <functional>

class QPrintPreviewDialog;
class QPrinter;

namespace lumora {

class CMNPrintDlg;
class CPicFrame;

namespace PicPrinting {

// The picture's page: what print() and the preview draw.
PictureSheet sheetOf(const CPicFrame &frame, PageLayout layout, bool forScreen);

// The dialog, then the page. True when the page was printed; false without a picture, when the
// dialog was cancelled or the printer failed (reported).
bool print(CPicFrame *frame);
// The page in the print preview, in the remembered layout.
bool preview(CPicFrame *frame);
// The printer setup.
void setup(CPicFrame *frame);

// Tests: replace running the dialog (true for Print) and the preview window; empty functions
// restore the real ones.
using DialogRunner = std::function<bool(CMNPrintDlg &dialog)>;
void setDialogRunner(DialogRunner runner);
using PreviewRunner = std::function<void(QPrintPreviewDialog &preview)>;
void setPreviewRunner(PreviewRunner runner);

} // namespace PicPrinting
} // namespace lumora
