#include "artkit.h"

#include <QDir>
#include <QHash>
#include <QImageWriter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace art {

float valueNoise(float x, float y, float cell, int periodCells, uint32_t seed)
{
    const float gx = x / cell, gy = y / cell;
    const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    const float fx = smooth(gx - float(ix)), fy = smooth(gy - float(iy));
    auto at = [&](int cx, int cy) {
        return rand01(wrap(cx, periodCells), wrap(cy, periodCells), seed);
    };
    const float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    const float top = a + (b - a) * fx, bottom = c + (d - c) * fx;
    return (top + (bottom - top) * fy) * 2.0f - 1.0f;
}

float fbm(float x, float y, float cell, int periodCells, int octaves, uint32_t seed)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(x, y, cell, periodCells, seed + uint32_t(o) * 1013U);
        norm += amp;
        amp *= 0.5f;
        cell *= 0.5f;
        if (periodCells > 0)
            periodCells *= 2;
    }
    return sum / norm;
}

CellSample cellular(float x, float y, float cell, int periodCells, uint32_t seed, float jitter)
{
    const float gx = x / cell, gy = y / cell;
    const int ix = int(std::floor(gx)), iy = int(std::floor(gy));
    CellSample s;
    s.f1 = s.f2 = 1e9f;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int cx = ix + dx, cy = iy + dy;
            const int wx = wrap(cx, periodCells), wy = wrap(cy, periodCells);
            const uint32_t h = hash3(wx, wy, seed);
            const float jx = 0.5f + jitter * (float((h >> 8) & 1023) / 1023.0f - 0.5f);
            const float jy = 0.5f + jitter * (float((h >> 18) & 1023) / 1023.0f - 0.5f);
            const float px = (float(cx) + jx) * cell, py = (float(cy) + jy) * cell;
            const float d = std::hypot(px - x, py - y);
            if (d < s.f1) {
                s.f2 = s.f1;
                s.f1 = d;
                s.id = h;
                s.px = px;
                s.py = py;
            } else if (d < s.f2) {
                s.f2 = d;
            }
        }
    }
    return s;
}

void fillPixels(QImage &img, int scale, const std::function<Rgb(float x, float y)> &f)
{
    const float inv = 1.0f / float(scale);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] = toQRgb(f((float(x) + 0.5f) * inv, (float(y) + 0.5f) * inv));
    }
}

namespace {

struct Box
{
    std::vector<std::pair<QRgb, int>> colours;
};

int channel(QRgb c, int ch)
{
    return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c);
}

} // namespace

QImage quantize(const QImage &src)
{
    const QImage img = src.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> histogram;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            ++histogram[line[x] | 0xff000000U];
    }
    std::vector<Box> boxes(1);
    for (auto it = histogram.constBegin(); it != histogram.constEnd(); ++it)
        boxes[0].colours.emplace_back(it.key(), it.value());
    // QHash order changes from run to run; sort so that every run writes the same palette.
    std::sort(boxes[0].colours.begin(), boxes[0].colours.end());

    // Split the box with the widest channel range (weighted by its pixel count) until 256 boxes.
    while (boxes.size() < 256) {
        int best = -1, bestChannel = 0;
        double bestScore = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2)
                continue;
            long long pixels = 0;
            for (auto &c : boxes[i].colours)
                pixels += c.second;
            for (int ch = 0; ch < 3; ++ch) {
                int lo = 255, hi = 0;
                for (auto &c : boxes[i].colours) {
                    lo = std::min(lo, channel(c.first, ch));
                    hi = std::max(hi, channel(c.first, ch));
                }
                const double score = double(hi - lo) * std::sqrt(double(pixels));
                if (score > bestScore) {
                    bestScore = score;
                    best = int(i);
                    bestChannel = ch;
                }
            }
        }
        if (best < 0)
            break;
        auto &cols = boxes[size_t(best)].colours;
        std::sort(cols.begin(), cols.end(), [&](auto &a, auto &b) {
            const int ca = channel(a.first, bestChannel), cb = channel(b.first, bestChannel);
            return ca != cb ? ca < cb : a.first < b.first;
        });
        long long total = 0;
        for (auto &c : cols)
            total += c.second;
        long long acc = 0;
        size_t cut = 1;
        for (size_t i = 0; i < cols.size() - 1; ++i) {
            acc += cols[i].second;
            cut = i + 1;
            if (acc * 2 >= total)
                break;
        }
        Box other;
        other.colours.assign(cols.begin() + long(cut), cols.end());
        cols.resize(cut);
        boxes.push_back(std::move(other));
    }

    QList<QRgb> palette;
    for (auto &b : boxes) {
        double r = 0, g = 0, bl = 0, n = 0;
        for (auto &c : b.colours) {
            r += qRed(c.first) * double(c.second);
            g += qGreen(c.first) * double(c.second);
            bl += qBlue(c.first) * double(c.second);
            n += c.second;
        }
        palette.push_back(
            qRgb(int(std::lround(r / n)), int(std::lround(g / n)), int(std::lround(bl / n))));
    }
    QHash<QRgb, int> nearest;
    QImage out(img.size(), QImage::Format_Indexed8);
    out.setColorTable(palette);
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        uchar *dst = out.scanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x] | 0xff000000U;
            auto it = nearest.constFind(c);
            if (it == nearest.constEnd()) {
                int bestIndex = 0, bestDist = 1 << 30;
                for (int i = 0; i < palette.size(); ++i) {
                    const int dr = qRed(c) - qRed(palette[i]);
                    const int dg = qGreen(c) - qGreen(palette[i]);
                    const int db = qBlue(c) - qBlue(palette[i]);
                    const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (d < bestDist) {
                        bestDist = d;
                        bestIndex = i;
                    }
                }
                it = nearest.insert(c, bestIndex);
            }
            dst[x] = uchar(it.value());
        }
    }
    return out;
}

void writeOne(const QString &path, Storage storage, const QImage &img)
{
    QImage out;
    switch (storage) {
    case Storage::Rgba:
        out = img.convertToFormat(QImage::Format_ARGB32);
        break;
    case Storage::Rgb:
        out = img.convertToFormat(QImage::Format_RGB888);
        break;
    case Storage::Palette8:
        out = quantize(img);
        break;
    }
    QImageWriter writer(path, "png");
    writer.setCompression(100);
    if (!writer.write(out)) {
        std::fprintf(stderr, "make-art: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(writer.errorString()));
        std::exit(1);
    }
    std::printf("%-58s %5d x %-5d\n", qPrintable(QDir::current().relativeFilePath(path)),
                out.width(), out.height());
}

void writePair(const QString &dir, const QString &name, Storage storage,
               const std::function<QImage(int scale)> &render)
{
    writeOne(dir + "/" + name + ".png", storage, render(1));
    writeOne(dir + "/" + name + "@2x.png", storage, render(2));
}

QPainterPath roundedRect(double x, double y, double w, double h, double r)
{
    QPainterPath p;
    p.addRoundedRect(QRectF(x, y, w, h), r, r);
    return p;
}

} // namespace art
