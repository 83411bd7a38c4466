#pragma once

// Pictures for the picture-data tests, made with Qt's own writers (independent of the engine)
// or, for the engine's own formats, with the engine.

#include "imaging/engine.h"
#include "store/picdata.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace lumora::test {

// The screen answers with this depth while the scope lives.
class ScreenDepthScope
{
public:
    explicit ScreenDepthScope(int bitsPerPixel);
    ~ScreenDepthScope();
    ScreenDepthScope(const ScreenDepthScope &) = delete;
    ScreenDepthScope &operator=(const ScreenDepthScope &) = delete;
};

// 24-bit picture whose pixel (x, y) is (x * 255 / (w - 1), y * 255 / (h - 1), 96).
QImage gradientImage(int width, int height);
// Four flat quadrants: red top-left, green top-right, blue bottom-left, white bottom-right.
QImage quadrantImage(int width, int height);
// An 8-bit palette picture: 16 grey-blue entries, index (x + y) % 16.
QImage indexedImage(int width, int height);
// Bytes of the image in a format Qt writes ("JPEG", "PNG", "BMP").
QByteArray encodeImage(const QImage &image, const char *format, int quality = -1);
// An engine bitmap of the image at the given depth (0: the image's own).
EngineBitmap bitmapOf(const QImage &image, int bitsPerPixel = 0);
// The packed device-independent bitmap of the image.
QByteArray dibOf(const QImage &image, int bitsPerPixel = 0);
// Writes bytes to a file and returns its path.
QString writeFile(const QString &path, const QByteArray &bytes);
// The text of one message box for messages posted in this order (shown newest first, a blank
// line between them).
QString shownTogether(const QStringList &postedInOrder);
// Whether two colours differ by at most tolerance in every channel.
bool near(QRgb a, QRgb b, int tolerance);

// A decoded 24-bit picture of one colour; seed varies the colour.
CPicData solidPicture(int width, int height, int seed = 0);

} // namespace lumora::test
