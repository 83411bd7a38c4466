#include "grabber/mainframe.h"

#include "grabber/grabbercamera.h"
#include "grabber/grabberdoc.h"
#include "platform/stringtable.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

namespace lumora {

CGrabberFrame::CGrabberFrame(CGrabberDoc *document, QWidget *parent)
    : FrameWindow(QStringLiteral("(none)"), parent), m_document(document)
{
    setCentralWidget(new QWidget(this)); // the view: nothing of its own to draw
    QMenu *camera = new QMenu(tr("&Camera"), this);
    camera->setObjectName(QStringLiteral("menuCamera"));
    menuBar()->insertMenu(helpMenu()->menuAction(), camera);
    struct Item
    {
        GrabberCommand command;
        QString text;
        int prompt;
    };
    const Item items[] = {
        {GrabberCommand::OpenCamera, tr("&Open Camera"), 32773},
        {GrabberCommand::CloseCamera, tr("&Close Camera"), 32774},
        {GrabberCommand::SaveThumbnail, QStringLiteral("SAVETHUMB"), 0},
        {GrabberCommand::SaveAll, tr("Save &All"), 0},
    };
    for (const Item &item : items) {
        QAction *a = camera->addAction(item.text);
        a->setObjectName(QStringLiteral("actionCamera%1").arg(int(item.command)));
        if (item.prompt)
            a->setStatusTip(StringTable::load(item.prompt));
        const GrabberCommand c = item.command;
        connect(a, &QAction::triggered, this, [this, c] { runCommand(c); });
    }
}

bool CGrabberFrame::runCommand(GrabberCommand command)
{
    CGrabberCamera *camera = m_document ? m_document->camera(1) : nullptr;
    if (!camera)
        return false;
    switch (command) {
    case GrabberCommand::OpenCamera:
        return succeeded(camera->Open());
    case GrabberCommand::CloseCamera:
        return succeeded(camera->Close());
    case GrabberCommand::SaveThumbnail:
        return camera->driver()->savePicture(1, false, 0,
                                             QDir::tempPath() + QStringLiteral("/test.bmp"));
    case GrabberCommand::SaveAll:
        return camera->driver()->savePicture(1, true, 0,
                                             QDir::tempPath() + QStringLiteral("/test.jpg"));
    }
    return false;
}

void CGrabberFrame::closeEvent(QCloseEvent *event)
{
    FrameWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace lumora
