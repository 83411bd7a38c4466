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
        Command id;
        const char *text;
        QList<QKeySequence> keys;
    };
    const EditCommand edit[] = {
        {Command::EditCut,
         QT_TR_NOOP("Cu&t"),
         {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {Command::EditCopy,
         QT_TR_NOOP("&Copy"),
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {Command::EditPaste,
         QT_TR_NOOP("&Paste"),
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {Command::EditDelete, QT_TR_NOOP("&Delete"), {QKeySequence(Qt::Key_Delete)}},
    };
    QMenu *editMenu = frame->editMenu();
    QList<QAction *> editActions;
    for (const EditCommand &command : edit) {
        if (frame->command(command.id))
            continue; // the frame handles it already
        auto *action = new QAction(QString::fromUtf8(command.text), frame);
        action->setShortcuts(command.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const Command id = command.id;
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
            for (Command id : {Command::EditCut, Command::EditCopy, Command::EditDelete}) {
                if (QAction *a = frame->command(id))
                    a->setEnabled(view && view->canCopy());
            }
            if (QAction *a = frame->command(Command::EditPaste))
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
        Command id;
        const char *text;
    };
    const SizeCommand sizes[] = {
        {Command::ViewSmall, "&Small"},
        {Command::ViewMedium, "&Medium"},
        {Command::ViewLarge, "&Large"},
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
        Command id;
        const char *text;
    };
    static const Entry entries[] = {
        {Command::OpenPicture, "&Open"},
        {Command::RotateLeft, "Rotate &Left"},
        {Command::RotateRight, "Rotate &Right"},
        {Command::EditCut, "Cu&t"},
        {Command::EditCopy, "&Copy"},
        {Command::EditPaste, "&Paste"},
        {Command::EditDelete, "&Delete"},
        {Command::SaveToFile, "&Save to File..."},
        {Command::PrintPicture, "&Print Picture..."},
        {Command::SendMail, "Send &Mail..."},
        {Command::SetWallpaper, "Set as &Wallpaper"},
        {Command::Properties, "P&roperties..."},
    };
    QMenu menu(this);
    CMainFrame *owner = frame();
    QPointer<CAlbumBaseView> self(this);
    for (const Entry &entry : entries) {
        QAction *action = menu.addAction(QString::fromUtf8(entry.text));
        bool enabled = false;
        QAction *command = owner ? owner->command(entry.id) : nullptr;
        if (entry.id == Command::EditPaste)
            enabled = canPaste();
        else if (entry.id == Command::EditCut || entry.id == Command::EditCopy ||
                 entry.id == Command::EditDelete)
            enabled = canCopy();
        else
            enabled = command && command->isEnabled();
        action->setEnabled(enabled);
        const Command id = entry.id;
        connect(action, &QAction::triggered, this, [self, id] {
            if (self)
                self->runCommand(id);
        });
    }
    if (entries[0].id == Command::OpenPicture)
        menu.setDefaultAction(menu.actions().value(0));
    menu.exec(globalPos);
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CAlbumBaseView::runCommand(Command command)
{
    CMainFrame *owner = frame();
    if (owner && owner->command(command))
        return owner->runCommand(command);
    return handleCommand(command);
}

bool CAlbumBaseView::handleCommand(Command command)
{
    switch (command) {
    case Command::EditCopy:
        if (!canCopy())
            return false;
        copy();
        return true;
    case Command::EditCut:
        if (!canCopy())
            return false;
        cut();
        return true;
    case Command::EditPaste:
        if (!canPaste())
            return false;
        paste();
        return true;
    case Command::EditDelete:
        if (!canCopy())
            return false;
        deleteSelected();
        return true;
    case Command::ViewSmall:
    case Command::ViewMedium:
    case Command::ViewLarge:
        return switchView(frame(), viewCodeForCommand(command)) != nullptr;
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
