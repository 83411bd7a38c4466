// Animations of the progress window: a picture leaves the album, either for the waste bin
// (deleting) or for the album of deleted pictures (moving); a magnifying glass looks over a spread
// of photographs (searching). Frames side by side in one strip.

#include "artkit.h"
#include "assets.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace art {

namespace {

constexpr int FW = 160, FH = 64, FRAMES = 20;

double easeInOut(double u)
{
    return u < 0.5 ? 2 * u * u : 1 - std::pow(-2 * u + 2, 2) / 2;
}
double clamp01(double v)
{
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

void openAlbum(QPainter &p)
{
    // cover behind the pages
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x6e1c22));
    p.drawRoundedRect(QRectF(8, 30, 60, 28), 3, 3);
    p.setBrush(qc(0x8a2a30));
    p.drawRoundedRect(QRectF(8, 30, 60, 3), 1.5, 1.5);
    // two pages, curving up towards the spine
    for (int side = 0; side < 2; ++side) {
        QPainterPath page;
        const double x0 = side ? 38.5 : 11, x1 = side ? 65 : 37.5;
        if (side == 0) {
            page.moveTo(x0, 34);
            page.quadTo(24, 30.5, x1, 33);
            page.lineTo(x1, 55);
            page.quadTo(24, 52.5, x0, 55.5);
        } else {
            page.moveTo(x0, 33);
            page.quadTo(52, 30.5, x1, 34);
            page.lineTo(x1, 55.5);
            page.quadTo(52, 52.5, x0, 55);
        }
        page.closeSubpath();
        QLinearGradient g(QPointF(x0, 0), QPointF(x1, 0));
        g.setColorAt(side ? 0 : 1, qc(0xe3d5ba));
        g.setColorAt(side ? 0.25 : 0.75, qc(0xf6eedd));
        g.setColorAt(side ? 1 : 0, qc(0xf3e9d6));
        p.setBrush(g);
        p.setPen(QPen(qc(0xb59f7c), 0.6));
        p.drawPath(page);
    }
    // a picture still on the right page
    p.setPen(QPen(qc(0x8c7b66), 0.5));
    p.setBrush(qc(0x7fa7c4));
    p.drawRect(QRectF(44, 38, 15, 11));
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x5f8f4e));
    p.drawPolygon(QPolygonF() << QPointF(44, 49) << QPointF(49, 43.5) << QPointF(53, 46.5)
                              << QPointF(59, 42) << QPointF(59, 49));
}

void card(QPainter &p, QPointF centre, double angle, double s, double alpha)
{
    p.save();
    p.setOpacity(alpha);
    p.translate(centre);
    p.rotate(angle);
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x000000, 0.18));
    p.drawRoundedRect(QRectF(-10.2, -7.2, 21, 15.5), 1, 1);
    p.setBrush(qc(0xffffff));
    p.setPen(QPen(qc(0xb9ab96), 0.5));
    p.drawRect(QRectF(-10.5, -7.5, 21, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x86b5d8));
    p.drawRect(QRectF(-8.5, -5.5, 17, 11));
    p.setBrush(qc(0xffd86a));
    p.drawEllipse(QPointF(4.5, -2.5), 1.8, 1.8);
    p.setBrush(qc(0x5d9a4a));
    p.drawPolygon(QPolygonF() << QPointF(-8.5, 5.5) << QPointF(-3, -0.5) << QPointF(1, 3)
                              << QPointF(4, 1) << QPointF(8.5, 5.5));
    p.restore();
}

// Waste bin; lid opened by `open` (0..1). Back part drawn before the picture, front after it.
void binBack(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x3b4046));
    p.drawEllipse(QPointF(129, 33), 15, 3.2);
}

