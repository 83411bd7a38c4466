#include "album/albumprint.h"

#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/picitem.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "print/printdialog.h"
#include "store/picdata.h"

#include <QAction>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPrintPreviewDialog>

#include <memory>

namespace lumora::AlbumPrinting {

namespace {

constexpr int kStringPage = 118; // "Page %1"
constexpr char kLayoutKey[] = "layout";
constexpr char kPrinterName[] = "albumPrinter";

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

// The frame's printer, kept for its lifetime so that Print Setup's choices last.
class PrinterHolder : public QObject
{
public:
    explicit PrinterHolder(QObject *parent) : QObject(parent)
    {
        setObjectName(QLatin1String(kPrinterName));
    }
    QPrinter printer{QPrinter::HighResolution};
};

CAlbumBaseView *activeView(CMainFrame *frame)
{
    return frame ? qobject_cast<CAlbumBaseView *>(frame->view()) : nullptr;
}

PagePrinter::Job jobFor(CAlbumBaseView *view, PageLayout layout, bool wholeAlbum, bool forScreen)
{
    CAlbumDoc *doc = view->document();
    PagePrinter::Job job;
    job.layout = layout;
    job.albumName = doc->albumName();
    job.pageLabel = str(kStringPage);
    job.wholeAlbum = wholeAlbum;
    job.pictureIndex = wholeAlbum ? -1 : view->selectedIndex();
    job.forScreen = forScreen;
    return job;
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

PageLayout rememberedLayout(const CAlbumBaseView *view)
{
    const QVariant value = view->printLayout().value(QLatin1String(kLayoutKey));
    return value.isValid() ? pageLayoutOf(value.toInt()) : PageLayout::Medium;
}

void setRememberedLayout(CAlbumBaseView *view, PageLayout layout)
{
    QVariantMap map = view->printLayout();
    map.insert(QLatin1String(kLayoutKey), int(layout));
    view->setPrintLayout(map);
}

QPrinter *printerOf(CMainFrame *frame)
{
    auto *holder = dynamic_cast<PrinterHolder *>(
        frame->findChild<QObject *>(QLatin1String(kPrinterName), Qt::FindDirectChildrenOnly));
    if (!holder)
        holder = new PrinterHolder(frame);
    return &holder->printer;
}

// ---------------------------------------------------------------------------------------------
// DocumentPrintSource

int DocumentPrintSource::count() const
{
    return m_document.count();
}

PrintedPicture DocumentPrintSource::picture(int index)
{
    PrintedPicture printed;
    CPicItem *item = m_document.itemAt(index);
    if (!item)
        return printed;
    if (const PictureRecord *record = item->record()) {
        printed.name = record->name;
        printed.dateCreated = record->dateCreated;
        printed.source = record->source;
        printed.notes = record->description;
    }
    return printed;
}

QImage DocumentPrintSource::image(int index, bool forScreen, const QSize &box)
{
    CPicItem *item = m_document.itemAt(index);
    CPicData data;
    if (!item || !m_document.readStoredPicture(item->picId(), data))
        return QImage();
    return printImageOf(data, forScreen, box);
}

// ---------------------------------------------------------------------------------------------
// The commands

bool print(CAlbumBaseView *view, bool wholeAlbum)
{
    CMainFrame *frame = view ? view->frame() : nullptr;
    CAlbumDoc *doc = view ? view->document() : nullptr;
    if (!frame || !doc || !doc->isDatabaseOpen())
        return false;
    if (!wholeAlbum && !view->selectedItem())
        return false;
    QPrinter *printer = printerOf(frame);
    const PageLayout remembered = rememberedLayout(view);

    CMNPrintDlg dialog(printer, frame);
    dialog.setPageLayout(offeredLayout(remembered, wholeAlbum));
    dialog.setAlbumFlag(wholeAlbum);
    if (wholeAlbum) {
        dialog.setMinMax(1, 9999);
    } else {
        dialog.setMinMax(1, 1);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    }
    QPointer<CAlbumBaseView> guard(view);
    const bool accepted =
        dialogRunner() ? dialogRunner()(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || !guard || !guard->document())
        return false;
    const PageLayout chosen = dialog.pageLayout();
    setRememberedLayout(view, lumora::rememberedLayout(remembered, chosen, wholeAlbum));

    // Printing gets the memory the cache held.
    doc->emptyCache();
    DocumentPrintSource source(*doc);
    PagePrinter pages(source, jobFor(view, chosen, wholeAlbum, false));
    int from = 1;
    int to = 0;
    if (wholeAlbum && printer->printRange() == QPrinter::PageRange) {
        from = printer->fromPage();
        to = printer->toPage();
    }
    if (!pages.print(printer, from, to)) {
        UserMessage::post(QObject::tr("The pages could not be printed on %1.")
                              .arg(printer->outputFileName().isEmpty() ? printer->printerName()
                                                                       : printer->outputFileName()),
                          Severity::Warning);
        return false;
    }
    return true;
}

bool preview(CAlbumBaseView *view)
{
    CMainFrame *frame = view ? view->frame() : nullptr;
    CAlbumDoc *doc = view ? view->document() : nullptr;
    if (!frame || !doc || !doc->isDatabaseOpen())
        return false;
    QPrinter *printer = printerOf(frame);
    const PageLayout layout = rememberedLayout(view);
    doc->emptyCache();
    QPrintPreviewDialog dialog(printer, frame);
    dialog.setObjectName(QStringLiteral("printPreview"));
    QPointer<CAlbumBaseView> guard(view);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [guard, layout](QPrinter *target) {
                         if (!guard || !guard->document())
                             return;
                         DocumentPrintSource source(*guard->document());
                         PagePrinter pages(source, jobFor(guard, layout, true, true));
                         pages.print(target);
                     });
    if (previewRunner())
        previewRunner()(dialog);
    else
        dialog.exec();
    return true;
}

void install(CMainFrame *frame)
{
    if (!frame)
        return;
    QPointer<CMainFrame> guard(frame);
    auto add = [frame, guard](QMenu *menu, QAction *before, Command id, const QString &text,
                              const QKeySequence &keys, std::function<void(CAlbumBaseView *)> run) {
        auto *action = new QAction(text, frame);
        action->setObjectName(commandObjectName(id));
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (menu)
            menu->insertAction(before, action);
        else
            frame->addAction(action);
        QObject::connect(action, &QAction::triggered, frame, [guard, run] {
            if (CAlbumBaseView *view = activeView(guard))
                run(view);
        });
        frame->addCommand(id, action);
        return action;
    };
    QMenu *file = frame->fileMenu();
    QAction *exit = file && !file->actions().isEmpty() ? file->actions().constLast() : nullptr;
    add(file, exit, Command::PrintAlbum, QObject::tr("&Print Album..."),
        QKeySequence(Qt::CTRL | Qt::Key_P), [](CAlbumBaseView *view) { print(view, true); });
    add(nullptr, nullptr, Command::PrintAlbumDirect, QString(), QKeySequence(),
        [](CAlbumBaseView *view) { print(view, true); });
    add(file, exit, Command::PrintPreview, QObject::tr("Print Pre&view"), QKeySequence(),
        [](CAlbumBaseView *view) { preview(view); });
    add(file, exit, Command::PrintSetup, QObject::tr("P&rint Setup..."), QKeySequence(),
        [guard](CAlbumBaseView *) {
            if (!guard)
                return;
            QPageSetupDialog setup(printerOf(guard), guard);
            setup.exec();
        });
    if (file && exit)
        file->insertSeparator(exit);
    add(frame->pictureMenu(), nullptr, Command::PrintPicture, QObject::tr("&Print Picture..."),
        QKeySequence(), [](CAlbumBaseView *view) { print(view, false); });

    auto update = [guard] {
        if (!guard)
            return;
        CAlbumDoc *doc = guard->document();
        const bool open = doc && doc->isDatabaseOpen();
        for (Command id : {Command::PrintAlbum, Command::PrintAlbumDirect, Command::PrintPreview}) {
            if (QAction *a = guard->command(id))
                a->setEnabled(open);
        }
        if (QAction *a = guard->command(Command::PrintPicture))
            a->setEnabled(open && !doc->isEmpty()); // with no selection it prints nothing
    };
    if (CAlbumDoc *doc = frame->document())
        connectToChanges(doc, frame, update);
    if (QMenu *picture = frame->pictureMenu())
        QObject::connect(picture, &QMenu::aboutToShow, frame, update);
    if (file)
        QObject::connect(file, &QMenu::aboutToShow, frame, update);
    update();
}

} // namespace lumora::AlbumPrinting
