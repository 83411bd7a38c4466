#include "album/mainframe.h"

#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/albumprint.h"
#include "album/albumsearchcommand.h"
#include "album/filesearchcommand.h"
#include "album/picturecommands.h"
#include "album/pictureeditor.h"
#include "album/slideshowcommand.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace lumora {

CMainFrame::CMainFrame(std::unique_ptr<CAlbumDoc> document, QWidget *parent)
    : CMainFrame(document.get(), parent)
{
    m_ownedDocument = std::move(document);
}

CMainFrame::CMainFrame(CAlbumDoc *document, QWidget *parent)
    : FrameWindow(document ? document->title() : QString(), parent), m_document(document)
{
    setObjectName(QStringLiteral("albumFrame"));
    QAction *help = helpMenu()->menuAction();
    m_edit = new QMenu(tr("&Edit"), this);
    m_edit->setObjectName(QStringLiteral("menuEdit"));
    m_view = new QMenu(tr("&View"), this);
    m_view->setObjectName(QStringLiteral("menuView"));
    m_picture = new QMenu(tr("&Picture"), this);
    m_picture->setObjectName(QStringLiteral("menuPicture"));
    menuBar()->insertMenu(help, m_edit);
    menuBar()->insertMenu(help, m_view);
    menuBar()->insertMenu(help, m_picture);

    QAction *deleteAll = addDocumentCommand(m_edit, Command::DeleteAll, tr("Delete &All..."));
    connect(deleteAll, &QAction::triggered, this, [this] {
        if (m_document)
            m_document->deleteAll();
    });

    // Developer accelerators: no menu entries.
    struct Accelerator
    {
        Command id;
        QKeySequence keys;
    };
    const Accelerator accelerators[] = {
        {Command::LoadDeveloperAlbum1, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {Command::LoadDeveloperAlbum2, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {Command::LoadDeveloperAlbum3, QKeySequence(Qt::CTRL | Qt::Key_3)},
        {Command::RepairKeys, QKeySequence(Qt::CTRL | Qt::Key_I)},
    };
    for (const Accelerator &a : accelerators) {
        auto *action = new QAction(this);
        action->setObjectName(commandObjectName(a.id));
        action->setShortcut(a.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        addCommand(a.id, action);
        const Command id = a.id;
        connect(action, &QAction::triggered, this, [this, id] {
            if (!m_document)
                return;
            if (id == Command::RepairKeys) {
                if (m_document->isDatabaseOpen())
                    m_document->repairKeysAndReload();
            } else {
                m_document->openDeveloperAlbum(commandNumber(id) -
                                               commandNumber(Command::LoadDeveloperAlbum1) + 1);
            }
        });
    }

    if (m_document) {
        m_document->setMainWindow(this);
        connect(m_document, &CAlbumDoc::titleChanged, this, &QWidget::setWindowTitle);
        connect(m_document, &CAlbumDoc::commandPosted, this, &CMainFrame::runCommand);
        connect(m_document, &CAlbumDoc::showRequested, this, &CMainFrame::showForDocument);
        connectToChanges(m_document, this, [this] { updateCommands(); });
    }
    connect(m_edit, &QMenu::aboutToShow, this, &CMainFrame::updateCommands);
    updateCommands();
}

std::unique_ptr<CMainFrame> CMainFrame::create(const QStringList &arguments)
{
    auto document = std::make_unique<CAlbumDoc>();
    document->newDocument();
    CAlbumDoc *doc = document.get();
    auto frame = std::make_unique<CMainFrame>(std::move(document));
    // A new window starts with the Medium view.
    CAlbumBaseView *view = CAlbumBaseView::create(ButtonMediumView, doc, frame.get());
    frame->setView(view);
    // The keys go to the view from the moment the window is first active, not only once the
    // view has been clicked.
    view->setFocus();
    CAlbumBaseView::installCommands(frame.get());
    // Every album window searches files for its album, however it was started.
    FileSearchCommand::install(frame.get());
    PictureEditor::install(frame.get());
    SlideShowCommand::install(frame.get());
    AlbumPrinting::install(frame.get());
    PictureCommands::install(frame.get());
    // The search across albums, for a window the library opened.
    AlbumSearchCommand::install(frame.get());
    view->initialize();
    if (arguments.size() >= 2)
        doc->openAlbum(arguments[0], arguments[1]);
    return frame;
}

CMainFrame::~CMainFrame()
{
    // The view refers to the document, so it goes first; then the document this window owns.
    delete takeView();
    if (m_document && m_document->mainWindow() == this)
        m_document->setMainWindow(nullptr);
    m_ownedDocument.reset();
}

void CMainFrame::setView(QWidget *view)
{
    QWidget *old = takeView();
    if (view)
        setCentralWidget(view);
    delete old;
}

QWidget *CMainFrame::view() const
{
    return centralWidget();
}

QWidget *CMainFrame::takeView()
{
    if (!centralWidget())
        return nullptr;
    return takeCentralWidget();
}

void CMainFrame::addCommand(Command command, QAction *action)
{
    m_commands[command] = action;
}

QAction *CMainFrame::command(Command command) const
{
    const auto it = m_commands.find(command);
    return it != m_commands.end() ? it->second.data() : nullptr;
}

bool CMainFrame::runCommand(Command command)
{
    updateCommands();
    QAction *action = this->command(command);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

bool CMainFrame::event(QEvent *event)
{
    if (event->type() == DeferredRequestEvent::eventType()) {
        auto *request = static_cast<DeferredRequestEvent *>(event);
        if (m_document)
            m_document->runDeferredRequest(request->kind(), request->parameters());
        return true;
    }
    return FrameWindow::event(event);
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    FrameWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

QAction *CMainFrame::addDocumentCommand(QMenu *menu, Command command, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(commandObjectName(command));
    addCommand(command, action);
    return action;
}

void CMainFrame::showForDocument()
{
    // Only the document's own window: another one over the same document stays as it is.
    if (!m_document || m_document->mainWindow() != this)
        return;
    show();
    raise();
    activateWindow();
}

void CMainFrame::updateCommands()
{
    const bool open = m_document && m_document->isDatabaseOpen();
    if (QAction *a = command(Command::DeleteAll))
        a->setEnabled(open && !m_document->isEmpty());
    if (QAction *a = command(Command::RepairKeys))
        a->setEnabled(open);
}

} // namespace lumora
