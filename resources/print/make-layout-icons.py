#!/usr/bin/python3
# Draws the four page-layout pictures of the print dialog (layout-0.png .. layout-3.png): a
# sheet of paper with the layout's grid of photographs, header line and caption lines. Drawn
# at twice the size they are shown at, so they stay sharp on dense screens.
from PIL import Image, ImageDraw
import os

W, H = 144, 184          # the picture (2x)
SHEET = (22, 8, 122, 176)  # the paper inside it
here = os.path.dirname(os.path.abspath(__file__))

def photo(d, box):
    x0, y0, x1, y1 = box
    if x1 - x0 < 4 or y1 - y0 < 4:
        return
    d.rectangle(box, fill=(122, 170, 214))
    sky_h = (y1 - y0) * 0.55
    d.rectangle((x0, y0 + sky_h, x1, y1), fill=(96, 150, 84))
    d.polygon([(x0, y1), (x0 + (x1 - x0) * 0.35, y0 + sky_h * 0.7), (x0 + (x1 - x0) * 0.7, y1)],
              fill=(70, 112, 70))
    r = max(2, (x1 - x0) // 9)
    cx, cy = x1 - r * 2, y0 + r * 2
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(250, 214, 90))
    d.rectangle(box, outline=(80, 80, 90))

def lines(d, x0, x1, y, count, step):
    for i in range(count):
        w = (x1 - x0) * (0.8 if i == 0 else 0.55)
        d.line((x0, y + i * step, x0 + w, y + i * step), fill=(120, 120, 128), width=2)

def draw(layout):
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    sx0, sy0, sx1, sy1 = SHEET
    d.rectangle((sx0 + 4, sy0 + 4, sx1 + 4, sy1 + 4), fill=(0, 0, 0, 60))
    d.rectangle(SHEET, fill=(255, 255, 255), outline=(90, 90, 100), width=2)
    m = 8
    x0, y0, x1, y1 = sx0 + m, sy0 + m, sx1 - m, sy1 - m
    if layout != 3:
        d.line((x0, y0 + 2, x0 + 36, y0 + 2), fill=(60, 60, 70), width=3)
        d.line((x1 - 18, y0 + 2, x1, y0 + 2), fill=(60, 60, 70), width=3)
        y0 += 10
    cols, rows = {0: (3, 4), 1: (2, 2), 2: (1, 1), 3: (1, 1)}[layout]
    cw, ch = (x1 - x0) / cols, (y1 - y0) / rows
    for r in range(rows):
        for c in range(cols):
            cx0, cy0 = x0 + c * cw, y0 + r * ch
            cx1, cy1 = cx0 + cw, cy0 + ch
            if layout == 3:
                photo(d, (int(cx0), int(cy0), int(cx1), int(cy1)))
                continue
            pad = 3
            cap = 10 if layout == 0 else (14 if layout == 1 else 22)
            photo(d, (int(cx0 + pad), int(cy0 + pad), int(cx1 - pad), int(cy1 - pad - cap)))
            lines(d, cx0 + pad, cx1 - pad, cy1 - cap + 2, 2 if layout == 0 else 3,
                  4 if layout == 0 else 5)
    img.save(os.path.join(here, "layout-%d.png" % layout))

for n in range(4):
    draw(n)