void binFront(QPainter &p, double open)
{
    QPainterPath body;
    body.moveTo(114, 33);
    body.lineTo(117.5, 58);
    body.quadTo(129, 61, 140.5, 58);
    body.lineTo(144, 33);
    body.quadTo(129, 37, 114, 33);
    QLinearGradient g(QPointF(114, 0), QPointF(144, 0));
    g.setColorAt(0, qc(0x6c757e));
    g.setColorAt(0.35, qc(0xa7b0b8));
    g.setColorAt(1, qc(0x525a62));
    p.setPen(QPen(qc(0x3a4047), 0.7));
    p.setBrush(g);
    p.drawPath(body);
    p.setPen(QPen(qc(0x49515a, 0.8), 1.0, Qt::SolidLine, Qt::RoundCap));
    for (double x : {122.0, 129.0, 136.0})
        p.drawLine(QPointF(x + (x - 129) * 0.05, 39), QPointF(x - (129 - x) * 0.0, 54));
    // lid: hinged at the right rim
    p.save();
    p.translate(144.5, 32.5);
    p.rotate(58 * open);
    QLinearGradient lg(QPointF(-32, -4), QPointF(0, -4));
    lg.setColorAt(0, qc(0x5d666f));
    lg.setColorAt(0.4, qc(0xb5bdc4));
    lg.setColorAt(1, qc(0x4d545b));
    p.setPen(QPen(qc(0x3a4047), 0.7));
    p.setBrush(lg);
    p.drawRoundedRect(QRectF(-32, -3.2, 33, 4.2), 1.6, 1.6);
    p.setBrush(qc(0x4d545b));
    p.drawRoundedRect(QRectF(-20, -6.2, 9, 3.4), 1.2, 1.2);
    p.restore();
}

// The album of deleted pictures, standing; `bump` makes it give a little when a picture arrives.
void albumFront(QPainter &p, double bump)
{
    p.save();
    p.translate(129, 58);
    p.scale(1.0 + 0.04 * bump, 1.0 - 0.05 * bump);
    p.translate(-129, -58);
    // pages seen at the top edge
    p.setPen(QPen(qc(0xb8a27c), 0.5));
    p.setBrush(qc(0xf1e6cf));
    p.drawRect(QRectF(116, 18, 28, 3));
    QLinearGradient g(QPointF(113, 0), QPointF(146, 0));
    g.setColorAt(0, qc(0x1d4630));
    g.setColorAt(0.25, qc(0x2f6a4a));
    g.setColorAt(1, qc(0x224e37));
    p.setPen(QPen(qc(0x143222), 0.7));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(113, 20, 33, 38), 2, 2);
    p.setBrush(qc(0x143222));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(113, 20, 4, 38));
    QLinearGradient gold(QPointF(0, 26), QPointF(0, 52));
    gold.setColorAt(0, qc(0xf8e29a));
    gold.setColorAt(0.5, qc(0xcfa443));
    gold.setColorAt(1, qc(0xe6c264));
    p.setPen(QPen(QBrush(gold), 0.8));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(120.5, 25.5, 21, 28));
    // a small gold waste bin on the cover
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    QPainterPath bin;
    bin.moveTo(126.5, 35);
    bin.lineTo(127.6, 46);
    bin.lineTo(134.4, 46);
    bin.lineTo(135.5, 35);
    bin.closeSubpath();
    bin.addRoundedRect(QRectF(125.5, 32.5, 11, 1.8), 0.8, 0.8);
    bin.addRect(QRectF(129.5, 31, 3, 1.6));
    p.drawPath(bin);
    p.restore();
}

