#pragma once

#include "album/albumdoc.h"
#include "app/framewindow.h"

#include <QPointer>
#include <QStringList>

#include <map>
#include <memory>

class QAction;
class QMenu;

namespace lumora {

// The album window's frame: the menus, the developer accelerators and the one view in the
// middle. Its title follows the document's.
class CMainFrame : public FrameWindow
{
    Q_OBJECT
public:
    // The window owns its document and deletes it after its view.
    explicit CMainFrame(std::unique_ptr<CAlbumDoc> document, QWidget *parent = nullptr);
    // A window over a document that someone else owns and that outlives the window.
    explicit CMainFrame(CAlbumDoc *document, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // The album window with a new document of its own (titled "(none)"), its view, the view
    // commands and the file search command "in Files...". With a database path
    // and an album identifier ("album DATABASE ALBUMID") that album is opened, which shows the
    // window; otherwise the window stays hidden until it is shown or an album is loaded.
    static std::unique_ptr<CMainFrame> create(const QStringList &arguments = {});

    CAlbumDoc *document() const { return m_document; }

    // The view shown in the middle of the window. setView() takes ownership and deletes the
    // view it replaces; takeView() hands the current one back without deleting it.
    void setView(QWidget *view);
    QWidget *view() const;
    QWidget *takeView();

    QMenu *editMenu() const { return m_edit; }
    QMenu *viewMenu() const { return m_view; }
    QMenu *pictureMenu() const { return m_picture; }

    // The window's commands: menu items, accelerators and the commands other parts post
    // (print album). An action registered for a command replaces an earlier one.
    void addCommand(Command command, QAction *action);
    QAction *command(Command command) const;
    // Triggers the command when it exists and is enabled; true when it ran.
    bool runCommand(Command command);

signals:
    // The window's close was accepted (by the user or a close request); it is hidden next.
    void closed();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addDocumentCommand(QMenu *menu, Command command, const QString &text);
    void updateCommands();
    // The document loaded an album: shown and brought to the front.
    void showForDocument();

    std::unique_ptr<CAlbumDoc> m_ownedDocument; // null for a document owned elsewhere
    QPointer<CAlbumDoc> m_document;             // the one shown, owned or not
    QMenu *m_edit = nullptr;
    QMenu *m_view = nullptr;
    QMenu *m_picture = nullptr;
    std::map<Command, QPointer<QAction>> m_commands;
};

} // namespace lumora
