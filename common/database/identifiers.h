#pragma once

#include <QString>

namespace lumora {

inline constexpr int kAlbumIdLength = 4;
inline constexpr int kPictureIdLength = 5;
// The album "Deleted Pictures"; never drawn, because identifiers are letters only.
inline QString deletedAlbumId()
{
    return QStringLiteral("000");
}

// `length` random lower-case letters. The generator is seeded once per process, from the clock
// and the process, so that two programs started together draw different sequences.
QString randomIdentifier(int length);

} // namespace lumora
