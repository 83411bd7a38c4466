// Pictures of the album window: page backgrounds, frame decorations and buttons.

#include "artkit.h"
#include "assets.h"

#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace art {

QImage shadowOf(const QImage &src, double radius, const QColor &colour)
{
    const int w = src.width(), h = src.height();
    std::vector<float> a(size_t(w) * size_t(h)), tmp(a.size());
    const QImage s = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(s.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(line[x])) / 255.0f;
    }
    // Three box passes approximate a gaussian.
    const int r = std::max(1, int(std::lround(radius / 1.7)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int xx = x + k;
                    if (xx >= 0 && xx < w)
                        sum += a[size_t(y) * size_t(w) + size_t(xx)];
                }
                tmp[size_t(y) * size_t(w) + size_t(x)] = sum / float(2 * r + 1);
            }
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                float sum = 0;
                for (int k = -r; k <= r; ++k) {
                    const int yy = y + k;
                    if (yy >= 0 && yy < h)
                        sum += tmp[size_t(yy) * size_t(w) + size_t(x)];
                }
                a[size_t(y) * size_t(w) + size_t(x)] = sum / float(2 * r + 1);
            }
        }
    }
    QImage out(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float v = a[size_t(y) * size_t(w) + size_t(x)] * float(colour.alphaF());
            line[x] = qRgba(colour.red(), colour.green(), colour.blue(), clampByte(v * 255.0f));
        }
    }
    return out;
}

