// The mappings of the picture editor: vignette, cylinder and sphere, as written out for the
// editor (the constants and the order of the integer steps are part of the result).

#include "imaging/effects_p.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::effects {

using detail::clampByte;

int vignette(EngineBitmap *bitmap, int margin, int fade, QRgb colour, Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    if (margin < 0 || fade < 0 || margin + fade > 100)
        return EngineErrorInvalidParameter;
    return detail::on24(bitmap, [&](QImage &img) {
        const int w = img.width(), h = img.height();
        const int halfW = w / 2, halfH = h / 2;
        const double outer = std::pow(1.0 - margin * 0.01, 2);
        const double inner = std::pow(1.0 - fade * 0.01 - margin * 0.01, 2);
        const int c[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
        // Rows are written from several threads: the pixels must be this image's own first
        // (a copy sharing them, such as the undo image, would be detached by each thread).
        if (!img.bits())
            return int(EngineErrorNoMemory);
        if (progress)
            progress->start(h);
        forEachRowBand(
            h,
            [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    uchar *row = img.scanLine(y);
                    // A picture one pixel high or wide has no extent in that direction.
                    const double ty = halfH ? double(halfH - y) / halfH : 0.0;
                    for (int x = 0; x < w; ++x) {
                        const double tx = halfW ? double(x - halfW) / halfW : 0.0;
                        const double m = ty * ty + tx * tx;
                        uchar *p = row + 3 * x;
                        if (m > outer) {
                            p[0] = uchar(c[0]);
                            p[1] = uchar(c[1]);
                            p[2] = uchar(c[2]);
                        } else if (m >= inner && outer > inner) {
                            const double t = (m - inner) / (outer - inner);
                            for (int k = 0; k < 3; ++k)
                                p[k] = uchar(clampByte(int(c[k] * t + p[k] * (1.0 - t))));
                        }
                    }
                }
            },
            progress);
        return int(EngineSuccess);
    });
}

namespace {

constexpr double kHalfPi = 1.570796326795;
constexpr double kTwoOverPi = 0.6366197723675394;

// The cylinder's displacement of one coordinate offset d from the centre at radius r.
int cylinderOffset(int d, int r)
{
    if (d == 0)
        return 0;
    const double root = std::sqrt(std::max(0.0, double(r) * r - double(d) * d));
    const double theta = kHalfPi - std::atan(root / std::abs(d));
    return int(d * std::pow(std::max(theta, 0.0), 0.15) * std::pow(kTwoOverPi, 0.15));
}

} // namespace

int mapToCylinder(EngineBitmap *bitmap, int mode, Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    if (mode < 1 || mode > 3)
        return EngineErrorInvalidParameter;
    return detail::on24(bitmap, [&](QImage &img) {
        const int w = img.width(), h = img.height();
        const int rx = w / 2, ry = h / 2;
        QImage out(w, h, QImage::Format_RGB888);
        if (out.isNull())
            return int(EngineErrorNoMemory);
        // Each coordinate is displaced on its own: one table per direction.
        std::vector<int> mapX(static_cast<size_t>(w)), mapY(static_cast<size_t>(h));
        for (int x = 0; x < w; ++x) {
            const int dx = x - rx;
            mapX[size_t(x)] = std::clamp(rx + ((mode & 2) ? cylinderOffset(dx, rx) : dx), 0, w - 1);
        }
        for (int y = 0; y < h; ++y) {
            const int dy = y - ry;
            mapY[size_t(y)] = std::clamp(ry + ((mode & 1) ? cylinderOffset(dy, ry) : dy), 0, h - 1);
        }
        if (progress)
            progress->start(h);
        const QImage &src = img;
        forEachRowBand(
            h,
            [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    const uchar *s = src.constScanLine(mapY[size_t(y)]);
                    uchar *d = out.scanLine(y);
                    for (int x = 0; x < w; ++x)
                        std::memcpy(d + 3 * x, s + 3 * mapX[size_t(x)], 3);
                }
            },
            progress);
        img = std::move(out);
        return int(EngineSuccess);
    });
}

int mapToSphere(EngineBitmap *bitmap, Progress *progress)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    return detail::on24(bitmap, [&](QImage &img) {
        const int w = img.width(), h = img.height();
        const int side = std::min(w, h);
        const int radius = side / 2;
        const double r = radius;
        const int halfW = w / 2, halfH = h / 2;
        QImage out(side, side, QImage::Format_RGB888);
        if (out.isNull())
            return int(EngineErrorNoMemory);
        out.fill(Qt::black);
        if (progress)
            progress->start(side);
        const QImage &src = img;
        forEachRowBand(
            side,
            [&](int first, int last) {
                for (int y = first; y < last; ++y) {
                    uchar *d = out.scanLine(y);
                    const double dy = y - r;
                    for (int x = 0; x < side; ++x) {
                        const double dx = x - r;
                        if (dx * dx + dy * dy >= r * r)
                            continue; // black
                        const double rootY = std::sqrt(r * r - dy * dy);
                        const double rootX = std::sqrt(r * r - dx * dx);
                        const double sx = (rootY != 0.0 ? dx / rootY : 0.0) * halfW + halfW;
                        const double sy = (rootX != 0.0 ? dy / rootX : 0.0) * halfH + halfH;
                        const int ix = std::clamp(int(sx), 0, w - 1);
                        const int iy = std::clamp(int(sy), 0, h - 1);
                        const double fx = sx - int(sx), fy = sy - int(sy);
                        int rgb[3];
                        const uchar *p00 = src.constScanLine(iy) + 3 * ix;
                        if (ix + 1 >= w || iy + 1 >= h) {
                            for (int k = 0; k < 3; ++k)
                                rgb[k] = p00[k];
                        } else {
                            const uchar *p10 = p00 + 3;
                            const uchar *p01 = src.constScanLine(iy + 1) + 3 * ix;
                            const uchar *p11 = p01 + 3;
                            for (int k = 0; k < 3; ++k)
                                rgb[k] = int(p00[k] * (1 - fx) * (1 - fy)) +
                                         int(p10[k] * fx * (1 - fy)) + int(p01[k] * (1 - fx) * fy) +
                                         int(p11[k] * fx * fy);
                        }
                        // The rim fades into the black surround.
                        const double t = r - std::sqrt(dx * dx + dy * dy);
                        if (t < 1.0) {
                            for (int k = 0; k < 3; ++k)
                                rgb[k] = int(rgb[k] * t);
                        }
                        for (int k = 0; k < 3; ++k)
                            d[3 * x + k] = uchar(clampByte(rgb[k]));
                    }
                }
            },
            progress);
        img = std::move(out);
        return int(EngineSuccess);
    });
}

} // namespace lumora::effects
