#pragma once

// The zoom factor of the editor's view and of the crop control: n >= 1 shows the picture n
// times enlarged (n:1), n <= -2 reduced to 1/|n| (1:|n|); 0 and -1 never occur. The range is
// -10..-2 and 1..10.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace lumora::zoom {

inline constexpr int kMost = 10;

bool canZoomIn(int n);
bool canZoomOut(int n);
// The next step; n itself when the step is not possible.
int zoomIn(int n);
int zoomOut(int n);
// "Scale is %1:%2".
QString scaleText(int n);
// The picture's size on the screen at the factor.
QSize scaled(const QSize &picture, int n);
// A screen offset into the zoomed picture, in picture coordinates.
int toPicture(int screen, int n);
int toScreen(int picture, int n);

} // namespace lumora::zoom
