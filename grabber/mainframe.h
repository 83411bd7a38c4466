#pragma once

// The camera program's window: the frame with the camera menu's developer commands, which act
// on the first camera in the list. Its view draws nothing of its own.
//
// Thread rules: user-interface thread only.

#include "app/framewindow.h"

#include <QPointer>

namespace lumora {

class CGrabberDoc;

// Command numbers of the camera menu.
enum class GrabberCommand : int
{
    OpenCamera = 32773,
    CloseCamera = 32774,
    SaveThumbnail = 32789,
    SaveAll = 32790,
};

class CGrabberFrame : public FrameWindow
{
    Q_OBJECT
public:
    explicit CGrabberFrame(CGrabberDoc *document, QWidget *parent = nullptr);

    // Runs a camera menu command; false when there is no camera or it failed.
    bool runCommand(GrabberCommand command);

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QPointer<CGrabberDoc> m_document;
};

} // namespace lumora
