#pragma once

// The library's window: the shelf view in the middle, the File menu (new album, another
// database, the database last opened) and the Library menu (the selected album's commands and
// the searches). The window owns its document. User-interface thread only.

#include "app/framewindow.h"

#include <QPointer>

#include <map>
#include <memory>

class QAction;
class QMenu;

namespace lumora {

class CAlbumItem;
class CShelfDoc;
class CShelfView;

// The commands' documented numbers; actions are named "command<n>".
enum class ShelfCommand : int
{
    NewAlbum = 32771,
    SearchFiles = 32772,
    RepairKeys = 32773,
    Open = 32777,
    Properties = 32778,
    SearchAlbums = 32817,
    FileOpen = 57601,
    RecentFile = 57616,
    Print = 57607,
    SlideShow = 32779,
    Delete = 57632,
};

class CShelfFrame : public FrameWindow
{
    Q_OBJECT
public:
    explicit CShelfFrame(QWidget *parent = nullptr);
    ~CShelfFrame() override;

    CShelfDoc *document() const { return m_document.get(); }
    CShelfView *view() const { return m_view; }
    QMenu *libraryMenu() const { return m_library; }
    QAction *command(ShelfCommand command) const;

    // Opens the database as the document and, when it opened, remembers it as the recent file.
    bool openDatabase(const QString &path);

    // The commands, on the selected album where they need one.
    void newAlbum();
    void openSelected();
    void printSelected();
    void slideShowSelected();
    void propertiesOf(CAlbumItem *item);
    void deleteSelected();
    void searchFiles();
    void searchAlbums();
    void openAnotherDatabase();
    void repairKeys();

private:
    QAction *addCommand(QMenu *menu, ShelfCommand command, const QString &text);
    void updateCommands();
    void updateTitle();
    void updateRecentFile();
    void showContextMenu(CAlbumItem *item, const QPoint &globalPos);

    std::unique_ptr<CShelfDoc> m_document;
    CShelfView *m_view = nullptr;
    QMenu *m_library = nullptr;
    std::map<ShelfCommand, QPointer<QAction>> m_commands;
};

} // namespace lumora
