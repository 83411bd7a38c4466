#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// Order keys place albums on the shelf and pictures in an album: texts of the letters 'a' to 'z'
// that sort the rows in ascending byte order. A new key is made from its neighbours, so a row
// can be placed anywhere without renumbering the others. Each function writes its key into
// `result` and returns false (with an empty result) when no key can be made.
inline constexpr int kOrderKeyMaxLength = 20;

// A key that sorts after `key` (for an empty key: the first key of a list, "bbbbb").
bool orderKeyAfter(const QString &key, int maxLength, QString &result);
// A key that sorts before `key` (for an empty key: "zzzzz").
bool orderKeyBefore(const QString &key, int maxLength, QString &result);
// A key that sorts between `lo` and `hi`; an empty side leaves that side open.
bool orderKeyBetween(const QString &lo, const QString &hi, int maxLength, QString &result);

// `count` keys of one length in ascending order, spread evenly with room between and around
// them: the new keys of a list whose keys have run out of room.
QStringList spreadOrderKeys(int count, int maxLength = kOrderKeyMaxLength);

} // namespace lumora
