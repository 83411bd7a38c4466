#pragma once

// The message box that shows the user's messages (imaging/usermessage.h) in a program with
// windows. User-interface thread only.

#include <QString>

namespace lumora {

// One box with the severity's icon, titled with the program's name, over the active window.
void showMessageBox(const QString &text, int severity, int helpContext);

// Makes showMessageBox() the messages' default presenter (at start-up, once a QApplication
// exists).
void installMessageBoxPresenter();

} // namespace lumora
