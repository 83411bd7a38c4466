// Animations of the progress window: a picture leaves the album, either for the waste bin
// (deleting) or for the album of deleted pictures (moving). Frames side by side in one strip.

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

} // namespace

void writeAnimations(const QString &dir)
{
    writePair(dir, "10006-anim-delete-160x64x20", Storage::Rgba,
              [](int s) { return animation(s, true); });
    writePair(dir, "10007-anim-move-160x64x20", Storage::Rgba,
              [](int s) { return animation(s, false); });
}

} // namespace art
