// Pictures of the shelf: the book spines of the three kinds of album, the selection mark and the
// two small buttons beside each book.

#include "artkit.h"
#include "assets.h"

#include <QPainter>
#include <QPainterPath>

namespace art {

namespace {

constexpr int W = 304, H = 54;

enum class Material
{
    Leather,
    Cloth,
    Linen
};

struct BookStyle
{
    Material material;
    int base;   // spine colour
    int label;  // colour of the title panel
    int emblem; // 0 photo corners, 1 film frame, 2 pin
};

Rgb leatherAt(float x, float y, Rgb base)
{
    const CellSample c = cellular(x, y, 2.4f, 0, 51, 0.95f);
    const float bump = 1.0f - 0.16f * std::pow(std::clamp(c.f1 / 2.4f, 0.0f, 1.0f), 1.4f);
    const float crease = 1.0f - smooth(std::clamp((c.f2 - c.f1) / 0.5f, 0.0f, 1.0f));
    Rgb col = shade(base, bump * (1.0f - 0.15f * crease));
    col = shade(col, 1.0f + 0.07f * fbm(x, y, 26.0f, 0, 3, 52));
    return col;
}

Rgb clothAt(float x, float y, Rgb base, bool linen)
{
    const float p = 2.0f; // thread pitch
    const int ix = int(std::floor(x / p)), iy = int(std::floor(y / p));
    const float fx = x / p - float(ix), fy = y / p - float(iy);
    const bool warpOver = ((ix + iy) & 1) == 0;
    // the thread on top is rounded across its width
    const float across = warpOver ? fx : fy;
    const float round = std::sin(3.14159f * across);
    float k = 0.9f + 0.14f * round;
    // slubs: threads vary in thickness and colour along their length
    const float slub = warpOver ? valueNoise(float(ix) * 7.0f, y, 9.0f, 0, 61)
                                : valueNoise(x, float(iy) * 7.0f, 9.0f, 0, 62);
    k += (linen ? 0.09f : 0.045f) * slub;
    Rgb col = shade(base, k);
    col = shade(col, 1.0f + 0.05f * fbm(x, y, 30.0f, 0, 3, 63));
    return col;
}

// Lighting of a rounded spine across its height, with the darker gap between stacked books.
float spineLight(float y)
{
    const float t = y / float(H);
    float k = 0.7f + 0.42f * std::pow(std::sin(3.14159f * t), 0.55f);
    k += 0.16f * std::exp(-std::pow((t - 0.33f) / 0.11f, 2.0f));
    if (y < 1.0f)
        k *= 0.45f;
    else if (y > float(H) - 1.0f)
        k *= 0.35f;
    else if (y > float(H) - 2.0f)
        k *= 0.7f;
    return k;
}

// Raised band across the spine centred at xc: lit from the left, shadow to its right.
float bandLight(float x, float xc)
{
    const float u = (x - xc) / 3.0f;
    if (std::abs(u) <= 1.0f)
        return 1.05f - 0.32f * u;
    if (u > 1.0f && u < 2.2f)
        return 1.0f - 0.2f * (2.2f - u) / 1.2f;
    return 1.0f;
}

QLinearGradient goldGradient(double top, double bottom)
{
    QLinearGradient g(QPointF(0, top), QPointF(0, bottom));
    g.setColorAt(0.0, qc(0xfbe7a1));
    g.setColorAt(0.35, qc(0xdcb24a));
    g.setColorAt(0.7, qc(0xa57a26));
    g.setColorAt(1.0, qc(0xe8c56a));
    return g;
}

// Gold tooling pressed into the cover: a dark impression first, then the gold leaf.
void tool(QPainter &p, const QPainterPath &path, double top, double bottom, bool stroke,
          double width = 1.0)
{
    p.save();
    p.translate(0.45, 0.55);
    if (stroke) {
        p.setPen(QPen(qc(0x000000, 0.45), width));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(qc(0x000000, 0.45));
    }
    p.drawPath(path);
    p.restore();
    if (stroke) {
        p.setPen(QPen(QBrush(goldGradient(top, bottom)), width));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(goldGradient(top, bottom));
    }
    p.drawPath(path);
}

QPainterPath line(double x1, double y1, double x2, double y2)
{
    QPainterPath p;
    p.moveTo(x1, y1);
    p.lineTo(x2, y2);
    return p;
}

void emblem(QPainter &p, int kind, QPointF c)
{
    QPainterPath path;
    bool stroke = false;
    switch (kind) {
    case 0: { // a picture held by four corners
        const QRectF r(c.x() - 8, c.y() - 6, 16, 12);
        QPainterPath frame;
        frame.addRect(r.adjusted(0.4, 0.4, -0.4, -0.4));
        QPainterPath scene;
        scene.moveTo(r.left() + 2.2, r.bottom() - 2.2);
        scene.lineTo(r.left() + 6.5, r.top() + 4.6);
        scene.lineTo(r.left() + 9.5, r.top() + 7.6);
        scene.lineTo(r.left() + 11.2, r.top() + 6.2);
        scene.lineTo(r.right() - 2.2, r.bottom() - 2.2);
        scene.closeSubpath();
        scene.addEllipse(QPointF(r.right() - 4.2, r.top() + 3.6), 1.3, 1.3);
        QPainterPath corners;
        const double l = 4.2;
        const QPointF at[4] = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
        for (int k = 0; k < 4; ++k) {
            const double sx = k & 1 ? -1 : 1, sy = k & 2 ? -1 : 1;
            const QPointF o = at[k] + QPointF(-sx * 0.6, -sy * 0.6);
            corners.addPolygon(QPolygonF()
                               << o << o + QPointF(sx * l, 0) << o + QPointF(0, sy * l) << o);
        }
        tool(p, frame, r.top(), r.bottom(), true, 0.8);
        tool(p, scene.united(corners), r.top() - 1, r.bottom() + 1, false);
        return;
    }
    case 1: { // a frame of film
        QPainterPath outer;
        outer.addRoundedRect(QRectF(c.x() - 7.5, c.y() - 6.5, 15, 13), 1.2, 1.2);
        QPainterPath inner;
        inner.addRect(QRectF(c.x() - 5, c.y() - 3, 10, 6));
        path = outer.subtracted(inner);
        for (int i = 0; i < 4; ++i) {
            QPainterPath hole;
            hole.addRect(QRectF(c.x() - 5.6 + i * 3.2, c.y() - 5.5, 1.6, 1.5));
            hole.addRect(QRectF(c.x() - 5.6 + i * 3.2, c.y() + 4.0, 1.6, 1.5));
            path = path.subtracted(hole);
        }
        break;
    }
    case 2: { // a push pin
        path.addEllipse(QPointF(c.x() - 1.5, c.y() - 2.5), 4.2, 4.2);
        QPainterPath needle;
        needle.moveTo(c.x() + 0.6, c.y() + 0.2);
        needle.lineTo(c.x() + 5.5, c.y() + 6.5);
        needle.lineTo(c.x() + 1.9, c.y() - 0.6);
        needle.closeSubpath();
        path = path.united(needle);
        break;
    }
    }
    tool(p, path, c.y() - 7, c.y() + 7, stroke);
}

QImage book(int scale, const BookStyle &style)
{
    QImage img(W * scale, H * scale, QImage::Format_RGB32);
    const Rgb base = rgb(style.base);
    const float bands[2] = {34.0f, 268.0f};
    fillPixels(img, scale, [&](float x, float y) {
        Rgb c = style.material == Material::Leather
                    ? leatherAt(x, y, base)
                    : clothAt(x, y, base, style.material == Material::Linen);
        float k = spineLight(y);
        for (float b : bands)
            k *= bandLight(x, b);
        // head and tail of the spine turn away from the light
        k *= 0.78f + 0.22f * smooth(std::clamp(x / 4.0f, 0.0f, 1.0f));
        k *= 0.72f + 0.28f * smooth(std::clamp((float(W) - x) / 5.0f, 0.0f, 1.0f));
        return shade(c, k);
    });

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);

