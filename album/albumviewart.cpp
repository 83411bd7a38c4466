#include "album/albumviewart.h"

#include "store/coloradjust.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <memory>

namespace lumora {

namespace {

// The cork is stored darker than it is seen; brightening it here keeps the file's palette
// free for the grain.
constexpr int kCorkBrightness = 25;

// name: in the album's pictures (":/album/"), or a full resource path.
QImage loadImage(const QString &name, bool twice)
{
    QString path = name.startsWith(QLatin1Char(':')) ? name : QStringLiteral(":/album/") + name;
    if (twice)
        path.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
    QImage image(path);
    image.setDevicePixelRatio(twice ? 2.0 : 1.0);
    return image;
}

QPixmap loadPixmap(const QString &name, bool twice)
{
    QPixmap pixmap = QPixmap::fromImage(loadImage(name, twice));
    pixmap.setDevicePixelRatio(twice ? 2.0 : 1.0);
    return pixmap;
}

// Images of a strip side by side, each `width` logical pixels wide.
template <std::size_t N>
void splitStrip(std::array<QPixmap, N> &out, const QString &name, int width, bool twice)
{
    const QImage strip = loadImage(name, twice);
    const int ratio = twice ? 2 : 1;
    for (std::size_t i = 0; i < N; ++i) {
        QImage part = strip.copy(int(i) * width * ratio, 0, width * ratio, strip.height());
        part.setDevicePixelRatio(ratio);
        out[i] = QPixmap::fromImage(part);
        out[i].setDevicePixelRatio(ratio);
    }
}

QPixmap brightened(const QString &name, bool twice)
{
    QImage image = loadImage(name, twice);
    ColorAdjust adjust;
    adjust.brightness = kCorkBrightness;
    if (image.format() == QImage::Format_Indexed8) {
        QVector<QRgb> colours = image.colorTable();
        adjustPalette(&colours, adjust);
        image.setColorTable(colours);
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
        adjustRgb888(&image, adjust);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(twice ? 2.0 : 1.0);
    return pixmap;
}

std::unique_ptr<AlbumViewArt> load(bool twice)
{
    auto art = std::make_unique<AlbumViewArt>();
    art->page = loadPixmap(QStringLiteral("160-page-640x472.png"), twice);
    art->cork = brightened(QStringLiteral("190-pinboard-250x250.png"), twice);
    art->paperTile = loadPixmap(QStringLiteral("small-paper-tile-256x256.png"), twice);
    art->filmTop = loadPixmap(QStringLiteral("152-film-top-20x16.png"), twice);
    art->filmBottom = loadPixmap(QStringLiteral("153-film-bottom-20x16.png"), twice);
    art->smallFilmTop = loadPixmap(QStringLiteral("small-film-top-10x7.png"), twice);
    art->smallFilmBottom = loadPixmap(QStringLiteral("small-film-bottom-10x7.png"), twice);
    art->placeholder = loadPixmap(QStringLiteral(":/common/11000-placeholder-132x132.png"), twice);
    splitStrip(art->corners, QStringLiteral("154-corners-20x20.png"), 20, twice);
    splitStrip(art->smallCorners, QStringLiteral("small-corners-10x10.png"), 10, twice);
    splitStrip(art->pins, QStringLiteral("191-pins-14x14.png"), 14, twice);
    splitStrip(art->cornerButtons, QStringLiteral("155-header-buttons-32x28.png"), 32, twice);
    splitStrip(art->roundButtons, QStringLiteral("151-header-buttons-32x32.png"), 32, twice);
    splitStrip(art->cellButtons, QStringLiteral("156-cell-buttons-20x16.png"), 20, twice);
    return art;
}

// Kept until the application object goes, so no picture outlives the window system.
std::unique_ptr<AlbumViewArt> g_single;
std::unique_ptr<AlbumViewArt> g_twice;

void releaseArt()
{
    g_single.reset();
    g_twice.reset();
}

std::unique_ptr<AlbumViewArt> &slotFor(bool twice)
{
    static const bool registered = [] {
        qAddPostRoutine(releaseArt);
        return true;
    }();
    Q_UNUSED(registered);
    return twice ? g_twice : g_single;
}

} // namespace

const AlbumViewArt &AlbumViewArt::forRatio(qreal devicePixelRatio)
{
    const bool twice = devicePixelRatio > 1.0;
    std::unique_ptr<AlbumViewArt> &art = slotFor(twice);
    if (!art)
        art = load(twice);
    return *art;
}

} // namespace lumora
