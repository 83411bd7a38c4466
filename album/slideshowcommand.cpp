#include "album/slideshowcommand.h"

#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "dialogs/slideshowlauncher.h"
#include "platform/stringtable.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace lumora::SlideShowCommand {

quint32 run(CAlbumDoc &document, QWidget *owner)
{
    if (!document.isDatabaseOpen() || document.isEmpty())
        return E_UNEXPECTED;
    return SlideShowLauncher::start(document.slideShow(), document.databasePath(),
                                    document.albumId(), document.albumName(), owner);
}

void install(CMainFrame *frame)
{
    // Once per window.
    if (!frame || frame->command(kCommandId) || !frame->viewMenu())
        return;
    frame->viewMenu()->addSeparator();
    QAction *action = frame->viewMenu()->addAction(QObject::tr("Sl&ide Show..."));
    action->setObjectName(commandObjectName(kCommandId));
    action->setStatusTip(str(commandNumber(kCommandId)).section(QLatin1Char('\n'), 0, 0));
    frame->addCommand(kCommandId, action);

    QPointer<CAlbumDoc> doc(frame->document());
    auto refresh = [action, doc] {
        action->setEnabled(doc && doc->isDatabaseOpen() && !doc->isEmpty());
    };
    refresh();
    QObject::connect(frame->viewMenu(), &QMenu::aboutToShow, action, refresh);
    if (doc)
        connectToChanges(doc, action, refresh);
    QObject::connect(action, &QAction::triggered, frame, [frame, doc] {
        if (doc)
            run(*doc, frame);
    });
}

} // namespace lumora::SlideShowCommand
