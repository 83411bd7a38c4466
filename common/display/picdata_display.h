#pragma once

// Scaled drawing of picture data on the display surfaces (the screen's depth and the shared
// palette are in imaging/display.h).

#include "imaging/display.h"

#include <QRect>

class QPainter;

namespace lumora {

class CPicData;

// Draws the source part of the picture into target, clipped to clip (when valid). smooth:
// filtered scaling (the caller's quality option), else nearest pixel. Engine bitmaps are
// stored top-down and left-to-right, so the rectangles are passed on as they are. The picture
// is decoded first as CPicData::draw() decodes it; false when there is no bitmap to draw.
bool drawPicData(QPainter *painter, CPicData *picture, const QRect &source, const QRect &target,
                 const QRect &clip, bool smooth);

} // namespace lumora
