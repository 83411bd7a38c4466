#include "slide/slideframe.h"

#include "slide/slidedoc.h"
#include "slide/slideview.h"

#include "platform/stringtable.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace lumora {

namespace {

// The developer command's album: "Deleted Pictures" of the database beside the working folder.
const QString kDeveloperDatabase = QStringLiteral("../Mnemo.mdb");
const QString kDeveloperAlbum = QStringLiteral("000");
const QString kDeveloperAlbumName = QStringLiteral("Deleted Pictures");

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

QDBusMessage screenSaverCall(const QString &method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                          kScreenSaverService, method);
    // A desktop without one has nothing to hold off; nothing is started for it.
    message.setAutoStartService(false);
    return message;
}

} // namespace

CSlideFrame::CSlideFrame(QWidget *parent)
    : FrameWindow(QString(), parent), m_document(std::make_unique<CSlideDoc>())
{
    setObjectName(QStringLiteral("slideFrame"));
    m_document->newDocument();
    setWindowTitle(m_document->title());
    m_document->setMainWindow(this);

    m_view = new CSlideView(m_document.get(), this);
    setCentralWidget(m_view);
    m_view->setFocus();

    auto *showMenu = new QMenu(tr("&Show"), this);
    showMenu->setObjectName(QStringLiteral("menuShow"));
    menuBar()->insertMenu(helpMenu()->menuAction(), showMenu);
    m_toolBar = addToolBar(tr("Slide Show"));
    m_toolBar->setObjectName(QStringLiteral("slideToolBar"));
    m_toolBar->setMovable(false);

    struct Entry
    {
        SlideCommand id;
        const char *text;
        QList<QKeySequence> keys;
        const char *icon; // on the toolbar when set
    };
    const Entry entries[] = {
        {SlideCommand::StartShow, QT_TR_NOOP("&Start Show"), {}, "start"},
        {SlideCommand::StopShow, QT_TR_NOOP("S&top Show"), {}, "stop"},
        {SlideCommand::NextPicture, QT_TR_NOOP("&Next Picture"), {Qt::Key_Space}, "next"},
        {SlideCommand::PreviousPicture,
         QT_TR_NOOP("&Previous Picture"),
         {Qt::Key_Backspace},
         "previous"},
        {SlideCommand::FirstPicture, QT_TR_NOOP("&First Picture"), {}, "first"},
        {SlideCommand::LastPicture, QT_TR_NOOP("&Last Picture"), {}, "last"},
        {SlideCommand::Options, QT_TR_NOOP("&Options..."), {}, "options"},
    };
    for (const Entry &e : entries) {
        QAction *action = addCommand(e.id, tr(e.text));
        action->setShortcuts(e.keys);
        if (e.icon)
            action->setIcon(QIcon(QStringLiteral(":/slide/%1.svg").arg(QLatin1String(e.icon))));
        showMenu->addAction(action);
        if (e.id == SlideCommand::LastPicture || e.id == SlideCommand::StopShow)
            showMenu->addSeparator();
    }
    m_toolBar->addAction(command(SlideCommand::StartShow));
    m_toolBar->addAction(command(SlideCommand::StopShow));
    m_toolBar->addSeparator();
    for (SlideCommand id : {SlideCommand::FirstPicture, SlideCommand::PreviousPicture,
                            SlideCommand::NextPicture, SlideCommand::LastPicture})
        m_toolBar->addAction(command(id));
    m_toolBar->addSeparator();
    m_toolBar->addAction(command(SlideCommand::Options));

    // Keys without menu entries.
    QAction *restore = addCommand(SlideCommand::RestoreWindow, QString());
    restore->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    QAction *developer = addCommand(SlideCommand::DeveloperShow, QString());
    developer->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    // The frame's own Exit also answers to Escape.
    if (auto *exit = findChild<QAction *>(QStringLiteral("actionExit"))) {
        exit->setShortcuts({QKeySequence(QKeySequence::Quit), QKeySequence(Qt::Key_Escape)});
        addAction(exit);
        m_commands[SlideCommand::Exit] = exit;
    }

    CSlideView *view = m_view;
    CSlideDoc *doc = m_document.get();
    connect(command(SlideCommand::StartShow), &QAction::triggered, view,
            [view] { view->start(false); });
    connect(command(SlideCommand::StopShow), &QAction::triggered, view,
            [view] { view->stop(false); });
    connect(command(SlideCommand::NextPicture), &QAction::triggered, view,
            [view] { view->advance(true); });
    connect(command(SlideCommand::PreviousPicture), &QAction::triggered, view,
            [view] { view->advance(false); });
    connect(command(SlideCommand::FirstPicture), &QAction::triggered, view,
            [view] { view->first(); });
    connect(command(SlideCommand::LastPicture), &QAction::triggered, view,
            [view] { view->last(); });
    connect(command(SlideCommand::Options), &QAction::triggered, this,
            [this] { m_document->runOptions(this); });
    connect(restore, &QAction::triggered, this, &CSlideFrame::leaveFullScreen);
    connect(developer, &QAction::triggered, this,
            [doc] { doc->showAlbum(kDeveloperDatabase, kDeveloperAlbum, kDeveloperAlbumName); });

    connect(doc, &CSlideDoc::titleChanged, this, &QWidget::setWindowTitle);
    connect(doc, &CSlideDoc::showRequested, this, [this] {
        showForDocument();
        m_view->start(true);
    });
    connect(doc, &CSlideDoc::cleared, this, &CSlideFrame::updateCommands);
    connect(view, &CSlideView::leaveFullScreenRequested, this, &CSlideFrame::leaveFullScreen);
    connect(view, &CSlideView::currentChanged, this, &CSlideFrame::updateCommands);
    connect(view, &CSlideView::runningChanged, this, [this](bool running) {
        updateCommands();
        holdScreenSaver(running);
    });
    connect(showMenu, &QMenu::aboutToShow, this, &CSlideFrame::updateCommands);
    updateCommands();
}

