#!/usr/bin/env python3
"""Writes effects_fixtures.h: the expected pixels of the editor's written-out effects on small
pictures, computed here from the written descriptions of the algorithms, independently of the
C++ code. Run it from this folder after changing a fixture: python3 effects_fixtures.py"""

import math
import struct


def tdiv(a, b):
    """C integer division: truncates toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def clamp(v, lo=0, hi=255):
    return lo if v < lo else hi if v > hi else v


def source(w, h):
    """The test picture: rows of (r, g, b)."""
    return [[((x * 37 + y * 91) % 256, (x * 53 + y * 29 + 80) % 256, (x * 17 + y * 71 + 160) % 256)
             for x in range(w)] for y in range(h)]


def channel_shift(img, c, v):
    up, down = [], []
    for i in range(256):
        b = clamp(tdiv(i * v, 100), -255, 255)
        up.append(clamp(i + b))
        down.append(clamp(i - tdiv(b, 2)))
    return [[tuple(up[p[k]] if k == c else down[p[k]] for k in range(3)) for p in row] for row in img]


def palette_shift(pal, c, v):
    out = []
    for e in pal:
        x = e[c]
        d = clamp(tdiv(v * x, 100), -255, 255)
        out.append(tuple(clamp(e[k] + d) if k == c else clamp(e[k] - tdiv(d, 2)) for k in range(3)))
    return out


def vignette(img, a, b, colour):
    h, w = len(img), len(img[0])
    hw, hh = w // 2, h // 2
    outer = (1 - a * 0.01) ** 2
    inner = (1 - b * 0.01 - a * 0.01) ** 2
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            m = ((hh - y) / hh) ** 2 + ((x - hw) / hw) ** 2
            p = img[y][x]
            if m > outer:
                row.append(colour)
            elif m < inner:
                row.append(p)
            else:
                t = (m - inner) / (outer - inner)
                row.append(tuple(clamp(int(colour[k] * t + p[k] * (1 - t))) for k in range(3)))
        out.append(row)
    return out


def cyl_offset(d, r):
    if d == 0:
        return 0
    theta = 1.570796326795 - math.atan(math.sqrt(max(0, r * r - d * d)) / abs(d))
    return int(d * math.pow(theta, 0.15) * math.pow(0.6366197723675394, 0.15))


def cylinder(img, mode):
    h, w = len(img), len(img[0])
    rx, ry = w // 2, h // 2
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            dx, dy = x - rx, y - ry
            ddx = cyl_offset(dx, rx) if mode in (2, 3) else dx
            ddy = cyl_offset(dy, ry) if mode in (1, 3) else dy
            row.append(img[clamp(ry + ddy, 0, h - 1)][clamp(rx + ddx, 0, w - 1)])
        out.append(row)
    return out


def sphere(img):
    h, w = len(img), len(img[0])
    side = min(w, h)
    r = side // 2
    out = []
    for y in range(side):
        row = []
        for x in range(side):
            dx, dy = float(x - r), float(y - r)
            if dx * dx + dy * dy >= r * r:
                row.append((0, 0, 0))
                continue
            ry_ = math.sqrt(r * r - dy * dy)
            rx_ = math.sqrt(r * r - dx * dx)
            sx = (dx / ry_ if ry_ != 0 else 0.0) * (w // 2) + w // 2
            sy = (dy / rx_ if rx_ != 0 else 0.0) * (h // 2) + h // 2
            ix, iy = int(sx), int(sy)
            fx, fy = sx - ix, sy - iy
            if ix + 1 >= w or iy + 1 >= h:
                rgb = list(img[min(iy, h - 1)][min(ix, w - 1)])
            else:
                p00, p10 = img[iy][ix], img[iy][ix + 1]
                p01, p11 = img[iy + 1][ix], img[iy + 1][ix + 1]
                rgb = [int(p00[k] * (1 - fx) * (1 - fy)) + int(p10[k] * fx * (1 - fy)) +
                       int(p01[k] * (1 - fx) * fy) + int(p11[k] * fx * fy) for k in range(3)]
            t = r - math.sqrt(dx * dx + dy * dy)
            if t < 1:
                rgb = [int(c * t) for c in rgb]
            row.append(tuple(clamp(c) for c in rgb))
        out.append(row)
    return out


def watercolor(idx, n):
    h, w = len(idx), len(idx[0])
    lo, hi = -(n - n // 2 - 1), n // 2
    out = []
    for y in range(h):
        row = []
        for x in range(w):
            counts = [0] * 256
            for dy in range(lo, hi + 1):
                for dx in range(lo, hi + 1):
                    counts[idx[clamp(y + dy, 0, h - 1)][clamp(x + dx, 0, w - 1)]] += 1
            best = max(range(256), key=lambda i: (counts[i], -i))
            row.append(best)
        out.append(row)
    return out


def posterize_table(levels):
    return [(i * (levels - 1) + 127) // 255 * 255 // (levels - 1) for i in range(256)]


def f32(v):
    return struct.unpack('f', struct.pack('f', v))[0]


def contrast(value, c):
    if c == 0:
        return value
    k = math.tan(0.78539816339744830962 * (1.0 + c / 100.0))
    v = (value - 127.5) * k + 127.5
    return 0 if v < 1.0 else 255 if v > 255.0 else int(v)


def gamma(value, g):
    if g == 1.0 or value == 0:
        return value
    v = 255.0 * math.pow(value / 255.0, 1.0 / g) + 0.5
    return 255 if v >= 255.0 else int(v)


def rgb_array(name, img):
    h, w = len(img), len(img[0])
    flat = ', '.join('0x%02x%02x%02x' % p for row in img for p in row)
    return 'inline constexpr Fixture %s{%d, %d, {%s}};\n' % (name, w, h, flat)


def int_array(name, values):
    return 'inline constexpr int %s[] = {%s};\n' % (name, ', '.join(str(v) for v in values))


def main():
    out = ['#pragma once\n',
           '// Written by effects_fixtures.py from the descriptions of the algorithms; do not edit.\n\n',
           '#include <array>\n\nnamespace lumora::fixtures {\n\n',
           'struct Fixture\n{\n    int width;\n    int height;\n    std::array<unsigned, 90> rgb; // row by row, 0xRRGGBB\n};\n\n']
    a = source(9, 7)
    b = source(10, 8)
    out.append(rgb_array('kShiftRedPlus37', channel_shift(a, 0, 37)))
    out.append(rgb_array('kShiftBlueMinus60', channel_shift(a, 2, -60)))
    pal = [(0, 0, 0), (255, 255, 255), (200, 40, 90), (13, 250, 128)]
    out.append(int_array('kPaletteShiftGreenPlus80', [c for e in palette_shift(pal, 1, 80) for c in e]))
    out.append(rgb_array('kVignetteOdd', vignette(a, 0, 35, (0, 0, 0))))
    out.append(rgb_array('kVignetteEven', vignette(b, 0, 35, (0, 0, 0))))
    out.append(rgb_array('kVignetteMarginRed', vignette(b, 10, 30, (255, 0, 0))))
    for m in (1, 2, 3):
        out.append(rgb_array('kCylinderMode%d' % m, cylinder(a, m)))
        out.append(rgb_array('kCylinderEvenMode%d' % m, cylinder(b, m)))
    out.append(rgb_array('kSphereOdd', sphere(a)))
    out.append(rgb_array('kSphereEven', sphere(b)))
    out.append(rgb_array('kSphereTall', sphere(source(7, 9))))
    idx = [[(x * x + 3 * y) % 5 for x in range(7)] for y in range(5)]
    for n in (2, 3, 4):
        out.append(int_array('kWatercolor%d' % n, [v for row in watercolor(idx, n) for v in row]))
    for levels in (2, 5, 16):
        out.append(int_array('kPosterize%d' % levels, posterize_table(levels)))
    out.append(int_array('kContrastPlus20', [contrast(i, 20) for i in range(256)]))
    out.append(int_array('kContrastMinus30', [contrast(i, -30) for i in range(256)]))
    out.append(int_array('kExposurePlus45', [gamma(i, f32(math.pow(5.0, 45 * 0.01))) for i in range(256)]))
    out.append(int_array('kExposureMinus27', [gamma(i, f32(math.pow(5.0, -27 * 0.01))) for i in range(256)]))
    out.append('\n} // namespace lumora::fixtures\n')
    with open('effects_fixtures.h', 'w') as f:
        f.write(''.join(out))


main()
