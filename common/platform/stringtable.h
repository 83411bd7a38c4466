#pragma once

#include <QString>

namespace lumora {

struct StringEntry
{
    int id;
    const char *text; // UTF-8
};

// Every user-visible text is looked up by its number. The shared entries are compiled into
// every program; each program adds its own table at start-up with setProgramStrings().
class StringTable
{
public:
    // Registers the program's own entries (sorted by id, ended by {0, nullptr}).
    static void setProgramStrings(const StringEntry *entries, int count);

    // The entry's text; an empty text when no table holds it.
    static QString load(int id);
    static bool contains(int id);
};

// Shorthand used throughout the programs.
inline QString str(int id)
{
    return StringTable::load(id);
}

} // namespace lumora
