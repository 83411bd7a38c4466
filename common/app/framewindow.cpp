#include "app/framewindow.h"

#include "app/aboutbox.h"

#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace lumora {

FrameWindow::FrameWindow(const QString &title, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(title);
    m_file = menuBar()->addMenu(tr("&File"));
    m_file->setObjectName(QStringLiteral("menuFile"));
    QAction *exit = m_file->addAction(tr("E&xit"), this, &QWidget::close);
    exit->setShortcut(QKeySequence::Quit);
    exit->setObjectName(QStringLiteral("actionExit"));
    m_help = addHelpMenu(menuBar(), this);
    statusBar()->showMessage(tr("Ready"));
    resize(960, 680);
}

void bringToFront(QWidget *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace lumora
