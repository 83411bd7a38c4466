#include "shelf/shelfframe.h"

#include "dialogs/searchalbumsdialog.h"
#include "dialogs/searchpicturesdialog.h"
#include "dialogs/slideshowlauncher.h"
#include "platform/stringtable.h"
#include "shelf/albumitem.h"
#include "shelf/albumsearchrun.h"
#include "shelf/shelfdialogs.h"
#include "shelf/shelfdoc.h"
#include "shelf/shelfview.h"
#include "store/dblocation.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>

namespace lumora {

namespace {

constexpr int kStrLocateFilter = 129;

QString commandName(ShelfCommand command)
{
    return QStringLiteral("command%1").arg(int(command));
}

// "Lumora Databases|*.mdb||" as a file dialog's filter.
QString databaseFilter()
{
    const QStringList parts = str(kStrLocateFilter).split(QLatin1Char('|'));
    if (parts.size() >= 2)
        return QStringLiteral("%1 (%2)").arg(parts[0], parts[1]);
    return QStringLiteral("Lumora Databases (*.mdb)");
}

} // namespace

CShelfFrame::CShelfFrame(QWidget *parent)
    : FrameWindow(libraryProgramTitle(), parent), m_document(std::make_unique<CShelfDoc>())
{
    setObjectName(QStringLiteral("VTBookShelf"));
    m_view = new CShelfView(m_document.get(), this);
    setCentralWidget(m_view);

    QMenu *file = fileMenu();
    QAction *exit = file->actions().value(0);
    auto insertFile = [&](ShelfCommand command, const QString &text) {
        auto *action = new QAction(text, this);
        action->setObjectName(commandName(command));
        file->insertAction(exit, action);
        m_commands[command] = action;
        return action;
    };
    connect(insertFile(ShelfCommand::NewAlbum, tr("&New Album...")), &QAction::triggered, this,
            &CShelfFrame::newAlbum);
    QAction *open = insertFile(ShelfCommand::FileOpen, tr("&Open Database..."));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, this, &CShelfFrame::openAnotherDatabase);
    file->insertSeparator(exit);
    QAction *recent = insertFile(ShelfCommand::RecentFile, QString());
    connect(recent, &QAction::triggered, this, [this] {
        const QString path = rememberedDatabasePath();
        if (!path.isEmpty())
            openDatabase(path);
    });
    file->insertSeparator(exit);

    m_library = new QMenu(tr("&Library"), this);
    m_library->setObjectName(QStringLiteral("menuLibrary"));
    menuBar()->insertMenu(helpMenu()->menuAction(), m_library);
    connect(addCommand(m_library, ShelfCommand::Open, tr("&Open")), &QAction::triggered, this,
            &CShelfFrame::openSelected);
    QAction *print = addCommand(m_library, ShelfCommand::Print, tr("&Print..."));
    print->setShortcut(QKeySequence::Print);
    connect(print, &QAction::triggered, this, &CShelfFrame::printSelected);
    connect(addCommand(m_library, ShelfCommand::SlideShow, tr("&Slide Show...")),
            &QAction::triggered, this, &CShelfFrame::slideShowSelected);
    connect(addCommand(m_library, ShelfCommand::Properties, tr("&Properties...")),
            &QAction::triggered, this, [this] { propertiesOf(m_view->selected()); });
    QAction *remove = addCommand(m_library, ShelfCommand::Delete, tr("&Delete"));
    remove->setShortcut(QKeySequence::Delete);
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_view->addAction(remove);
    connect(remove, &QAction::triggered, this, &CShelfFrame::deleteSelected);
    m_library->addSeparator();
    QMenu *search = m_library->addMenu(tr("Search for Pictures"));
    search->setObjectName(QStringLiteral("menuSearch"));
    connect(addCommand(search, ShelfCommand::SearchFiles, tr("in &Files...")), &QAction::triggered,
            this, &CShelfFrame::searchFiles);
    connect(addCommand(search, ShelfCommand::SearchAlbums, tr("in &Albums...")),
            &QAction::triggered, this, &CShelfFrame::searchAlbums);
    // Ctrl+I has no menu item.
    auto *repair = new QAction(this);
    repair->setObjectName(commandName(ShelfCommand::RepairKeys));
    repair->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    addAction(repair);
    m_commands[ShelfCommand::RepairKeys] = repair;
    connect(repair, &QAction::triggered, this, &CShelfFrame::repairKeys);

