// CAlbumBaseView: the Edit and View commands, the frame's menus for them and the picture's
// context menu.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/picitem.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

namespace lumora {

using namespace baseview;

void CAlbumBaseView::installCommands(CMainFrame *frame)
{
    if (!frame)
        return;
    QPointer<CMainFrame> guard(frame);
    auto activeView = [guard]() -> CAlbumBaseView * {
        return guard ? qobject_cast<CAlbumBaseView *>(guard->view()) : nullptr;
    };

    struct EditCommand
    {
        int id;
        const char *text;
        QList<QKeySequence> keys;
    };
    const EditCommand edit[] = {
        {CommandEditCut,
         QT_TR_NOOP("Cu&t"),
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {CommandEditCopy,
         QT_TR_NOOP("&Copy"),
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {CommandEditPaste,
         QT_TR_NOOP("&Paste"),
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {CommandEditDelete, QT_TR_NOOP("&Delete"), {QKeySequence(Qt::Key_Delete)}},
    };
    QMenu *editMenu = frame->editMenu();
    QList<QAction *> editActions;
    for (const EditCommand &command : edit) {
        if (frame->command(command.id))
            continue; // the frame handles it already
        auto *action = new QAction(QString::fromUtf8(command.text), frame);
        action->setShortcuts(command.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = command.id;
        QObject::connect(action, &QAction::triggered, frame, [activeView, id] {
            if (CAlbumBaseView *view = activeView())
                view->handleCommand(id);
        });
        if (editMenu)
            editMenu->addAction(action);
        else
            frame->addAction(action);
        frame->addCommand(id, action);
        editActions.append(action);
    }
    if (editMenu) {
        QObject::connect(editMenu, &QMenu::aboutToShow, frame, [activeView, frame] {
            CAlbumBaseView *view = activeView();
            for (int id : {int(CommandEditCut), int(CommandEditCopy), int(CommandEditDelete)}) {
                if (QAction *a = frame->command(id))
                    a->setEnabled(view && view->canCopy());
            }
            if (QAction *a = frame->command(CommandEditPaste))
                a->setEnabled(view && view->canPaste());
        });
        // Shortcuts work whatever the menu last showed; the views check for a selection.
        QObject::connect(editMenu, &QMenu::aboutToHide, frame, [editActions] {
            for (QAction *a : editActions)
                a->setEnabled(true);
        });
    }

    struct SizeCommand
    {
        int id;
        const char *text;
    };
    const SizeCommand sizes[] = {
        {CommandViewSmall, "&Small"},
        {CommandViewMedium, "&Medium"},
        {CommandViewLarge, "&Large"},
    };
    QMenu *viewMenu = frame->viewMenu();
    auto *group = new QActionGroup(frame);
    for (const SizeCommand &command : sizes) {
        if (frame->command(command.id))
            continue;
        auto *action = new QAction(QString::fromUtf8(command.text), group);
        action->setCheckable(true);
        const int code = viewCodeForCommand(command.id);
        CAlbumBaseView *view = activeView();
        action->setChecked(view ? view->viewCode() == code : code == ButtonMediumView);
        QObject::connect(action, &QAction::triggered, frame,
                         [guard, code] { switchView(guard, code); });
        if (viewMenu)
            viewMenu->addAction(action);
        else
            frame->addAction(action);
        frame->addCommand(command.id, action);
    }
}

void CAlbumBaseView::contextMenuEvent(QContextMenuEvent *event)
{
    noteActivity();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The key names no place in the view: the menu is the selected picture's, at its cell.
        const int index = selectedIndex();
        if (index < 0)
            return;
        makeVisible(index);
        showContextMenu(mapToGlobal(pictureRect(cellRect(index)).center()));
        return;
    }
    const ViewHit hit = hitTest(event->pos());
    if (hit.kind != ViewHit::Picture && hit.kind != ViewHit::CellButton)
        return;
    selectIndex(hit.index);
    showContextMenu(event->globalPos());
}

void CAlbumBaseView::showContextMenu(const QPoint &globalPos)
{
    struct Entry
    {
        int id;
        const char *text;
    };
    static const Entry entries[] = {
        {CommandOpenPicture, "&Open"},
        {CommandRotateLeft, "Rotate &Left"},
        {CommandRotateRight, "Rotate &Right"},
        {CommandEditCut, "Cu&t"},
        {CommandEditCopy, "&Copy"},
        {CommandEditPaste, "&Paste"},
        {CommandEditDelete, "&Delete"},
        {CommandSaveToFile, "&Save to File..."},
        {CommandPrintPicture, "&Print Picture..."},
        {CommandSendMail, "Send &Mail..."},
        {CommandSetWallpaper, "Set as &Wallpaper"},
        {CommandProperties, "P&roperties..."},
    };
    QMenu menu(this);
    CMainFrame *owner = frame();
    QPointer<CAlbumBaseView> self(this);
    for (const Entry &entry : entries) {
        QAction *action = menu.addAction(QString::fromUtf8(entry.text));
        bool enabled = false;
        QAction *command = owner ? owner->command(entry.id) : nullptr;
        if (entry.id == CommandEditPaste)
            enabled = canPaste();
        else if (entry.id == CommandEditCut || entry.id == CommandEditCopy ||
                 entry.id == CommandEditDelete)
            enabled = canCopy();
        else
            enabled = command && command->isEnabled();
        action->setEnabled(enabled);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->runCommand(id);
        });
    }
    if (entries[0].id == CommandOpenPicture)
        menu.setDefaultAction(menu.actions().value(0));
    menu.exec(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CAlbumBaseView::runCommand(int commandId)
{
    CMainFrame *owner = frame();
    if (owner && owner->command(commandId))
        return owner->runCommand(commandId);
    return handleCommand(commandId);
}

bool CAlbumBaseView::handleCommand(int commandId)
{
    switch (commandId) {
    case CommandEditCopy:
        if (!canCopy())
            return false;
        copy();
        return true;
    case CommandEditCut:
        if (!canCopy())
            return false;
        cut();
        return true;
    case CommandEditPaste:
        if (!canPaste())
            return false;
        paste();
        return true;
    case CommandEditDelete:
        if (!canCopy())
            return false;
        deleteSelected();
        return true;
    case CommandViewSmall:
    case CommandViewMedium:
    case CommandViewLarge:
        return switchView(frame(), viewCodeForCommand(commandId)) != nullptr;
    default:
        return false;
    }
}

void CAlbumBaseView::deleteSelected()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    m_document->removePicture(item, true, true);
    clampFirstIndex();
    makeVisible(selectedIndex());
}

} // namespace lumora
