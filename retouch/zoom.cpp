#include "retouch/zoom.h"

#include "platform/stringtable.h"

namespace lumora::zoom {

namespace {
constexpr int kStringScale = 1073; // "Scale is %1:%2"
}

bool canZoomIn(int n)
{
    return n <= kMost - 1;
}

bool canZoomOut(int n)
{
    return n >= -(kMost - 1);
}

int zoomIn(int n)
{
    if (!canZoomIn(n))
        return n;
    return (n == -2 || n == -1) ? 1 : n + 1;
}

int zoomOut(int n)
{
    if (!canZoomOut(n))
        return n;
    return (n == 0 || n == 1) ? -2 : n - 1;
}

QString scaleText(int n)
{
    return n >= 1 ? str(kStringScale).arg(n).arg(1) : str(kStringScale).arg(1).arg(-n);
}

QSize scaled(const QSize &picture, int n)
{
    if (n >= 1)
        return picture * n;
    return QSize(picture.width() / -n, picture.height() / -n);
}

int toPicture(int screen, int n)
{
    return n >= 1 ? screen / n : screen * -n;
}

int toScreen(int picture, int n)
{
    return n >= 1 ? picture * n : picture / -n;
}

} // namespace lumora::zoom