namespace {

QImage transparent(int w, int h, int scale)
{
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Paint `path` (logical coordinates) with a soft drop shadow under it.
void dropShadow(QImage &img, int scale, const QPainterPath &path, QPointF offset, double blur,
                float alpha)
{
    QImage mask = transparent(img.width() / scale, img.height() / scale, scale);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.translate(offset);
        p.fillPath(path, Qt::black);
    }
    QImage sh = shadowOf(mask, blur * scale, QColor(40, 24, 10, int(alpha * 255)));
    QPainter p(&img);
    p.drawImage(0, 0, sh);
}

// ---- paper ------------------------------------------------------------------------------------

// The album paper: warm ivory with soft clouding and a fine tooth. period 0: no tiling.
Rgb paperAt(float x, float y, int period)
{
    const Rgb base = rgb(0xf5eddc);
    const int pc = period ? period / 64 : 0;
    const float cloud = fbm(x, y, 64.0f, pc, 4, 11);
    const float tooth = valueNoise(x, y, 2.0f, period ? period / 2 : 0, 23);
    const float fleck = valueNoise(x, y, 8.0f, period ? period / 8 : 0, 37);
    Rgb c = base;
    c = add(c, cloud * 3.2f + tooth * 0.3f + fleck * 0.9f);
    c.b += cloud * 2.0f; // clouds drift a little towards cream
    return c;
}

void paintFibres(QImage &img, int scale, int w, int h, int period, uint32_t seed)
{
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    Rng rng(seed);
    const int count = w * h / 180;
    for (int i = 0; i < count; ++i) {
        const float x = rng.range(0, float(w)), y = rng.range(0, float(h));
        const float len = rng.range(3, 12), ang = rng.range(0, 6.2832f);
        const float bend = rng.range(-0.4f, 0.4f);
        const bool dark = rng.uniform() < 0.6f;
        QColor col =
            dark ? qc(0xa88d62, rng.range(0.04f, 0.09f)) : qc(0xfffdf6, rng.range(0.2f, 0.4f));
        QPen pen(col, rng.range(0.3f, 0.6f), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        QPainterPath path;
        const float dx = std::cos(ang) * len, dy = std::sin(ang) * len;
        path.moveTo(x, y);
        path.quadTo(x + dx / 2 - dy * bend * 0.5f, y + dy / 2 + dx * bend * 0.5f, x + dx, y + dy);
        const int reps = period ? 1 : 0;
        for (int ox = -reps; ox <= reps; ++ox)
            for (int oy = -reps; oy <= reps; ++oy)
                p.drawPath(path.translated(ox * period, oy * period));
    }
}

QImage paperTile(int scale)
{
    const int n = 256;
    QImage img(n * scale, n * scale, QImage::Format_RGB32);
    fillPixels(img, scale, [](float x, float y) { return paperAt(x, y, 256); });
    paintFibres(img, scale, n, n, n, 99);
    return img;
}

// Page of an album with photo corners: the paper, an aged rim, the shadow of the binding at the
// left and the edges of the pages underneath at the right.
QImage page(int scale)
{
    const int w = 640, h = 472;
    QImage img(w * scale, h * scale, QImage::Format_RGB32);
    fillPixels(img, scale, [&](float x, float y) {
        Rgb c = paperAt(x, y, 0);
        const float edge = std::min(std::min(x, float(w) - x), std::min(y, float(h) - y));
        const float age = 0.5f * std::exp(-edge / 10.0f) +
                          0.12f * (1.0f + fbm(x, y, 40.0f, 0, 3, 5)) * std::exp(-edge / 30.0f);
        c = mix(c, rgb(0xe2cfa8), std::min(age, 0.75f));
        // binding: a gutter shadow, then a soft highlight where the paper bends up
        const float gutter = 0.22f * std::exp(-x / 7.0f) + 0.05f * std::exp(-x / 28.0f);
        c = shade(c, 1.0f - gutter);
        c = add(c, 3.0f * std::exp(-std::pow((x - 22.0f) / 8.0f, 2.0f)));
        return c;
    });
    paintFibres(img, scale, w, h, 0, 7);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    // edges of the pages underneath
    for (int i = 0; i < 3; ++i) {
        const double x = w - 0.5 - i * 2.0;
        p.setPen(QPen(qc(0x9c8158, 0.22 - i * 0.06), 0.8));
        p.drawLine(QPointF(x, 1.5 + i * 0.5), QPointF(x, h - 1.5 - i * 0.5));
    }
    p.setPen(QPen(qc(0x9c8158, 0.18), 0.8));
    p.drawLine(QPointF(1, h - 0.5), QPointF(w - 1, h - 0.5));
    return img;
}

// ---- cork pin board ---------------------------------------------------------------------------

// The board is made brighter by 63 levels per channel when it is loaded (+25 on the 0..100 scale),
// so it is designed as it will be seen and stored that much darker.
constexpr float kCorkLift = 25.0f * 255.0f / 100.0f;

Rgb corkSeen(float x, float y)
{
    const Rgb tan = rgb(0xc8976a), light = rgb(0xdab184), deep = rgb(0xa8764b), gap = rgb(0x8f6141);
    // fine granules, here and there a bigger chunk pressed in with them
    const CellSample fine = cellular(x, y, 2.5f, 100, 8, 0.95f);
    const CellSample chunk = cellular(x, y, 6.25f, 40, 3, 0.8f);
    const bool inChunk = (chunk.id % 9U) == 0 && chunk.f1 < 3.4f;
    const CellSample &g = inChunk ? chunk : fine;
    const float cell = inChunk ? 6.25f : 2.5f;
    const float tone = float((g.id >> 4) & 255U) / 255.0f;
    Rgb c = tone < 0.6f ? mix(deep, tan, tone / 0.6f) : mix(tan, light, (tone - 0.6f) / 0.4f);
    if (inChunk)
        c = mix(c, (g.id >> 13) & 1U ? light : deep, 0.35f);
    c = shade(c, 1.04f - 0.1f * std::clamp(g.f1 / cell, 0.0f, 1.0f));
    const float edge = (g.f2 - g.f1) / cell;
    c = mix(gap, c, 0.45f + 0.55f * smooth(std::clamp(edge / 0.25f, 0.0f, 1.0f)));
    // sparse dark pores
    const CellSample pore = cellular(x, y, 10.0f, 25, 41, 0.9f);
    if ((pore.id & 7U) < 2 && pore.f1 < 0.9f)
        c = mix(c, rgb(0x6e4529), 0.7f * (1.0f - pore.f1 / 0.9f));
    c = add(c, 6.0f * fbm(x, y, 62.5f, 4, 3, 17));
    return c;
}

Rgb corkAt(float x, float y)
{
    return add(corkSeen(x, y), -kCorkLift);
}

QImage cork(int scale)
{
    QImage img(250 * scale, 250 * scale, QImage::Format_RGB32);
    fillPixels(img, scale, corkAt);
    return img;
}

// ---- photo corners ----------------------------------------------------------------------------

// One corner pocket in the top-left orientation: outer corner at the origin, the picture's
// corner at (inset, inset).
QPainterPath cornerPath(double leg)
{
    QPainterPath p;
    p.moveTo(1.2, 0);
    p.lineTo(leg, 0);
    p.lineTo(0, leg);
    p.lineTo(0, 1.2);
    p.quadTo(0, 0, 1.2, 0);
    p.closeSubpath();
    return p;
}

// index 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
QImage corners(int scale, int size, double leg)
{
    QImage img = transparent(size * 4, size, scale);
    for (int k = 0; k < 4; ++k) {
        const bool right = k & 1, bottom = k & 2;
        QTransform t;
        t.translate(k * size + (right ? size : 0), bottom ? size : 0);
        t.scale(right ? -1 : 1, bottom ? -1 : 1);
        const QPainterPath shape = t.map(cornerPath(leg));
        dropShadow(img, scale, shape, QPointF(0.35, 0.8), size / 14.0, 0.55f);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        // satin black paper, a touch lighter towards the folded edge
        const QPointF outer = t.map(QPointF(0, 0)), fold = t.map(QPointF(leg / 2, leg / 2));
        QLinearGradient grad(outer, fold);
        grad.setColorAt(0, qc(0x1d1613));
        grad.setColorAt(0.75, qc(0x2c221d));
        grad.setColorAt(1, qc(0x43362e));
        p.fillPath(shape, grad);
        // the fold catches the light
        QPen fold1(qc(0x8a7766, 0.75), 0.7);
        p.setPen(fold1);
        const double e = 0.9;
        p.drawLine(t.map(QPointF(leg - e * 1.2, e * 0.2)), t.map(QPointF(e * 0.2, leg - e * 1.2)));
    }
    return img;
}

// ---- film strip -------------------------------------------------------------------------------

// A band of film with one perforation; `holeTop` from the band's top edge. The outer edge of the
// film gets a faint lighter line.
QImage filmBand(int scale, int w, int h, QRectF hole, double radius, bool outerEdgeTop)
{
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.fillRect(QRectF(0, outerEdgeTop ? 0 : h - 1, w, 1), qc(0x262422));
    p.fillPath(roundedRect(hole.x(), hole.y(), hole.width(), hole.height(), radius), Qt::white);
    // the cut edge of a perforation shows as a thin grey rim
    p.setPen(QPen(qc(0x000000, 0.18), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roundedRect(hole.x() + 0.3, hole.y() + 0.3, hole.width() - 0.6, hole.height() - 0.6,
                           radius));
    return img;
}

// ---- pins -------------------------------------------------------------------------------------

void paintPin(QImage &img, int scale, QPointF head, double r, int base, int light, int dark)
{
    // shadow of needle and head, thrown down and to the right
    QPainterPath sh;
    sh.addEllipse(head + QPointF(1.6, 2.0), r * 0.95, r * 0.9);
    dropShadow(img, scale, sh, QPointF(0, 0), 1.1, 0.5f);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(qc(0x2a1a0c, 0.35), 0.9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(head + QPointF(1.5, 2.2), head + QPointF(r + 2.6, r + 3.4));
    // head: a glossy dome
    QRadialGradient g(head + QPointF(-r * 0.35, -r * 0.4), r * 1.35);
    g.setColorAt(0, qc(light));
    g.setColorAt(0.45, qc(base));
    g.setColorAt(1, qc(dark));
    p.setPen(QPen(qc(dark), 0.5));
    p.setBrush(g);
    p.drawEllipse(head, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0xffffff, 0.85));
    p.drawEllipse(head + QPointF(-r * 0.38, -r * 0.42), r * 0.26, r * 0.22);
}

QImage pins(int scale)
{
    QImage img = transparent(28, 14, scale);
    paintPin(img, scale, QPointF(4.7, 4.7), 4.1, 0xcc3a2e, 0xff9e88, 0x7a1b12);
    paintPin(img, scale, QPointF(14 + 4.7, 4.7), 4.1, 0xcc3a2e, 0xff9e88, 0x7a1b12);
    return img;
}

// ---- buttons ----------------------------------------------------------------------------------

void glyph(QPainter &p, int code, QPointF c, double s, const QColor &col)
{
    p.save();
    p.translate(c);
    p.scale(s, s);
    p.setPen(QPen(col, 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(col);
    auto tri = [&](double tipX, double backX, double half) {
        QPolygonF t;
        t << QPointF(backX, -half) << QPointF(backX, half) << QPointF(tipX, 0);
        p.drawPolygon(t);
    };
    switch (code) {
    case 0: // first page
        p.drawRoundedRect(QRectF(-5.2, -4.6, 1.8, 9.2), 0.5, 0.5);
        tri(-2.6, 4.6, 4.6);
        break;
    case 1: // previous page
        tri(-3.6, 3.6, 4.8);
        break;
    case 2: // next page
        tri(3.6, -3.6, 4.8);
        break;
    case 3: // last page
        p.drawRoundedRect(QRectF(3.4, -4.6, 1.8, 9.2), 0.5, 0.5);
        tri(2.6, -4.6, 4.6);
        break;
    case 4: { // many small pictures
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                p.drawRoundedRect(QRectF(-5.5 + i * 4, -5.5 + j * 4, 3, 3), 0.6, 0.6);
        break;
    }
    case 5: { // four pictures
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                p.drawRoundedRect(QRectF(-5.5 + i * 6, -5.5 + j * 6, 5, 5), 0.9, 0.9);
        break;
    }
    case 6: { // one picture
        p.setPen(Qt::NoPen);
        QPainterPath frame = roundedRect(-6, -5, 12, 10, 1.4);
        QPainterPath hole = roundedRect(-4.4, -3.4, 8.8, 6.8, 0.6);
        p.drawPath(frame.subtracted(hole));
        QPolygonF hill;
        hill << QPointF(-4.4, 3.4) << QPointF(-1.2, -0.6) << QPointF(1.0, 1.6) << QPointF(2.2, 0.4)
             << QPointF(4.4, 3.4);
        p.drawPolygon(hill);
        p.drawEllipse(QPointF(2.0, -1.6), 0.9, 0.9);
        break;
    }
    }
    p.restore();
}

// A flat warm button face (or its pressed state) filling `shape`.
void buttonFace(QImage &img, int scale, const QPainterPath &shape, bool pressed)
{
    if (!pressed)
        dropShadow(img, scale, shape, QPointF(0, 0.8), 1.2, 0.45f);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QRectF b = shape.boundingRect();
    QLinearGradient g(b.topLeft(), b.bottomLeft());
    if (pressed) {
        g.setColorAt(0, qc(0x7a4f2d));
        g.setColorAt(1, qc(palette::pressedFace));
    } else {
        g.setColorAt(0, qc(0xfffdf9));
        g.setColorAt(1, qc(0xf6eddf));
    }
    p.fillPath(shape, g);
    p.setPen(QPen(qc(pressed ? palette::pressedEdge : palette::buttonEdge), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    if (pressed) { // a little inner shadow at the top: pushed in
        p.setClipPath(shape);
        QLinearGradient in(b.topLeft(), b.topLeft() + QPointF(0, 4));
        in.setColorAt(0, qc(0x2a1606, 0.45));
        in.setColorAt(1, qc(0x2a1606, 0));
        p.fillRect(b, in);
    }
}

// Header buttons for album pages with photo corners: 14 images of 32 x 28, image 2c is button c
// up, 2c + 1 pressed. Buttons 0/1 and 2/3 share one place, split along its diagonal (points with
// x + y < 32 belong to the first of the pair), so each of those images holds only its half.
QImage headerButtonsPaper(int scale)
{
    const int w = 32, h = 28;
    QImage img = transparent(w * 14, h, scale);
    const QPainterPath body = roundedRect(0.5, 0.5, 31, 26, 5.5);
    for (int code = 0; code < 7; ++code) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            const int index = code * 2 + pressed;
            QImage cellImg = transparent(w, h, scale);
            QPainterPath shape = body;
            QPointF at(15.5, 13.5);
            double gs = 1.0;
            if (code < 4) {
                // split along the line x + y = 32.5 (pixel centres), leaving a thin groove
                const bool first = code == 0 || code == 2;
                QPainterPath half;
                const double g = 0.85;
                if (first)
                    half.addPolygon(QPolygonF() << QPointF(-2, -2) << QPointF(34.5 - g, -2)
                                                << QPointF(-2, 34.5 - g));
                else
                    half.addPolygon(QPolygonF()
                                    << QPointF(34.5 + g, -2) << QPointF(40, -2) << QPointF(40, 40)
                                    << QPointF(-2, 40) << QPointF(-2, 34.5 + g));
                shape = body.intersected(half);
                at = first ? QPointF(10.0, 9.0) : QPointF(22.5, 18.0);
                gs = 0.88;
            }
            buttonFace(cellImg, scale, shape, pressed);
            QPainter p(&cellImg);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            glyph(p, code, at, gs, qc(pressed ? palette::pressedGlyph : palette::glyph));
            p.end();
            QPainter q(&img);
            q.drawImage(index * w * scale, 0, cellImg);
        }
    }
    return img;
}

// Header buttons for film strips and pin boards: 14 round buttons of 32 x 32.
QImage headerButtonsRound(int scale)
{
    const int w = 32, h = 32;
    QImage img = transparent(w * 14, h, scale);
    QPainterPath disc;
    disc.addEllipse(QPointF(16, 15.5), 13.6, 13.6);
    for (int code = 0; code < 7; ++code) {
        for (int pressed = 0; pressed < 2; ++pressed) {
            QImage cellImg = transparent(w, h, scale);
            buttonFace(cellImg, scale, disc, pressed);
            QPainter p(&cellImg);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(scale, scale);
            const double dx = code == 1 ? -0.6 : code == 2 ? 0.6 : 0; // optical centring
            glyph(p, code, QPointF(16 + dx, 15.5), 1.08,
                  qc(pressed ? palette::pressedGlyph : palette::glyph));
            p.end();
            QPainter q(&img);
            q.drawImage((code * 2 + pressed) * w * scale, 0, cellImg);
        }
    }
    return img;
}

// ---- placeholder ------------------------------------------------------------------------------

QImage placeholder(int scale)
{
    const int n = 132;
    QImage img(n * scale, n * scale, QImage::Format_RGB32);
    fillPixels(img, scale, [&](float x, float y) {
        const float d = std::hypot(x - 66.0f, y - 60.0f) / 93.0f;
        return mix(rgb(0xf1ece3), rgb(0xe2d9cb), d * d);
    });
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(qc(0xd3c8b7), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, n - 1, n - 1));
    // a picture frame with hills and a sun, drawn as a quiet outline
    const QColor ink = qc(0xb3a590);
    const QRectF frame(34, 40, 64, 50);
    p.setPen(QPen(ink, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawRoundedRect(frame, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0xcbbfad));
    QPainterPath hills;
    hills.moveTo(38, 86);
    hills.lineTo(55, 63);
    hills.lineTo(67, 77);
    hills.lineTo(75, 68);
    hills.lineTo(94, 86);
    hills.closeSubpath();
    p.drawPath(hills);
    p.drawEllipse(QPointF(80, 55), 5.5, 5.5);
    return img;
}

} // namespace

QImage smallButtons(int scale)
{
    const int w = 20, h = 16;
    QImage img = transparent(w * 4, h, scale);
    const QPainterPath body = roundedRect(0.5, 0.5, 19, 14, 3.5);
    for (int i = 0; i < 4; ++i) {
        const bool pressed = i & 1;
        QImage cellImg = transparent(w, h, scale);
        buttonFace(cellImg, scale, body, pressed);
        QPainter p(&cellImg);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QColor ink = qc(pressed ? palette::pressedGlyph : palette::glyph);
        if (i < 2) { // open: a window with an arrow leaving it
            p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            QPainterPath box;
            box.moveTo(10.0, 3.9);
            box.lineTo(6.6, 3.9);
            box.quadTo(5.4, 3.9, 5.4, 5.1);
            box.lineTo(5.4, 10.4);
            box.quadTo(5.4, 11.6, 6.6, 11.6);
            box.lineTo(11.9, 11.6);
            box.quadTo(13.1, 11.6, 13.1, 10.4);
            box.lineTo(13.1, 7.2);
            p.drawPath(box);
            p.drawLine(QPointF(9.3, 8.2), QPointF(14.3, 3.2));
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            QPolygonF head;
            head << QPointF(15.2, 2.3) << QPointF(15.2, 6.4) << QPointF(11.1, 2.3);
            p.drawPolygon(head);
        } else { // properties: the letter i in a ring
            p.setPen(QPen(ink, 1.1));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(10, 7.5), 5.0, 5.0);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(QPointF(10, 5.0), 0.95, 0.95);
            p.drawRoundedRect(QRectF(9.15, 6.6, 1.7, 4.3), 0.5, 0.5);
        }
        p.end();
        QPainter q(&img);
        q.drawImage(i * w * scale, 0, cellImg);
    }
    return img;
}

void writeAlbumArt(const QString &dir)
{
    writePair(dir, "160-page-640x472", Storage::Palette8, page);
    writePair(dir, "small-paper-tile-256x256", Storage::Palette8, paperTile);
    writePair(dir, "190-pinboard-250x250", Storage::Palette8, cork);
    writePair(dir, "154-corners-20x20", Storage::Rgba, [](int s) { return corners(s, 20, 18.5); });
    writePair(dir, "small-corners-10x10", Storage::Rgba, [](int s) { return corners(s, 10, 9.0); });
    writePair(dir, "152-film-top-20x16", Storage::Rgba,
              [](int s) { return filmBand(s, 20, 16, QRectF(4, 3, 12, 7), 1.6, true); });
    writePair(dir, "153-film-bottom-20x16", Storage::Rgba,
              [](int s) { return filmBand(s, 20, 16, QRectF(4, 6, 12, 7), 1.6, false); });
    writePair(dir, "small-film-top-10x7", Storage::Rgba,
              [](int s) { return filmBand(s, 10, 7, QRectF(2, 1, 6, 4), 0.9, true); });
    writePair(dir, "small-film-bottom-10x7", Storage::Rgba,
              [](int s) { return filmBand(s, 10, 7, QRectF(2, 2, 6, 4), 0.9, false); });
    writePair(dir, "191-pins-14x14", Storage::Rgba, pins);
    writePair(dir, "155-header-buttons-32x28", Storage::Rgba, headerButtonsPaper);
    writePair(dir, "151-header-buttons-32x32", Storage::Rgba, headerButtonsRound);
    writePair(dir, "156-cell-buttons-20x16", Storage::Rgba, smallButtons);
}

void writeCommonArt(const QString &dir)
{
    writePair(dir, "11000-placeholder-132x132", Storage::Palette8, placeholder);
}

} // namespace art
