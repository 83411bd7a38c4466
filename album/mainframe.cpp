#include "album/mainframe.h"

#include "album/albumdoc.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>

namespace lumora {

CMainFrame::CMainFrame(CAlbumDoc *document, QWidget *parent)
    : CFrameWindow(document ? document->title() : QString(), parent), m_document(document)
{}

CMainFrame::~CMainFrame() = default;

void CMainFrame::setView(QWidget *view)
{
    QWidget *old = takeView();
    setCentralWidget(view);
    delete old;
}

QWidget *CMainFrame::view() const
{
    return centralWidget();
}

QWidget *CMainFrame::takeView()
{
    return takeCentralWidget();
}

void CMainFrame::addCommand(int commandId, QAction *action)
{
    m_commands.insert(commandId, action);
}

QAction *CMainFrame::command(int commandId) const
{
    return m_commands.value(commandId);
}

bool CMainFrame::runCommand(int commandId)
{
    QAction *a = command(commandId);
    if (!a || !a->isEnabled())
        return false;
    a->trigger();
    return true;
}

bool CMainFrame::event(QEvent *event)
{
    return CFrameWindow::event(event);
}

QAction *CMainFrame::addDocumentCommand(QMenu *, int, const QString &)
{
    return nullptr;
}

void CMainFrame::updateCommands() {}

} // namespace lumora
