#pragma once

// The message boxes of a program with windows: the user's messages (imaging/usermessage.h) and
// the insert-disk question of file references (store/picdata.h). User-interface thread only.

#include "imaging/usermessage.h"

#include <QString>

namespace lumora {

// One box with the severity's icon, titled with the program's name, over the active window.
void showMessageBox(const QString &text, Severity severity, int helpContext);

// "Please insert the disk ..." with OK and Cancel: true for OK.
bool askToInsertDisk(const QString &label, const QString &drive);

// Makes showMessageBox() the messages' default presenter and askToInsertDisk() the default
// insert-disk prompt of picture data (at start-up, once a QApplication exists).
void installMessageBoxPresenter();

} // namespace lumora
