#pragma once

// Small toolkit shared by the artwork painters: deterministic noise (so every run writes the
// same pixels), colour arithmetic and writing 1x/2x image pairs.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QString>

#include <cmath>
#include <cstdint>
#include <functional>

namespace art {

// ---- deterministic noise ----------------------------------------------------------------------

inline uint32_t hash32(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

inline uint32_t hash3(int x, int y, uint32_t seed)
{
    return hash32(static_cast<uint32_t>(x) * 0x9e3779b1U ^ hash32(static_cast<uint32_t>(y) + seed));
}

// Uniform in [0, 1).
inline float rand01(int x, int y, uint32_t seed)
{
    return static_cast<float>(hash3(x, y, seed) >> 8) / 16777216.0f;
}

inline int wrap(int v, int period)
{
    if (period <= 0)
        return v;
    int r = v % period;
    return r < 0 ? r + period : r;
}

inline float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on a lattice of `cell` units; the lattice wraps after `periodCells` cells (0: never),
// so textures built from it tile without a seam.
float valueNoise(float x, float y, float cell, int periodCells, uint32_t seed);

// Fractal sum of value noise, result roughly in [-1, 1].
float fbm(float x, float y, float cell, int periodCells, int octaves, uint32_t seed);

struct CellSample
{
    float f1 = 0; // distance to the nearest feature point
    float f2 = 0; // distance to the second nearest
    uint32_t id = 0;
    float px = 0, py = 0; // the nearest feature point
};

// Cellular (Worley) noise, one jittered feature point per lattice cell, wrapping like valueNoise.
CellSample cellular(float x, float y, float cell, int periodCells, uint32_t seed,
                    float jitter = 0.9f);

// Simple random stream for layout decisions (fibres, granules).
class Rng
{
public:
    explicit Rng(uint32_t seed) : m_state(seed ? seed : 1) {}
    uint32_t next()
    {
        m_state = hash32(m_state + 0x6d2b79f5U);
        return m_state;
    }
    float uniform() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * uniform(); }

private:
    uint32_t m_state;
};

// ---- colour -----------------------------------------------------------------------------------

struct Rgb
{
    float r = 0, g = 0, b = 0;
};

inline Rgb rgb(int hex)
{
    return {float((hex >> 16) & 255), float((hex >> 8) & 255), float(hex & 255)};
}
inline Rgb mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb shade(Rgb a, float k)
{
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb add(Rgb a, float v)
{
    return {a.r + v, a.g + v, a.b + v};
}
inline int clampByte(float v)
{
    return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v));
}
inline QRgb toQRgb(Rgb c)
{
    return qRgb(clampByte(c.r), clampByte(c.g), clampByte(c.b));
}
inline QColor qc(int hex, float alpha = 1.0f)
{
    QColor c((hex >> 16) & 255, (hex >> 8) & 255, hex & 255);
    c.setAlphaF(alpha);
    return c;
}

// Fill an opaque image pixel by pixel; f gets logical coordinates of the pixel centre.
void fillPixels(QImage &img, int scale, const std::function<Rgb(float x, float y)> &f);

// ---- output -----------------------------------------------------------------------------------

enum class Storage
{
    Rgba,     // 32-bit with alpha: image lists drawn over other things
    Rgb,      // 24-bit opaque pictures
    Palette8, // 8-bit palette, quantised from the painted image (opaque pictures)
};

// Reduce to at most 256 colours (median cut, nearest-colour mapping without dithering).
QImage quantize(const QImage &src);

// Render at scale 1 and 2 and write NAME.png and NAME@2x.png into dir.
void writePair(const QString &dir, const QString &name, Storage storage,
               const std::function<QImage(int scale)> &render);
void writeOne(const QString &path, Storage storage, const QImage &img);

// Rounded rectangle path in logical coordinates.
QPainterPath roundedRect(double x, double y, double w, double h, double r);

} // namespace art
