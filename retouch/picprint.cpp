#include "retouch/picprint.h"

#include "imaging/usermessage.h"
#include "print/printdialog.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picview.h"

#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>
#include <QPrintPreviewDialog>

namespace lumora::PicPrinting {

namespace {

DialogRunner &dialogRunner()
{
    static DialogRunner runner;
    return runner;
}

PreviewRunner &previewRunner()
{
    static PreviewRunner runner;
    return runner;
}

} // namespace

void setDialogRunner(DialogRunner runner)
{
    dialogRunner() = std::move(runner);
}

void setPreviewRunner(PreviewRunner runner)
{
    previewRunner() = std::move(runner);
}

PictureSheet sheetOf(const CPicFrame &frame, PageLayout layout, bool forScreen)
{
    const CPicDoc *doc = frame.document();
    // The page is drawn from a copy: decompressing or preparing it for the screen must not
    // touch the document's picture.
    CPicData picture;
    QImage image;
    if (picture.copyFrom(doc->image()))
        image = printImageOf(picture, forScreen, QSize());
    return PictureSheet(std::move(image), doc->properties().name, layout);
}

bool print(CPicFrame *frame)
{
    if (!frame || !frame->document()->hasImage())
        return false;
    QPrinter *printer = frame->printer();
    CMNPrintDlg dialog(printer, frame);
    dialog.setPageLayout(frame->view()->printLayout());
    dialog.setMinMax(1, 1);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    QPointer<CPicFrame> guard(frame);
    const bool accepted =
        dialogRunner() ? dialogRunner()(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || !guard || !guard->document()->hasImage())
        return false;
    const PageLayout chosen = dialog.pageLayout();
    frame->view()->setPrintLayout(chosen);
    PictureSheet sheet = sheetOf(*frame, chosen, false);
    if (!sheet.print(printer)) {
        UserMessage::post(QObject::tr("The pages could not be printed on %1.")
                              .arg(printer->outputFileName().isEmpty() ? printer->printerName()
                                                                       : printer->outputFileName()),
                          Severity::Warning);
        return false;
    }
    return true;
}

bool preview(CPicFrame *frame)
{
    if (!frame || !frame->document()->hasImage())
        return false;
    QPrintPreviewDialog dialog(frame->printer(), frame);
    dialog.setObjectName(QStringLiteral("printPreview"));
    QPointer<CPicFrame> guard(frame);
    const PageLayout layout = frame->view()->printLayout();
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [guard, layout](QPrinter *target) {
                         if (!guard || !guard->document()->hasImage())
                             return;
                         sheetOf(*guard, layout, true).print(target);
                     });
    if (previewRunner())
        previewRunner()(dialog);
    else
        dialog.exec();
    return true;
}

void setup(CPicFrame *frame)
{
    if (!frame)
        return;
    QPageSetupDialog dialog(frame->printer(), frame);
    dialog.exec();
}

} // namespace lumora::PicPrinting
