#include "album/filesearchcommand.h"

#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "dialogs/filesearchwindow.h"
#include "dialogs/searchpicturesdialog.h"
#include "imaging/usermessage.h"
#include "store/picdata.h"
#include "store/picturestore.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <memory>

namespace lumora::FileSearchCommand {

namespace {

FileSearch::AskLoadPicture &askOverride()
{
    static FileSearch::AskLoadPicture ask;
    return ask;
}

PicturePipeline::PrepareStep &prepareOverride()
{
    static PicturePipeline::PrepareStep step;
    return step;
}

DialogRunner &dialogOverride()
{
    static DialogRunner runner;
    return runner;
}

bool runDialog(QWidget *owner, FileSearchRequest &request, const QString &albumName)
{
    if (dialogOverride())
        return dialogOverride()(owner, request, albumName);
    QString chosen = albumName;
    SearchPicturesDialog dialog(owner, &request, &chosen, false, {albumName}, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

// The search's own status (it also answers lumora-db) in the document's terms.
DocResult resultOfSearch(quint32 status)
{
    switch (status) {
    case S_OK:
        return DocResult::Done;
    case S_FALSE:
        return DocResult::NothingToDo;
    case E_ABORT:
        return DocResult::Stopped;
    case E_BUSY:
        return DocResult::Busy;
    default:
        return DocResult::Failed;
    }
}

void updateEnabled(QAction *action, CAlbumDoc *document)
{
    if (action)
        action->setEnabled(document && document->isDatabaseOpen() && !document->isBusy());
}

} // namespace

FileSearch::AddFileStep addToDocument(CAlbumDoc &document)
{
    // The document may go away while the search handles events; the search then ends.
    QPointer<CAlbumDoc> doc(&document);
    return [doc](const QString &path, const AddFileOptions &options) -> quint32 {
        if (!doc)
            return E_ABORT;
        if (options.prepared && options.prepared->matches(path, options))
            return statusOf(doc->addPictureFile(*options.prepared));
        PreparedPictureFile prepared;
        preparePictureFile(path, options, prepared);
        return statusOf(doc->addPictureFile(prepared));
    };
}

DocResult runSearch(CAlbumDoc &document, const FileSearchRequest &request, QWidget *owner,
                    bool busyTaken)
{
    QPointer<CAlbumDoc> doc(&document);
    BusyHooks busy;
    busy.tryBegin = [doc, busyTaken] { return busyTaken || (doc && doc->beginBusy()); };
    busy.end = [doc] {
        if (doc)
            doc->endBusy();
    };
    FileSearch search(request, addToDocument(document), busy);
    search.setFeedback(FileSearchWindow::forWindow(owner));
    if (askOverride())
        search.setAskLoadPicture(askOverride());
    if (prepareOverride())
        search.setPrepareStep(prepareOverride());
    // The first picture this search adds is the album's last one: the views turn to it.
    search.setFirstPictureAdded([doc] {
        if (doc && !doc->isEmpty())
            doc->selectPicture(doc->items().last()->picId());
    });
    return resultOfSearch(search.run());
}

DocResult runCommand(CAlbumDoc &document, QWidget *owner)
{
    if (!document.isDatabaseOpen())
        return DocResult::Unexpected;
    if (document.isBusy())
        return DocResult::Busy;
    FileSearchRequest request = FileSearchRequest::forCommand();
    if (!runDialog(owner, request, document.albumName()))
        return DocResult::NothingToDo;
    return runSearch(document, request, owner);
}

DocResult queueSearch(CAlbumDoc &document, const FileSearchRequest &request)
{
    // Without an album there is nowhere to add pictures: no search, no window.
    if (!document.isDatabaseOpen())
        return DocResult::Failed;
    // Taken now, so that a second request sent before this one runs is refused too instead of
    // adding every picture a second time.
    if (!document.beginBusy())
        return DocResult::Busy;
    QVariantMap parameters = request.toParameters();
    parameters.insert(QLatin1String(kBusyTakenKey), true);
    document.postDeferredRequest(DeferredRequestKind::FileSearch, parameters);
    return DocResult::Done;
}

void installRequestHandler(CAlbumDoc *document)
{
    if (!document)
        return;
    document->setRequestHandler(
        DeferredRequestKind::FileSearch,
        [](CAlbumDoc &doc, const QVariantMap &parameters) -> DocResult {
            const bool taken = parameters.value(QLatin1String(kBusyTakenKey)).toBool();
            return runSearch(doc, FileSearchRequest::fromParameters(parameters), doc.mainWindow(),
                             taken);
        });
}

void install(CMainFrame *frame)
{
    // Once per window: a second call would add a second menu.
    if (!frame || frame->command(kCommandId))
        return;
    CAlbumDoc *document = frame->document();
    installRequestHandler(document);

    QMenu *search = frame->pictureMenu()->addMenu(QObject::tr("Search for Pictures"));
    search->setObjectName(QStringLiteral("menuSearchForPictures"));
    QAction *files = search->addAction(QObject::tr("in &Files..."));
    files->setObjectName(commandObjectName(kCommandId));
    frame->addCommand(kCommandId, files);

    QPointer<QAction> action(files);
    QPointer<CAlbumDoc> doc(document);
    auto refresh = [action, doc] { updateEnabled(action, doc); };
    QObject::connect(search, &QMenu::aboutToShow, files, refresh);
    QObject::connect(frame->pictureMenu(), &QMenu::aboutToShow, files, refresh);
    if (document) {
        connectToChanges(document, files, refresh);
        QObject::connect(document, &CAlbumDoc::titleChanged, files, refresh);
    }
    QObject::connect(files, &QAction::triggered, frame, [frame, doc] {
        if (doc)
            runCommand(*doc, frame);
    });
    refresh();
}

void setAskLoadPicture(FileSearch::AskLoadPicture ask)
{
    askOverride() = std::move(ask);
}

void setPrepareStep(PicturePipeline::PrepareStep step)
{
    prepareOverride() = std::move(step);
}

void setDialogRunner(DialogRunner runner)
{
    dialogOverride() = std::move(runner);
}

} // namespace lumora::FileSearchCommand
