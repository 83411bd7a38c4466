#pragma once

// Helpers shared by the effect files.

#include "imaging/effects.h"

namespace lumora::effects::detail {

// Runs op on a 24-bit form of the bitmap (QImage::Format_RGB888) and brings the result back to
// the bitmap's depth. op returns EngineSuccess or a code; the bitmap changes only on success.
int on24(EngineBitmap *bitmap, const std::function<int(QImage &)> &op);

inline int clampByte(int v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

} // namespace lumora::effects::detail
