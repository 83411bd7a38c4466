#pragma once

// The insert-disk question that reading a file reference may need: who asks it. Kept apart from
// picture data so that a program's frame can install its message box without linking any
// picture code. User-interface thread only.

#include <QString>

#include <functional>

namespace lumora {

// label and drive (mount point); true for OK.
using InsertDiskPrompt = std::function<bool(const QString &label, const QString &drive)>;

// The prompt a program's frame installs at start-up; empty in tools, where nobody is asked.
void setDefaultInsertDiskPrompt(InsertDiskPrompt prompt);
const InsertDiskPrompt &defaultInsertDiskPrompt();

// The question's text: message 16006 with the label and the drive.
QString insertDiskText(const QString &label, const QString &drive);

} // namespace lumora
