#include "platform/stringtable.h"

#include <algorithm>

namespace lumora {

extern const StringEntry sharedStrings[];
extern const int sharedStrings_count;

namespace {

const StringEntry *g_program = nullptr;
int g_programCount = 0;

const char *find(const StringEntry *table, int count, int id)
{
    if (!table)
        return nullptr;
    const StringEntry *end = table + count;
    const StringEntry *it =
        std::lower_bound(table, end, id, [](const StringEntry &e, int v) { return e.id < v; });
    return (it != end && it->id == id) ? it->text : nullptr;
}

const char *lookup(int id)
{
    // The shared entries are the same in every program; a program's table only adds its own.
    if (const char *t = find(sharedStrings, sharedStrings_count, id))
        return t;
    return find(g_program, g_programCount, id);
}

} // namespace

void StringTable::setProgramStrings(const StringEntry *entries, int count)
{
    g_program = entries;
    g_programCount = count;
}

QString StringTable::load(int id)
{
    const char *t = lookup(id);
    return t ? QString::fromUtf8(t) : QString();
}

bool StringTable::contains(int id)
{
    return lookup(id) != nullptr;
}

} // namespace lumora
