#include "picdata_fixtures.h"

#include "imaging/display.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace lumora::test {

ScreenDepthScope::ScreenDepthScope(int bitsPerPixel)
{
    overrideScreenDepth(bitsPerPixel);
}

ScreenDepthScope::~ScreenDepthScope()
{
    overrideScreenDepth(0);
}

QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            *p++ = uchar(width > 1 ? x * 255 / (width - 1) : 0);
            *p++ = uchar(height > 1 ? y * 255 / (height - 1) : 0);
            *p++ = 96;
        }
    }
    return image;
}

QImage quadrantImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            QRgb c = bottom ? (right ? qRgb(255, 255, 255) : qRgb(0, 0, 255))
                            : (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0));
            image.setPixel(x, y, c);
        }
    }
    return image;
}

QImage indexedImage(int width, int height)
{
    QImage image(width, height, QImage::Format_Indexed8);
    QVector<QRgb> palette;
    for (int i = 0; i < 16; ++i)
        palette.append(qRgb(i * 16, i * 8, 255 - i * 16));
    image.setColorTable(palette);
    for (int y = 0; y < height; ++y) {
        uchar *p = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            p[x] = uchar((x + y) % 16);
    }
    return image;
}

QByteArray encodeImage(const QImage &image, const char *format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (!writer.write(image))
        return QByteArray();
    return bytes;
}

EngineBitmap bitmapOf(const QImage &image, int bitsPerPixel)
{
    EngineBitmap bitmap;
    bitmap.setImage(image, bitsPerPixel);
    return bitmap;
}

QByteArray dibOf(const QImage &image, int bitsPerPixel)
{
    QByteArray dib;
    bitmapOf(image, bitsPerPixel).toDib(&dib);
    return dib;
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QString shownTogether(const QStringList &postedInOrder)
{
    QStringList newestFirst = postedInOrder;
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst.join(QLatin1String("\n\n"));
}

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

CPicData solidPicture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(qRgb(seed * 40 % 256, 120, 200));
    EngineBitmap bitmap;
    EXPECT_EQ(bitmap.setImage(image, 24), EngineSuccess);
    CPicData data;
    data.setBitmap(std::move(bitmap));
    return data;
}

} // namespace lumora::test
