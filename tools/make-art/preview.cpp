// Composite previews: the album window's three page kinds in the Medium and Small views and a
// shelf of books, laid out with the same geometry as the programs, at 1x and 2x.

#include "artkit.h"
#include "assets.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>

#include <cstdio>

namespace art {

namespace {

QString g_res;

QImage loadArt(const QString &sub, const QString &name, int dpr)
{
    const QString path = g_res + "/" + sub + "/" + name + (dpr == 2 ? "@2x" : "") + ".png";
    QImageReader reader(path);
    QImage img = reader.read();
    if (img.isNull()) {
        std::fprintf(stderr, "preview: cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    if (img.devicePixelRatio() != dpr) {
        std::fprintf(stderr, "preview: %s has device pixel ratio %g\n", qPrintable(path),
                     img.devicePixelRatio());
        std::exit(1);
    }
    return img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Image i of a strip of images `w` logical pixels wide.
QImage piece(const QImage &strip, int i, int w)
{
    const int d = int(strip.devicePixelRatio());
    QImage part = strip.copy(i * w * d, 0, w * d, strip.height());
    part.setDevicePixelRatio(d);
    return part;
}

QImage brighten(const QImage &src, int levels)
{
    QImage img = src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            line[x] =
                qRgb(std::min(255, qRed(line[x]) + levels), std::min(255, qGreen(line[x]) + levels),
                     std::min(255, qBlue(line[x]) + levels));
    }
    img.setDevicePixelRatio(src.devicePixelRatio());
    return img;
}

const char *kPhotos[] = {
    "/usr/share/backgrounds/mate/nature/LadyBird.jpg",
    "/usr/share/backgrounds/mate/nature/Garden.jpg",
    "/usr/share/backgrounds/mate/nature/YellowFlower.jpg",
    "/usr/share/backgrounds/mate/nature/Aqua.jpg",
    "/usr/share/backgrounds/mate/nature/Dune.jpg",
    "/usr/share/backgrounds/mate/nature/TwoWings.jpg",
    "/usr/share/backgrounds/mate/nature/Storm.jpg",
    "/usr/share/backgrounds/mate/nature/RainDrops.jpg",
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
};
const char *kNames[] = {"Ladybird",  "Garden", "Yellow flower", "Sea", "Dunes",
                        "Two wings", "Storm",  "Rain drops",    "Wood"};

// A picture fitted into w x h logical pixels, as the picture cache prepares it.
QImage photo(int i, int w, int h, int dpr, bool placeholder)
{
    QImage img;
    if (placeholder) {
        img = loadArt("common", "11000-placeholder-132x132", dpr);
        if (img.width() <= w * dpr && img.height() <= h * dpr)
            return img;
    } else {
        QImageReader reader(QString::fromLatin1(kPhotos[i % 9]));
        const QSize full = reader.size();
        reader.setScaledSize(full.scaled(1600, 1600, Qt::KeepAspectRatio));
        img = reader.read();
    }
    QImage out = img.scaled(w * dpr, h * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(dpr);
    return out;
}

struct View
{
    int type = 0; // album type
    bool small = false;
    int dpr = 1;
    int clientW = 680, clientH = 500;
    int count = 9; // pictures in the album
    int first = 0;
    int selected = 1;
    int placeholderAt = 3;
};

QFont captionFont()
{
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    return f;
}

QSize logical(const QImage &img)
{
    return QSize(int(img.width() / img.devicePixelRatio()),
                 int(img.height() / img.devicePixelRatio()));
}

QRect pictureRect(const View &v, const QRect &cell, int L, int filmTop, int filmBottom)
{
    if (v.small)
        return QRect(QPoint(cell.left() + 5, cell.top() + 7),
                     QPoint(cell.left() + cell.width() - 5 - 1,
                            cell.top() + cell.height() - (2 * (L + 1) + 5) - 1));
    const int caption = 3 * L + 2, margin = 8;
    int l = cell.left(), t = cell.top(), r = cell.left() + cell.width(),
        b = cell.top() + cell.height() - caption;
    if (v.type == 1) {
        l += margin;
        r -= margin;
        t += filmTop;
        b -= filmBottom;
    } else {
        l += margin;
        r -= margin;
        t += margin;
        b -= margin;
    }
    int w = r - l, h = b - t;
    if (7 * h <= 5 * w)
        w = 7 * h / 5;
    else
        h = 5 * w / 7;
    const int x = cell.left() + (cell.width() - w) / 2;
    return QRect(x, t, w, h);
}

QImage renderAlbum(const View &v)
{
    const int d = v.dpr;
    QImage canvas(v.clientW * d, v.clientH * d, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(d);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QFont font = captionFont();
    p.setFont(font);
    const int L = QFontMetrics(font).height();

    const QImage page = loadArt("album", "160-page-640x472", d);
    const QImage cork = brighten(loadArt("album", "190-pinboard-250x250", d), 25 * 255 / 100);
    const QImage paper = loadArt("album", "small-paper-tile-256x256", d);
    const QImage corners =
        loadArt("album", v.small ? "small-corners-10x10" : "154-corners-20x20", d);
    const QImage filmTop =
        loadArt("album", v.small ? "small-film-top-10x7" : "152-film-top-20x16", d);
    const QImage filmBot =
        loadArt("album", v.small ? "small-film-bottom-10x7" : "153-film-bottom-20x16", d);
    const QImage pins = loadArt("album", "191-pins-14x14", d);
    const QImage hdr =
        loadArt("album", v.type == 0 ? "155-header-buttons-32x28" : "151-header-buttons-32x32", d);
    const QImage cellButtons = loadArt("album", "156-cell-buttons-20x16", d);
    const int fth = logical(filmTop).height(), fbh = logical(filmBot).height();
    const int ftw = logical(filmTop).width();

    // geometry
    QRect header, pageRect;
    QSize cellSize;
    int cols, rows;
    if (v.small) {
        header = QRect(0, 0, v.clientW, 40);
        pageRect = QRect(32, 40, v.clientW - 64, v.clientH - 56);
        cellSize = QSize(115, 125);
        cols = std::max(1, pageRect.width() / 115);
        rows = std::max(1, pageRect.height() / 125);
    } else {
        header = QRect(0, 0, 640, 40);
        pageRect = QRect(0, 40, 640, 424);
        cellSize = QSize(320, 200);
        cols = rows = 2;
    }
    const int perPage = cols * rows;
    auto cellRect = [&](int index) {
        const int k = index - v.first;
        int c = k % cols, r = k / cols;
        if (!v.small && v.type == 0) {
            c = k / rows;
            r = k % rows;
        }
        return QRect(pageRect.left() + c * cellSize.width(), pageRect.top() + r * cellSize.height(),
                     cellSize.width(), cellSize.height());
    };
    const int last = std::min(v.first + perPage, v.count);
    std::vector<QRect> cells, pics;
    for (int i = v.first; i < last; ++i) {
        cells.push_back(cellRect(i));
        pics.push_back(pictureRect(v, cells.back(), L, fth, fbh));
    }
    const int areaW = v.small ? v.clientW : 640, areaH = v.small ? v.clientH : 472;

    // page background
    if (v.type == 0) {
        if (v.small) {
            for (int y = 0; y < areaH; y += 256)
                for (int x = 0; x < areaW; x += 256)
                    p.drawImage(x, y, paper);
        } else {
            p.drawImage(0, 0, page);
        }
        const int grow = v.small ? 2 : 4, out = v.small ? 2 : 4, in = v.small ? 8 : 16;
        for (const QRect &pr : pics) {
            const QRect e = pr.adjusted(-grow, -grow, grow, grow);
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(e.adjusted(0, 0, -1, -1));
            const int R = e.left() + e.width(), B = e.top() + e.height();
            const int cw = v.small ? 10 : 20;
            p.drawImage(e.left() - out, e.top() - out, piece(corners, 0, cw));
            p.drawImage(R - in, e.top() - out, piece(corners, 1, cw));
            p.drawImage(e.left() - out, B - in, piece(corners, 2, cw));
            p.drawImage(R - in, B - in, piece(corners, 3, cw));
        }
    } else if (v.type == 1) {
        int lastRowTop = -1;
        for (size_t i = 0; i < pics.size(); ++i) {
            const QRect &pr = pics[i];
            if (pr.top() == lastRowTop)
                continue;
            lastRowTop = pr.top();
            p.fillRect(QRect(0, pr.top(), areaW, pr.height()), Qt::black);
            for (int x = 0; x < areaW; x += ftw) {
                p.drawImage(x, pr.top() - fth, filmTop);
                p.drawImage(x, pr.top() + pr.height(), filmBot);
            }
        }
    } else {
        std::vector<QRect> cards;
        for (const QRect &c : cells)
            cards.push_back(v.small ? c.adjusted(2, 2, -2, -2) : c.adjusted(7, 2, -7, 0));
        p.save();
        QRegion clip(0, 0, areaW, areaH);
        for (const QRect &c : cards)
            clip -= QRegion(c);
        p.setClipRegion(clip);
        for (int y = 0; y < areaH; y += 250)
            for (int x = 0; x < areaW; x += 250)
                p.drawImage(x, y, cork);
        p.restore();
        for (const QRect &c : cards) {
            p.setPen(Qt::black);
            p.setBrush(Qt::white);
            p.drawRect(c.adjusted(0, 0, -1, -1));
            if (v.small) { // one pin in the middle of a small card
                p.drawImage(c.left() + c.width() / 2 - 5, c.top() - 3, piece(pins, 0, 14));
                continue;
            }
            p.drawImage(c.left() - 2, c.top() - 2, piece(pins, 0, 14));
            p.drawImage(c.left() + c.width() - 3, c.top() - 2, piece(pins, 1, 14));
        }
    }

    // header
    {
        const QString status =
            QString("Pictures %1 to %2 of %3").arg(v.first + 1).arg(last).arg(v.count);
        const QFontMetrics fm(font);
        const QRect band(header.left() + 2, header.top(), header.width() - 2, fm.height() + 4);
        p.setPen(Qt::black);
        p.drawText(band, Qt::AlignCenter, status);
        const int viewCode = v.small ? 4 : 5;
        for (int c = 0; c < 7; ++c) {
            QPoint at;
            if (v.type == 0) {
                const int W = 32;
                if (c <= 1)
                    at = QPoint(header.left() + 23, header.top() + 12);
                else if (c <= 3)
                    at = QPoint(header.right() + 1 - W - 25, header.top() + 12);
                else
                    at = QPoint(header.right() + 1 - 29 + (32 + 4) * (c - 9), header.top() + 12);
            } else {
                const int R = header.right() + 1;
                if (c == 0)
                    at = QPoint(header.left() + 4, 4);
                else if (c == 1)
                    at = QPoint(header.left() + 40, 4);
                else if (c <= 3)
                    at = QPoint(R - 4 + 36 * (c - 4), 4);
                else
                    at = QPoint(R - 4 + 36 * (c - 9), 4);
            }
            const bool pressed = c == viewCode || (v.type == 0 && c == 2 && v.small);
            p.drawImage(at, piece(hdr, 2 * c + (pressed ? 1 : 0), 32));
        }
    }

    // pictures, captions and cell buttons
    for (size_t k = 0; k < pics.size(); ++k) {
        const int index = v.first + int(k);
        const QRect &cell = cells[k], &pr = pics[k];
        const bool sel = index == v.selected;
        const QImage img = photo(index, pr.width(), pr.height(), d, index == v.placeholderAt);
        const QSize s = logical(img);
        p.drawImage(pr.left() + (pr.width() - s.width()) / 2,
                    pr.top() + (pr.height() - s.height()) / 2, img);
        const QColor hl(48, 140, 198);
        if (v.small) {
            const QRect cap(cell.left() + 2, pr.bottom() + 1 + (v.type == 1 ? fbh : 0) + 1,
                            cell.width() - 4, 2 * L);
            if (sel)
                p.fillRect(cap, hl);
            p.setPen(sel ? Qt::white : Qt::black);
            p.drawText(cap, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, kNames[index % 9]);
            continue;
        }
        const int capTop = cell.bottom() + 1 - 3 * L - 2 - (v.type == 2 ? 1 : 0);
        const int btnX = cell.right() + 1 - 20 - 32;
        const QRect cap(QPoint(cell.left() + 32, capTop),
                        QPoint(btnX - 32 - 1, cell.bottom() - (v.type == 2 ? 1 : 0)));
        p.fillRect(cap, sel ? hl : QColor(Qt::white));
        p.setPen(sel ? Qt::white : Qt::black);
        p.drawText(QRect(cap.left(), cap.top(), cap.width(), L), Qt::AlignLeft | Qt::AlignTop,
                   QFontMetrics(font).elidedText(kNames[index % 9], Qt::ElideRight, cap.width()));
        p.drawText(QRect(cap.left(), cap.top() + L, cap.width(), 2 * L),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   QString("Taken in the garden last summer, late in the afternoon"));
        const int pressedOpen = index == v.selected ? 1 : 0;
        p.drawImage(btnX, capTop, piece(cellButtons, 0 + pressedOpen, 20));
        p.drawImage(btnX, capTop + 16, piece(cellButtons, 2, 20));
    }
    p.end();
    return canvas;
}

QImage renderShelf(int d)
{
    const int rowsN = 7, H = 54, W = 304;
    const int clientW = 360, clientH = rowsN * H + 10;
    QImage canvas(clientW * d, clientH * d, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(d);
    const QColor window(0xef, 0xeb, 0xe5);
    canvas.fill(window);
    QPainter p(&canvas);
    QFont title("Nimbus Roman");
    title.setBold(true);
    title.setPixelSize(16);
    p.setFont(title);
    const QFontMetrics fm(title);
    const QImage books[3] = {loadArt("shelf", "138-book-photo-corners-304x54", d),
                             loadArt("shelf", "147-book-film-strip-304x54", d),
                             loadArt("shelf", "153-book-pin-board-304x54", d)};
    const QImage mark = loadArt("shelf", "150-selection-mark-32x26", d);
    const QImage buttons = loadArt("shelf", "152-book-buttons-20x16", d);
    const struct
    {
        int type;
        const char *name;
    } albums[rowsN] = {{0, "Summer holidays at the sea"},
                       {0, "Family"},
                       {1, "Garden and flowers through the whole year"},
                       {1, "Trips"},
                       {0, "Grandmother's old photographs from the attic"},
                       {2, "Search results"},
                       {2, "Deleted Pictures"}};
    const int selected = 2;
    for (int i = 0; i < rowsN; ++i) {
        const QRect row(0, i * H, 20 + W + 8, H);
        p.drawImage(row.topLeft(), books[albums[i].type]);
        const int h = fm.height();
        const int boxH = row.height() >= 2 * h + 12 ? 2 * h : h;
        const QRect box(39, row.top() + (H - boxH) / 2, W - 42 - 39, boxH);
        p.setPen(i == selected         ? QColor(Qt::white)
                 : albums[i].type == 2 ? QColor(255, 255, 0)
                                       : QColor(219, 182, 0));
        const QString name = QString::fromUtf8(albums[i].name);
        const bool wide = fm.horizontalAdvance(name) > box.width();
        p.drawText(box, Qt::AlignCenter | (wide && boxH == 2 * h ? Qt::TextWordWrap : 0), name);
        const int bx = row.left() + row.width() - 20 - 4;
        p.drawImage(bx, row.top() + 8, piece(buttons, i == 4 ? 1 : 0, 20));
        p.drawImage(bx, row.top() + 8 + 22, piece(buttons, 2, 20));
        if (i == selected)
            p.drawImage(0, row.top() + (H - 26) / 2, mark);
    }
    return canvas;
}

QImage animationSheet(const QString &name, int d, int frames)
{
    const QImage strip = loadArt("common", name, d);
    const int fw = 160, fh = 64, perRow = frames % 5 == 0 ? 5 : 8;
    QImage sheet((fw + 8) * perRow * d, (fh + 8) * (frames / perRow) * d,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(d);
    sheet.fill(QColor(0xef, 0xeb, 0xe5));
    QPainter p(&sheet);
    for (int f = 0; f < frames; ++f)
        p.drawImage((f % perRow) * (fw + 8) + 4, (f / perRow) * (fh + 8) + 4, piece(strip, f, fw));
    return sheet;
}

void save(const QImage &img, const QString &path)
{
    QImage out = img;
    out.setDevicePixelRatio(1);
    out.save(path);
    std::printf("preview %s\n", qPrintable(path));
}

} // namespace

void writePreviews(const QString &resources, const QString &out)
{
    g_res = resources;
    QDir().mkpath(out);
    for (int d = 1; d <= 2; ++d) {
        const QString suffix = d == 2 ? "@2x" : "";
        for (int type = 0; type < 3; ++type) {
            View v;
            v.type = type;
            v.dpr = d;
            save(renderAlbum(v), QString("%1/medium-type%2%3.png").arg(out).arg(type).arg(suffix));
            View s = v;
            s.small = true;
            s.clientW = 640;
            s.clientH = 440;
            s.count = 11;
            s.selected = 4;
            s.placeholderAt = 6;
            save(renderAlbum(s), QString("%1/small-type%2%3.png").arg(out).arg(type).arg(suffix));
        }
        save(renderShelf(d), QString("%1/shelf%2.png").arg(out).arg(suffix));
        save(animationSheet("10006-anim-delete-160x64x20", d, 20),
             QString("%1/anim-delete%2.png").arg(out).arg(suffix));
        save(animationSheet("10007-anim-move-160x64x20", d, 20),
             QString("%1/anim-move%2.png").arg(out).arg(suffix));
        save(animationSheet("10008-anim-search-160x64x32", d, 32),
             QString("%1/anim-search%2.png").arg(out).arg(suffix));
    }
}

} // namespace art
