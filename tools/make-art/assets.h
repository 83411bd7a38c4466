#pragma once

#include <QImage>
#include <QPainter>
#include <QString>

namespace art {

// Writers: each paints its pictures at 1x and 2x and writes them into dir.
void writeAlbumArt(const QString &dir);
// The pictures of common/: the placeholder (the animations are written by writeAnimations).
void writeCommonArt(const QString &dir);
void writeShelfArt(const QString &dir);
void writeAnimations(const QString &dir);

// Composite previews (album pages, shelf) built from the written files, for looking at them.
void writePreviews(const QString &resources, const QString &out);

// Shared between the album and the shelf: the four small 20 x 16 buttons
// (open up, open pressed, properties up, properties pressed).
QImage smallButtons(int scale);

// Soft shadow of the painted shape: alpha of src blurred by radius (device pixels).
QImage shadowOf(const QImage &src, double radius, const QColor &colour);

// Common colours of the warm controls.
namespace palette {
constexpr int buttonFace = 0xfffbf4;
constexpr int buttonEdge = 0xc4b092;
constexpr int glyph = 0x6b4629;
constexpr int pressedFace = 0x8c5d37;
constexpr int pressedEdge = 0x64401f;
constexpr int pressedGlyph = 0xfff4e2;
} // namespace palette

} // namespace art
