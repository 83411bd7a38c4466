#pragma once

// Colour adjustment of a picture: brightness, contrast, gamma per channel and a 3 × 3 channel
// matrix, applied in that order either to palette entries or to the pixels of a 24-bit image.

#include <QImage>
#include <QRgb>
#include <QVector>

#include <array>

namespace lumora {

struct ColorAdjust
{
    qint32 brightness = 0; // -100..100
    qint32 contrast = 0;   // -100..100
    float gammaR = 1.0f;
    float gammaG = 1.0f;
    float gammaB = 1.0f;
    // New red from old red, green, blue; then new green; then new blue.
    float scaleRR = 1.0f, scaleRG = 0.0f, scaleRB = 0.0f;
    float scaleGR = 0.0f, scaleGG = 1.0f, scaleGB = 0.0f;
    float scaleBR = 0.0f, scaleBG = 0.0f, scaleBB = 1.0f;

    // Every field at its neutral value (-0.0 counts as 0).
    bool isNeutral() const;
};

// The per-channel tables of the first three steps (brightness, contrast, gamma), 256 entries.
struct ColorAdjustTables
{
    std::array<uchar, 256> red;
    std::array<uchar, 256> green;
    std::array<uchar, 256> blue;
};
ColorAdjustTables buildColorAdjustTables(const ColorAdjust &adjust);

// The single steps on one component (tables and palette entries use the same formulas).
int adjustBrightness(int value, int brightness);
int adjustContrast(int value, int contrast);
int adjustGamma(int value, float gamma);

// Palette path: every entry through the steps, the matrix in floating point (truncated).
void adjustPalette(QVector<QRgb> *palette, const ColorAdjust &adjust);
// 24-bit path (QImage::Format_RGB888): tables, then the matrix with coefficients in
// thousandths and rounding. Other formats are left alone and false returned.
bool adjustRgb888(QImage *image, const ColorAdjust &adjust);

} // namespace lumora
