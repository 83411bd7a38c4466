#pragma once

// CSlideFrame: the slide show's window. The "&Show" menu and the toolbar carry the show's
// commands; the view fills the window. Showing an album makes it full screen (no menu,
// toolbar, status bar or frame); Enter, stopping the show or a restore leaves full screen.
// While the show runs the screen saver is held off. User-interface thread only.

#include "app/framewindow.h"
#include "slide/commands.h"

#include <QPointer>

#include <map>
#include <memory>

class QAction;
class QToolBar;

namespace lumora {

class CSlideDoc;
class CSlideView;

class CSlideFrame : public FrameWindow
{
    Q_OBJECT
public:
    // The window owns the document (titled "(none)") and its view.
    explicit CSlideFrame(QWidget *parent = nullptr);
    ~CSlideFrame() override;

    CSlideDoc *document() const { return m_document.get(); }
    CSlideView *view() const { return m_view; }
    QToolBar *toolBar() const { return m_toolBar; }

    bool isFullScreenShow() const { return m_fullScreen; }
    // The maximize command: full screen unless it is already.
    void enterFullScreen();
    // The restore command (Enter): the menu, toolbar and frame come back.
    void leaveFullScreen();

    QAction *command(SlideCommand command) const;
    // Triggers the command when it exists and is enabled; true when it ran.
    bool runCommand(SlideCommand command);
    void updateCommands();

signals:
    // The window's close was accepted (by the user, the end of the show or Close).
    void closed();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *addCommand(SlideCommand command, const QString &text, const QKeySequence &keys = {});
    void showForDocument();
    void holdScreenSaver(bool hold);

    std::unique_ptr<CSlideDoc> m_document;
    CSlideView *m_view = nullptr;
    QToolBar *m_toolBar = nullptr;
    std::map<SlideCommand, QPointer<QAction>> m_commands;
    bool m_fullScreen = false;
    bool m_changingState = false;
    quint32 m_screenSaverCookie = 0;
    bool m_screenSaverHeld = false;
};

} // namespace lumora