    // title panel: a darker, slightly sunken label
    const QRectF panel(40, 7, 222, 40);
    {
        QImage lab(img.size(), QImage::Format_ARGB32_Premultiplied);
        lab.fill(Qt::transparent);
        QPainter q(&lab);
        q.scale(scale, scale);
        const Rgb lb = rgb(style.label);
        QImage tex(int(panel.width()) * scale, int(panel.height()) * scale, QImage::Format_RGB32);
        fillPixels(tex, scale, [&](float x, float y) {
            const float gx = x + float(panel.x()), gy = y + float(panel.y());
            Rgb c = style.material == Material::Leather ? leatherAt(gx + 500, gy, lb)
                                                        : clothAt(gx, gy, lb, false);
            return shade(c, 0.55f + 0.45f * spineLight(gy));
        });
        q.drawImage(panel, tex);
        q.end();
        p.drawImage(QRectF(0, 0, W, H), lab);
        // sunken edges
        p.setPen(QPen(qc(0x000000, 0.45), 1));
        p.drawLine(QPointF(panel.left() + 0.5, panel.top() + 0.5),
                   QPointF(panel.right() - 0.5, panel.top() + 0.5));
        p.drawLine(QPointF(panel.left() + 0.5, panel.top() + 0.5),
                   QPointF(panel.left() + 0.5, panel.bottom() - 0.5));
        p.setPen(QPen(qc(0xffffff, 0.12), 1));
        p.drawLine(QPointF(panel.left() + 0.5, panel.bottom() - 0.5),
                   QPointF(panel.right() - 0.5, panel.bottom() - 0.5));
        p.drawLine(QPointF(panel.right() - 0.5, panel.top() + 0.5),
                   QPointF(panel.right() - 0.5, panel.bottom() - 0.5));
    }
    // gold fillets: a frame round the title, lines beside the bands and at head and tail
    QPainterPath frame;
    frame.addRect(panel.adjusted(2.5, 2.5, -2.5, -2.5));
    tool(p, frame, panel.top(), panel.bottom(), true, 0.9);
    QPainterPath fine;
    fine.addRect(panel.adjusted(4.5, 4.5, -4.5, -4.5));
    tool(p, fine, panel.top(), panel.bottom(), true, 0.5);
    for (double x : {5.5, 8.5, 29.5, 38.5, 264.5, 272.5, 295.5, 298.5})
        tool(p, line(x, 2.5, x, H - 3.5), 2, H - 3, true, 0.8);
    // small dots between the head lines and the first band
    for (double y : {17.0, 27.0, 37.0}) {
        QPainterPath dot;
        dot.addEllipse(QPointF(19, y), 1.3, 1.3);
        tool(p, dot, y - 1.5, y + 1.5, false);
    }
    emblem(p, style.emblem, QPointF(284, 27));
    return img;
}

QImage selectionMark(int scale)
{
    const int w = 32, h = 26;
    QImage img(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainterPath tag;
    tag.moveTo(3.5, 3);
    tag.lineTo(21.5, 3);
    tag.quadTo(22.6, 3, 23.4, 3.9);
    tag.lineTo(30.0, 11.8);
    tag.quadTo(30.8, 12.7, 30.0, 13.6);
    tag.lineTo(23.4, 21.4);
    tag.quadTo(22.6, 22.3, 21.5, 22.3);
    tag.lineTo(3.5, 22.3);
    tag.quadTo(1.5, 22.3, 1.5, 20.3);
    tag.lineTo(1.5, 5);
    tag.quadTo(1.5, 3, 3.5, 3);
    tag.closeSubpath();
    {
        QImage mask(img.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter m(&mask);
        m.setRenderHint(QPainter::Antialiasing);
        m.scale(scale, scale);
        m.translate(0.3, 1.0);
        m.fillPath(tag, Qt::black);
        m.end();
        QPainter p(&img);
        p.drawImage(0, 0, shadowOf(mask, 1.3 * scale, QColor(0, 0, 0, 150)));
    }
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient g(QPointF(0, 3), QPointF(0, 22));
    g.setColorAt(0, qc(0xffd36b));
    g.setColorAt(0.5, qc(0xf3a93a));
    g.setColorAt(1, qc(0xd9831f));
    p.fillPath(tag, g);
    p.setPen(QPen(qc(0xfff3d6, 0.9), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tag);
    // a white ring: "this one"
    p.setPen(QPen(qc(0xffffff), 1.6));
    p.drawEllipse(QPointF(12.5, 12.65), 3.6, 3.6);
    return img;
}

} // namespace

void writeShelfArt(const QString &dir)
{
    writePair(dir, "138-book-photo-corners-304x54", Storage::Rgb, [](int s) {
        return book(s, {Material::Leather, 0x7c2027, 0x24150f, 0});
    });
    writePair(dir, "147-book-film-strip-304x54", Storage::Rgb, [](int s) {
        return book(s, {Material::Cloth, 0x253d70, 0x121d38, 1});
    });
    writePair(dir, "153-book-pin-board-304x54", Storage::Rgb, [](int s) {
        return book(s, {Material::Linen, 0x275a40, 0x12301f, 2});
    });
    writePair(dir, "150-selection-mark-32x26", Storage::Rgba, selectionMark);
    writePair(dir, "152-book-buttons-20x16", Storage::Rgba, smallButtons);
}

} // namespace art