    connect(m_view, &CShelfView::selectionChanged, this, &CShelfFrame::updateCommands);
    connect(m_view, &CShelfView::openRequested, this,
            [this](CAlbumItem *item) { m_document->openAlbumWindow(item); });
    connect(m_view, &CShelfView::propertiesRequested, this, &CShelfFrame::propertiesOf);
    connect(m_view, &CShelfView::deleteRequested, this, [this](CAlbumItem *) { deleteSelected(); });
    connect(m_view, &CShelfView::contextMenuRequested, this, &CShelfFrame::showContextMenu);
    connect(m_document.get(), &CShelfDoc::reloaded, this, [this] {
        updateTitle();
        updateCommands();
    });
    updateTitle();
    updateRecentFile();
    updateCommands();
    // Wide enough for the books and the scroll bar, a dozen books high.
    resize(m_view->sizeHint().width() + 4, 12 * CShelfView::kRowHeight + 60);
}

CShelfFrame::~CShelfFrame()
{
    // The view goes before the document it shows.
    m_document->disconnect(this);
    delete m_view;
    m_view = nullptr;
    m_document.reset();
}

QAction *CShelfFrame::addCommand(QMenu *menu, ShelfCommand command, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(commandName(command));
    m_commands[command] = action;
    return action;
}

QAction *CShelfFrame::command(ShelfCommand command) const
{
    const auto it = m_commands.find(command);
    return it == m_commands.end() ? nullptr : it->second.data();
}

void CShelfFrame::updateCommands()
{
    const bool open = m_document->isOpen();
    CAlbumItem *selected = m_view ? m_view->selected() : nullptr;
    const bool haveAlbum = open && selected;
    for (const ShelfCommand c : {ShelfCommand::Open, ShelfCommand::Print, ShelfCommand::SlideShow,
                                 ShelfCommand::Properties})
        command(c)->setEnabled(haveAlbum);
    command(ShelfCommand::Delete)->setEnabled(haveAlbum && !selected->isDeletedAlbum());
    for (const ShelfCommand c : {ShelfCommand::NewAlbum, ShelfCommand::SearchFiles,
                                 ShelfCommand::SearchAlbums, ShelfCommand::RepairKeys})
        command(c)->setEnabled(open);
}

void CShelfFrame::updateTitle()
{
    const QString path = m_document->path();
    setWindowTitle(path.isEmpty() ? libraryProgramTitle()
                                  : QStringLiteral("%1 - %2").arg(QFileInfo(path).fileName(),
                                                                  libraryProgramTitle()));
}

void CShelfFrame::updateRecentFile()
{
    QAction *recent = command(ShelfCommand::RecentFile);
    const QString path = rememberedDatabasePath();
    recent->setText(QStringLiteral("&1 %1").arg(path));
    recent->setVisible(!path.isEmpty());
}

bool CShelfFrame::openDatabase(const QString &path)
{
    const bool opened = m_document->open(path);
    if (opened) {
        rememberDatabasePath(QFileInfo(path).absoluteFilePath());
        updateRecentFile();
    }
    updateTitle();
    updateCommands();
    return opened;
}

void CShelfFrame::openAnotherDatabase()
{
    const QString start = m_document->path().isEmpty() ? defaultDatabasePath() : m_document->path();
    const QString path =
        QFileDialog::getOpenFileName(this, tr("Open Database"), start, databaseFilter());
    if (!path.isEmpty())
        openDatabase(path);
}

