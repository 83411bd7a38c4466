#pragma once

#include "platform/stringtable.h"

namespace lumora {

// Each program's own string table, compiled from its strings.txt into the program itself.
extern const StringEntry programStrings[];
extern const int programStrings_count;

} // namespace lumora
