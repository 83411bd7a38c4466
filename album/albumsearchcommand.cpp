#include "album/albumsearchcommand.h"

#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "database/database.h"
#include "dialogs/searchalbumsdialog.h"
#include "store/albumset.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace lumora::AlbumSearchCommand {

namespace {

DialogRunner &dialogOverride()
{
    static DialogRunner runner;
    return runner;
}

bool runDialog(QWidget *owner, const QStringList &names, const QString &current, Choice &choice)
{
    if (dialogOverride())
        return dialogOverride()(owner, names, current, choice);
    SearchAlbumsDialog dialog(owner, names, current);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.keywords = dialog.keywords();
    choice.matchAll = dialog.matchAll();
    choice.albumName = dialog.albumName();
    return true;
}

// Every album name of the database, in shelf order.
QStringList albumNames(CAlbumDoc &document)
{
    QStringList names;
    Database *db = document.database();
    if (!db)
        return names;
    CAlbumSet albums(db, CAlbumSet::Binding::NamesOnly);
    if (albums.openAll()) {
        for (; !albums.isEOF(); albums.moveNext())
            names << albums.albumName();
    }
    albums.close();
    return names;
}

} // namespace

bool isAvailable(const CAlbumDoc &document)
{
    return document.isDatabaseOpen() && !document.controller().isNull();
}

quint32 forward(const AutomationObject &controller, const QString &keywords, bool matchAll,
                const QString &albumName)
{
    if (controller.isNull())
        return E_POINTER;
    // Copies: the document may change its controller while the calls wait.
    const AutomationObject library = controller;
    library.call(QStringLiteral("Activate"));
    return library.invoke(QStringLiteral("SearchAlbums"), keywords, matchAll, albumName).status();
}

quint32 runCommand(CAlbumDoc &document, QWidget *owner)
{
    if (!isAvailable(document))
        return E_UNEXPECTED;
    QPointer<CAlbumDoc> doc(&document);
    Choice choice;
    if (!runDialog(owner, albumNames(document), document.albumName(), choice))
        return S_FALSE;
    if (!doc || !isAvailable(*doc))
        return E_UNEXPECTED;
    return forward(doc->controller(), choice.keywords, choice.matchAll, choice.albumName);
}

void setDialogRunner(DialogRunner runner)
{
    dialogOverride() = std::move(runner);
}

void install(CMainFrame *frame)
{
    if (!frame || frame->command(kCommandId))
        return;
    QMenu *search = frame->pictureMenu()->findChild<QMenu *>(
        QStringLiteral("menuSearchForPictures"), Qt::FindDirectChildrenOnly);
    if (!search)
        search = frame->pictureMenu()->addMenu(QObject::tr("Search for Pictures"));
    QAction *albums = search->addAction(QObject::tr("in &Albums..."));
    albums->setObjectName(commandObjectName(kCommandId));
    frame->addCommand(kCommandId, albums);
    QPointer<CAlbumDoc> doc(frame->document());
    QPointer<QAction> action(albums);
    // Shown only where the library opened the window; looked at whenever the menu opens.
    auto refresh = [action, doc] {
        if (action)
            action->setVisible(doc && isAvailable(*doc));
    };
    QObject::connect(search, &QMenu::aboutToShow, albums, refresh);
    QObject::connect(frame->pictureMenu(), &QMenu::aboutToShow, albums, refresh);
    QObject::connect(albums, &QAction::triggered, frame, [frame, doc] {
        if (doc)
            runCommand(*doc, frame);
    });
    refresh();
}

} // namespace lumora::AlbumSearchCommand