void CShelfFrame::newAlbum()
{
    if (!m_document->isOpen())
        return;
    QString proposed;
    m_document->makeUniqueAlbumName(QString(), proposed);
    CShelfDoc *doc = m_document.get();
    NewAlbumDialog dialog(this, proposed,
                          [doc](const QString &name) { return doc->findByName(name) != nullptr; });
    if (dialog.exec() != QDialog::Accepted)
        return;
    AlbumRecord record;
    record.name = dialog.name();
    record.description = dialog.description();
    record.type = AlbumTypeUser;
    if (CAlbumItem *item = m_document->addAlbum(record)) {
        m_view->select(item);
        m_view->ensureSelectedVisible();
    }
}

void CShelfFrame::openSelected()
{
    if (CAlbumItem *item = m_view->selected())
        m_document->openAlbumWindow(item);
}

void CShelfFrame::printSelected()
{
    if (CAlbumItem *item = m_view->selected())
        m_document->printAlbum(item);
}

void CShelfFrame::slideShowSelected()
{
    CAlbumItem *item = m_view->selected();
    if (!item || !m_document->isOpen())
        return;
    // The launcher reports every failure but Cancel itself.
    SlideShowLauncher::start(m_document->slideShow(), m_document->path(), item->id(), item->name(),
                             this);
}

void CShelfFrame::propertiesOf(CAlbumItem *item)
{
    if (!item || !m_document->isOpen())
        return;
    QPointer<CAlbumItem> guard(item);
    const QDateTime created = item->record().dateCreated;
    const QString date =
        created.isValid() ? QLocale().toString(created, QLocale::ShortFormat) : QString();
    AlbumInfoDialog dialog(this, item->name(), m_document->countPictures(item), date,
                           item->record().description);
    if (dialog.exec() != QDialog::Accepted || !guard)
        return;
    m_document->setAlbumProperties(item, dialog.name(), dialog.description());
}

void CShelfFrame::deleteSelected()
{
    QPointer<CAlbumItem> item = m_view->selected();
    if (!item || item->isDeletedAlbum())
        return;
    DeleteAlbumDialog dialog(this, item->name());
    if (dialog.exec() != QDialog::Accepted || !item)
        return;
    m_document->deleteAlbum(item, dialog.keepPictures(), this);
}

void CShelfFrame::searchFiles()
{
    if (!m_document->isOpen())
        return;
    FileSearchRequest request = FileSearchRequest::forCommand();
    QString name;
    const bool unique = m_document->makeUniqueAlbumName(
        CShelfDoc::baseNameFor(CShelfDoc::NewPictures::FileSearch), name);
    bool newAlbum = unique;
    if (!unique && m_document->count() > 0)
        name = m_document->itemAt(0)->name();
    SearchPicturesDialog dialog(this, &request, &name, true, m_document->albumNames(), &newAlbum);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPointer<CAlbumItem> item = m_document->albumForFileSearch(request.folder, name, newAlbum);
    if (!item)
        return;
    m_view->select(item);
    m_view->ensureSelectedVisible();
    m_document->startFileSearch(item, request);
}

void CShelfFrame::searchAlbums()
{
    if (!m_document->isOpen())
        return;
    SearchAlbumsDialog dialog(this, m_document->albumNames());
    if (dialog.exec() != QDialog::Accepted)
        return;
    AlbumSearchRun::Request request;
    request.keywords = dialog.keywords();
    request.matchAll = dialog.matchAll();
    if (const CAlbumItem *item = m_document->findByName(dialog.albumName());
        item && !dialog.albumName().isEmpty()) {
        request.albumId = item->id();
    }
    AlbumSearchRun::run(*m_document, request, this);
}

void CShelfFrame::repairKeys()
{
    if (m_document->isOpen())
        m_document->repairOrderKeys();
}

void CShelfFrame::showContextMenu(CAlbumItem *item, const QPoint &globalPos)
{
    if (!item)
        return;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu150"));
    menu.addAction(command(ShelfCommand::Open));
    menu.addAction(command(ShelfCommand::Print));
    menu.addAction(command(ShelfCommand::SlideShow));
    menu.addAction(command(ShelfCommand::Properties));
    menu.exec(globalPos);
}

} // namespace lumora