CSlideFrame::~CSlideFrame()
{
    holdScreenSaver(false);
    // The view follows the document, so it goes first.
    delete takeCentralWidget();
    m_view = nullptr;
    m_document->setMainWindow(nullptr);
    m_document.reset();
}

QAction *CSlideFrame::addCommand(SlideCommand command, const QString &text,
                                 const QKeySequence &keys)
{
    auto *action = new QAction(text, this);
    action->setObjectName(commandObjectName(command));
    if (!keys.isEmpty())
        action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The string table holds "prompt\ntip" under the command's number.
    const QString prompt = str(commandNumber(command));
    action->setStatusTip(prompt.section(QLatin1Char('\n'), 0, 0));
    if (const QString tip = prompt.section(QLatin1Char('\n'), 1, 1); !tip.isEmpty())
        action->setToolTip(tip);
    // On the window itself, so that the keys work while the menu bar is hidden (full screen).
    addAction(action);
    m_commands[command] = action;
    return action;
}

QAction *CSlideFrame::command(SlideCommand command) const
{
    const auto it = m_commands.find(command);
    return it != m_commands.end() ? it->second.data() : nullptr;
}

bool CSlideFrame::runCommand(SlideCommand id)
{
    updateCommands();
    QAction *action = command(id);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void CSlideFrame::updateCommands()
{
    if (!m_view)
        return;
    const bool running = m_view->isRunning();
    const bool next = m_view->hasNext();
    const bool previous = m_view->hasPrevious();
    auto enable = [this](SlideCommand id, bool on) {
        if (QAction *a = command(id))
            a->setEnabled(on);
    };
    enable(SlideCommand::StartShow, !running);
    enable(SlideCommand::StopShow, running);
    // A running show can always go on: past the last picture it wraps or ends.
    enable(SlideCommand::NextPicture, next || running);
    enable(SlideCommand::PreviousPicture, previous);
    enable(SlideCommand::FirstPicture, previous);
    enable(SlideCommand::LastPicture, next);
}

void CSlideFrame::showForDocument()
{
    show();
    enterFullScreen();
    raise();
    activateWindow();
    m_view->setFocus();
}

void CSlideFrame::enterFullScreen()
{
    if (m_fullScreen)
        return;
    m_fullScreen = true;
    menuBar()->hide();
    m_toolBar->hide();
    statusBar()->hide();
    m_changingState = true;
    showFullScreen();
    m_changingState = false;
}

void CSlideFrame::leaveFullScreen()
{
    if (!m_fullScreen)
        return;
    m_fullScreen = false;
    menuBar()->show();
    m_toolBar->show();
    statusBar()->show();
    m_changingState = true;
    showNormal();
    m_changingState = false;
}

void CSlideFrame::changeEvent(QEvent *event)
{
    FrameWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || m_changingState)
        return;
    // The user's maximize makes the show full screen; a window manager that takes full screen
    // away brings the menu and toolbar back.
    if ((windowState() & Qt::WindowMaximized) && !m_fullScreen) {
        QTimer::singleShot(0, this, &CSlideFrame::enterFullScreen);
    } else if (m_fullScreen && !(windowState() & Qt::WindowFullScreen)) {
        m_fullScreen = false;
        menuBar()->show();
        m_toolBar->show();
        statusBar()->show();
    }
}

void CSlideFrame::closeEvent(QCloseEvent *event)
{
    FrameWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void CSlideFrame::holdScreenSaver(bool hold)
{
    if (hold == m_screenSaverHeld)
        return;
    m_screenSaverHeld = hold;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (!hold) {
        if (m_screenSaverCookie != 0) {
            QDBusMessage message = screenSaverCall(QStringLiteral("UnInhibit"));
            message << m_screenSaverCookie;
            bus.send(message);
            m_screenSaverCookie = 0;
        }
        return;
    }
    QDBusMessage message = screenSaverCall(QStringLiteral("Inhibit"));
    message << QCoreApplication::applicationName() << tr("A slide show is running");
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, bus](QDBusPendingCallWatcher *finished) mutable {
                finished->deleteLater();
                const QDBusPendingReply<quint32> reply = *finished;
                if (!reply.isValid())
                    return;
                if (m_screenSaverHeld) {
                    m_screenSaverCookie = reply.value();
                    return;
                }
                // The show stopped while the answer was on its way.
                QDBusMessage release = screenSaverCall(QStringLiteral("UnInhibit"));
                release << reply.value();
                bus.send(release);
            });
}

} // namespace lumora
