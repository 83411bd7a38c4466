#include "store/coloradjust.h"

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kQuarterPi = 0.78539816339744830962;

bool rowNeutral(float a, float b, float c)
{
    return a == 1.0f && b == 0.0f && c == 0.0f;
}

int tableFor(int value, const ColorAdjust &adjust, float gamma)
{
    int v = adjustBrightness(value, adjust.brightness);
    v = adjustContrast(v, adjust.contrast);
    return adjustGamma(v, gamma);
}

// Palette entries: floating point, negative results 0, at most 255, truncated.
int matrixFloat(float a, float b, float c, int r, int g, int bl)
{
    const double v = double(a) * r + double(b) * g + double(c) * bl;
    if (v <= 0.0)
        return 0;
    return v >= 255.0 ? 255 : int(v);
}

// 24-bit pixels: coefficients in thousandths (truncated), sum rounded by +500.
struct IntRow
{
    int a, b, c;
    bool neutral;
};

IntRow intRow(float a, float b, float c, bool neutral)
{
    return {int(a * 1000.0f), int(b * 1000.0f), int(c * 1000.0f), neutral};
}

int matrixInt(const IntRow &row, int r, int g, int b)
{
    const qint64 v = (qint64(row.a) * r + qint64(row.b) * g + qint64(row.c) * b + 500) / 1000;
    if (v < 0)
        return 0;
    return v > 255 ? 255 : int(v);
}

} // namespace

bool ColorAdjust::isNeutral() const
{
    return brightness == 0 && contrast == 0 && gammaR == 1.0f && gammaG == 1.0f && gammaB == 1.0f &&
           rowNeutral(scaleRR, scaleRG, scaleRB) && rowNeutral(scaleGG, scaleGR, scaleGB) &&
           rowNeutral(scaleBB, scaleBR, scaleBG);
}

int adjustBrightness(int value, int brightness)
{
    brightness = std::clamp(brightness, -100, 100);
    return std::clamp(value + brightness * 255 / 100, 0, 255);
}

int adjustContrast(int value, int contrast)
{
    // 0 is the identity; the formula below would drift by one at the top end because
    // tan(pi/4) is not exactly 1 in floating point.
    if (contrast == 0)
        return value;
    if (contrast <= -100)
        return 127 + ((value & 0x80) ? 1 : 0);
    if (contrast >= 100)
        return (value & 0x80) ? 255 : 0;
    const double k = std::tan(kQuarterPi * (1.0 + contrast / 100.0));
    const double v = (value - 127.5) * k + 127.5;
    if (v < 1.0)
        return 0;
    if (v > 255.0)
        return 255;
    return int(v);
}

int adjustGamma(int value, float gamma)
{
    if (gamma == 1.0f || gamma <= 0.0f || value == 0)
        return value;
    const double v = 255.0 * std::pow(value / 255.0, 1.0 / double(gamma)) + 0.5;
    return v >= 255.0 ? 255 : int(v);
}

ColorAdjustTables buildColorAdjustTables(const ColorAdjust &adjust)
{
    ColorAdjustTables t;
    for (int v = 0; v < 256; ++v) {
        t.red[v] = uchar(tableFor(v, adjust, adjust.gammaR));
        t.green[v] = uchar(tableFor(v, adjust, adjust.gammaG));
        t.blue[v] = uchar(tableFor(v, adjust, adjust.gammaB));
    }
    return t;
}

void adjustPalette(QVector<QRgb> *palette, const ColorAdjust &a)
{
    if (!palette || a.isNeutral())
        return;
    const bool red = !rowNeutral(a.scaleRR, a.scaleRG, a.scaleRB);
    const bool green = !rowNeutral(a.scaleGG, a.scaleGR, a.scaleGB);
    const bool blue = !rowNeutral(a.scaleBB, a.scaleBR, a.scaleBG);
    for (QRgb &entry : *palette) {
        const int r = tableFor(qRed(entry), a, a.gammaR);
        const int g = tableFor(qGreen(entry), a, a.gammaG);
        const int b = tableFor(qBlue(entry), a, a.gammaB);
        const int nr = red ? matrixFloat(a.scaleRR, a.scaleRG, a.scaleRB, r, g, b) : r;
        const int ng = green ? matrixFloat(a.scaleGR, a.scaleGG, a.scaleGB, r, g, b) : g;
        const int nb = blue ? matrixFloat(a.scaleBR, a.scaleBG, a.scaleBB, r, g, b) : b;
        entry = qRgba(nr, ng, nb, qAlpha(entry));
    }
}

bool adjustRgb888(QImage *image, const ColorAdjust &a)
{
    if (!image || image->format() != QImage::Format_RGB888)
        return false;
    if (a.isNeutral())
        return true;
    const ColorAdjustTables t = buildColorAdjustTables(a);
    const IntRow red =
        intRow(a.scaleRR, a.scaleRG, a.scaleRB, rowNeutral(a.scaleRR, a.scaleRG, a.scaleRB));
    const IntRow green =
        intRow(a.scaleGR, a.scaleGG, a.scaleGB, rowNeutral(a.scaleGG, a.scaleGR, a.scaleGB));
    const IntRow blue =
        intRow(a.scaleBR, a.scaleBG, a.scaleBB, rowNeutral(a.scaleBB, a.scaleBR, a.scaleBG));
    const bool matrix = !red.neutral || !green.neutral || !blue.neutral;
    const int width = image->width();
    for (int y = 0; y < image->height(); ++y) {
        uchar *p = image->scanLine(y);
        for (int x = 0; x < width; ++x, p += 3) {
            const int r = t.red[p[0]];
            const int g = t.green[p[1]];
            const int b = t.blue[p[2]];
            if (matrix) {
                p[0] = uchar(red.neutral ? r : matrixInt(red, r, g, b));
                p[1] = uchar(green.neutral ? g : matrixInt(green, r, g, b));
                p[2] = uchar(blue.neutral ? b : matrixInt(blue, r, g, b));
            } else {
                p[0] = uchar(r);
                p[1] = uchar(g);
                p[2] = uchar(b);
            }
        }
    }
    return true;
}

} // namespace lumora