QImage animation(int scale, bool toBin)
{
    QImage img(FW * FRAMES * scale, FH * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    const QPointF start(29, 40), end(129, toBin ? 28 : 17);
    const double arc = toBin ? 19 : 15;
    for (int f = 0; f < FRAMES; ++f) {
        p.save();
        p.translate(f * FW + 3, 0); // the scene is a little left-heavy
        p.setClipRect(QRectF(-3, 0, FW, FH));
        const double t = double(f) / FRAMES;
        const double u = clamp01((t - 0.05) / 0.62);    // flight
        const double sink = clamp01((t - 0.67) / 0.13); // into the bin or the album
        const double open = toBin ? clamp01((t - 0.4) / 0.15) * (1 - clamp01((t - 0.8) / 0.1)) : 0;
        const double bump = toBin ? 0 : std::sin(3.14159 * clamp01((t - 0.78) / 0.12));

        auto position = [&](double uu) {
            const double e = easeInOut(uu);
            return QPointF(start.x() + (end.x() - start.x()) * e,
                           start.y() + (end.y() - start.y()) * e - arc * 4 * e * (1 - e));
        };
        openAlbum(p);
        if (toBin)
            binBack(p);
        if (t >= 0.05 && sink < 1) {
            const double angle = -18 * std::sin(3.14159 * u) + (toBin ? 25 * sink : 0);
            const double s = 0.75 + 0.3 * std::sin(3.14159 * u) - 0.25 * sink;
            // faint trail behind a moving picture
            if (u > 0 && u < 1) {
                for (int k = 2; k >= 1; --k)
                    card(p, position(std::max(0.0, u - 0.05 * k)), angle, s, 0.1 / k);
            }
            const QPointF at = position(u) + QPointF(0, sink * (toBin ? 18 : 22));
            card(p, at, angle, s, 1.0);
        }
        if (toBin)
            binFront(p, open);
        else
            albumFront(p, bump);
        p.restore();
    }
    return img;
}

// ---- searching: a magnifying glass passes over a spread of photographs ----------------------

constexpr int SEARCH_FRAMES = 32;
constexpr double kPi = 3.14159265358979;

// One photograph of the spread, in its own coordinates: a print 30 x 22 with a white border.
void photoPrint(QPainter &p, QPointF centre, double angle, int subject)
{
    p.save();
    p.translate(centre);
    p.rotate(angle);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x2a1a0a, 0.16));
    p.drawRoundedRect(QRectF(-14.2, -9.6, 30, 22), 1.2, 1.2);
    p.setBrush(qc(0x2a1a0a, 0.10));
    p.drawRoundedRect(QRectF(-14.6, -9.8, 31, 23), 1.6, 1.6);
    p.setBrush(qc(0xfdfcf8));
    p.setPen(QPen(qc(0xb8ab98), 0.5));
    p.drawRect(QRectF(-15, -11, 30, 22));
    const QRectF photo(-13, -9, 26, 18);
    p.setPen(Qt::NoPen);
    p.save();
    p.setClipRect(photo, Qt::IntersectClip);
    switch (subject) {
    case 0: { // green hills under a summer sky
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        sky.setColorAt(0, qc(0x7fbfe6));
        sky.setColorAt(1, qc(0xdff1fa));
        p.fillRect(photo, sky);
        p.setBrush(qc(0xffd54a));
        p.drawEllipse(QPointF(6.5, -4), 2.8, 2.8);
        QPainterPath back;
        back.moveTo(-13, 2);
        back.cubicTo(-6, -4, 0, -2, 4, 1);
        back.cubicTo(8, -2, 11, -3, 13, -1);
        back.lineTo(13, 9);
        back.lineTo(-13, 9);
        p.setBrush(qc(0x7db45a));
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(-13, 5);
        front.cubicTo(-4, 1, 4, 3, 13, 6);
        front.lineTo(13, 9);
        front.lineTo(-13, 9);
        p.setBrush(qc(0x4f8a36));
        p.drawPath(front);
        break;
    }
    case 1: { // the sun going down over the sea
        QLinearGradient sky(photo.topLeft(), QPointF(-13, 2));
        sky.setColorAt(0, qc(0xe9735a));
        sky.setColorAt(1, qc(0xfbc77a));
        p.fillRect(QRectF(-13, -9, 26, 11), sky);
        p.setBrush(qc(0xfff3b8));
        p.drawEllipse(QPointF(-1, 2), 4.2, 4.2);
        QLinearGradient sea(QPointF(0, 2), photo.bottomLeft());
        sea.setColorAt(0, qc(0x3f6f9c));
        sea.setColorAt(1, qc(0x223f62));
        p.fillRect(QRectF(-13, 2, 26, 7), sea);
        p.setPen(QPen(qc(0xfbd38a, 0.85), 0.7, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(-4.5, 3.6), QPointF(2.5, 3.6));
        p.drawLine(QPointF(-3.2, 5.4), QPointF(1.2, 5.4));
        p.drawLine(QPointF(-2, 7.2), QPointF(0, 7.2));
        p.setPen(Qt::NoPen);
        break;
    }
    case 2: { // a pink flower against leaves
        QRadialGradient leaves(QPointF(0, -2), 18);
        leaves.setColorAt(0, qc(0x9ccc74));
        leaves.setColorAt(1, qc(0x3f7a33));
        p.fillRect(photo, leaves);
        p.setPen(QPen(qc(0x3c6e2c), 1.2));
        p.drawLine(QPointF(0.5, 1), QPointF(2, 9));
        p.setPen(Qt::NoPen);
        for (int k = 0; k < 6; ++k) {
            p.save();
            p.translate(0, -1.5);
            p.rotate(k * 60 + 15);
            p.setBrush(qc(k % 2 ? 0xe85a8c : 0xf47aa6));
            p.drawEllipse(QRectF(-1.9, -6.8, 3.8, 6.2));
            p.restore();
        }
        p.setBrush(qc(0xffcf3f));
        p.drawEllipse(QPointF(0, -1.5), 1.9, 1.9);
        break;
    }
    default: { // a snow-capped mountain above a lake
        QLinearGradient sky(photo.topLeft(), photo.bottomLeft());
        sky.setColorAt(0, qc(0x9cc3e6));
        sky.setColorAt(1, qc(0xe6f0f8));
        p.fillRect(photo, sky);
        QPolygonF mountain;
        mountain << QPointF(-13, 5) << QPointF(-3, -6) << QPointF(1, -2.5) << QPointF(4, -5)
                 << QPointF(13, 4) << QPointF(13, 9) << QPointF(-13, 9);
        p.setBrush(qc(0x66799a));
        p.drawPolygon(mountain);
        QPolygonF snow;
        snow << QPointF(-6.2, -2.5) << QPointF(-3, -6) << QPointF(0.2, -2.9) << QPointF(-1.5, -1.6)
             << QPointF(-3.2, -3) << QPointF(-4.6, -1.5);
        p.setBrush(qc(0xfbfdff));
        p.drawPolygon(snow);
        p.setBrush(qc(0x4d7fb0));
        p.drawRect(QRectF(-13, 5, 26, 4));
        p.setBrush(qc(0x4f8540));
        p.drawRect(QRectF(-13, 7.6, 26, 1.4));
        break;
    }
    }
    p.restore();
    // a faint sheen over the paper
    QLinearGradient sheen(QPointF(-15, -11), QPointF(15, 11));
    sheen.setColorAt(0, qc(0xffffff, 0.18));
    sheen.setColorAt(0.5, qc(0xffffff, 0.0));
    p.setBrush(sheen);
    p.drawRect(photo);
    p.restore();
}

