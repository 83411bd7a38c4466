#pragma once

#include <QMainWindow>

class QMenu;

namespace lumora {

// The frame every document program starts from: File and Help menus and a status bar.
class FrameWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FrameWindow(const QString &title, QWidget *parent = nullptr);

    QMenu *fileMenu() const { return m_file; }
    QMenu *helpMenu() const { return m_help; }

private:
    QMenu *m_file = nullptr;
    QMenu *m_help = nullptr;
};

// Shows the window and brings it to the front, restoring it when minimized; nothing for null.
// What a program's bus object does for Activate.
void bringToFront(QWidget *window);

} // namespace lumora
