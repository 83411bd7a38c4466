#pragma once

// The screen's colour depth and the one palette that all pictures of a view share.

#include <QColor>
#include <QVector>

namespace lumora {

// A device's bits per pixel rounded up to 4, 8, 16, 24 or 32 (up to 4 -> 4, up to 8 -> 8,
// up to 16 -> 16, below 25 -> 24, else 32).
int roundScreenDepth(int deviceBitsPerPixel);

// The primary screen's depth, rounded. Without a screen (no window system) 24.
int screenDepth();

// Makes screenDepth() answer as if the screen had this many bits per pixel (0: the real
// screen again), so the low-depth drawing paths can be exercised on any display.
void overrideScreenDepth(int deviceBitsPerPixel);

// Palette handling only matters on screens of 8 bits per pixel or fewer.
bool paletteNeeded();
bool paletteNeeded(int screenDepth);

// The engine's fixed palette as 256 opaque entries (red, green and blue of each engine entry).
// A new copy on every call; the caller owns it.
QVector<QRgb> sharedPalette();

} // namespace lumora