void photoSpread(QPainter &p)
{
    photoPrint(p, QPointF(27, 35), -7, 0);
    photoPrint(p, QPointF(60, 30), 4, 1);
    photoPrint(p, QPointF(95, 36), -3, 2);
    photoPrint(p, QPointF(130, 31), 6, 3);
}

// Where the glass is at time t (0..1): a slow figure of eight over the four prints.
QPointF lensCentre(double t)
{
    return QPointF(79 + 49 * std::sin(2 * kPi * t), 30 + 5.5 * std::sin(4 * kPi * t));
}

void magnifier(QPainter &p, QPointF c, double tilt)
{
    constexpr double glass = 12.5, rim = 15;
    constexpr double zoom = 1.85;
    // handle, down and to the right of the rim
    const double a = (45 + tilt) * kPi / 180;
    const QPointF dir(std::cos(a), std::sin(a));
    // the glass's shadow on the prints: it is held a little above them
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0x1a1006, 0.16));
    const QPointF drop(2.6, 3.4);
    p.drawEllipse(c + drop, rim, rim);
    p.setPen(QPen(qc(0x1a1006, 0.16), 5.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + drop + dir * (rim + 1), c + drop + dir * (rim + 17));
    p.restore();

    // what the glass shows: the spread, larger, behind a faint tint
    p.save();
    QPainterPath lens;
    lens.addEllipse(c, glass, glass);
    p.setClipPath(lens, Qt::IntersectClip);
    p.setPen(Qt::NoPen);
    p.setBrush(qc(0xf4f8fb, 0.55));
    p.drawEllipse(c, glass, glass);
    p.translate(c);
    p.scale(zoom, zoom);
    p.translate(-c);
    photoSpread(p);
    p.restore();
    p.save();
    p.setPen(Qt::NoPen);
    QRadialGradient edge(c, glass);
    edge.setColorAt(0.72, qc(0x6c8aa3, 0.0));
    edge.setColorAt(1.0, qc(0x6c8aa3, 0.35));
    p.setBrush(edge);
    p.drawEllipse(c, glass, glass);
    // reflection of a window in the upper left
    QPainterPath shine;
    shine.addEllipse(c + QPointF(-4.2, -4.6), 6.2, 3.6);
    QTransform turn;
    turn.translate(c.x() - 4.2, c.y() - 4.6);
    turn.rotate(-35);
    turn.translate(-(c.x() - 4.2), -(c.y() - 4.6));
    QRadialGradient lit(c + QPointF(-4.8, -5.2), 6.5);
    lit.setColorAt(0, qc(0xffffff, 0.75));
    lit.setColorAt(1, qc(0xffffff, 0.0));
    p.setBrush(lit);
    p.drawPath(turn.map(shine));
    p.setBrush(qc(0xffffff, 0.55));
    p.drawEllipse(c + QPointF(6.2, 6.4), 1.3, 1.3);
    p.restore();

    // the metal rim
    p.save();
    QPainterPath ring;
    ring.addEllipse(c, rim, rim);
    ring.addEllipse(c, glass, glass);
    QLinearGradient metal(c + QPointF(-rim, -rim), c + QPointF(rim, rim));
    metal.setColorAt(0, qc(0xb9c2ca));
    metal.setColorAt(0.45, qc(0x59636d));
    metal.setColorAt(0.8, qc(0x2d3339));
    metal.setColorAt(1, qc(0x4a535c));
    p.setPen(QPen(qc(0x22272c), 0.6));
    p.setBrush(metal);
    p.drawPath(ring);
    p.setPen(QPen(qc(0xffffff, 0.45), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - rim + 1, c.y() - rim + 1, 2 * (rim - 1), 2 * (rim - 1)), 100 * 16,
              80 * 16);

    // the handle: a metal collar, then the grip
    p.translate(c);
    p.rotate(45 + tilt);
    QLinearGradient collar(QPointF(0, -2.6), QPointF(0, 2.6));
    collar.setColorAt(0, qc(0xc9d0d6));
    collar.setColorAt(0.5, qc(0x6b757f));
    collar.setColorAt(1, qc(0x3a4148));
    p.setPen(QPen(qc(0x22272c), 0.5));
    p.setBrush(collar);
    p.drawRoundedRect(QRectF(rim - 0.5, -2.4, 5, 4.8), 0.8, 0.8);
    QLinearGradient grip(QPointF(0, -3.1), QPointF(0, 3.1));
    grip.setColorAt(0, qc(0x9b5a32));
    grip.setColorAt(0.35, qc(0x6e3a1d));
    grip.setColorAt(1, qc(0x3e1f0e));
    p.setPen(QPen(qc(0x2c1609), 0.6));
    p.setBrush(grip);
    p.drawRoundedRect(QRectF(rim + 4, -3.1, 14, 6.2), 3.1, 3.1);
    p.setPen(QPen(qc(0xffffff, 0.35), 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(rim + 6, -1.7), QPointF(rim + 15.5, -1.7));
    p.restore();
}

QImage searchAnimation(int scale)
{
    QImage img(FW * SEARCH_FRAMES * scale, FH * scale, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    for (int f = 0; f < SEARCH_FRAMES; ++f) {
        p.save();
        p.translate(f * FW, 0);
        p.setClipRect(QRectF(0, 0, FW, FH));
        const double t = double(f) / SEARCH_FRAMES;
        photoSpread(p);
        // The glass leans a little into its way, as a hand moves it.
        magnifier(p, lensCentre(t), -9 * std::cos(2 * kPi * t));
        p.restore();
    }
    return img;
}

} // namespace

void writeAnimations(const QString &dir)
{
    writePair(dir, "10006-anim-delete-160x64x20", Storage::Rgba,
              [](int s) { return animation(s, true); });
    writePair(dir, "10007-anim-move-160x64x20", Storage::Rgba,
              [](int s) { return animation(s, false); });
    writePair(dir, "10008-anim-search-160x64x32", Storage::Rgba,
              [](int s) { return searchAnimation(s); });
}

} // namespace art
