#pragma once

// The image file routines on picture data: load a file or a resource, save to a file, copy to
// the clipboard. Failures are reported to the user (engine error report, then 16005 / 16004).

#include <QByteArray>
#include <QSize>
#include <QString>

namespace lumora {

class CPicData;

// The picture is emptied, then the file is decoded into an engine bitmap (kind 2) at its own
// bits per pixel. targetSize: the picture is only needed to fit that box (decoded reduced where
// the coder can). report: on failure the engine error and 16005 with the path are shown.
bool loadImageFile(CPicData *picture, const QString &path, bool report = true,
                   const QSize &targetSize = QSize());
// The same from the program's own picture bytes (a Qt resource path such as ":/pictures/x.png",
// or the bytes themselves); failures report 16005 without a path.
bool loadImageResource(CPicData *picture, const QString &resourcePath);
bool loadImageResource(CPicData *picture, const QByteArray &bytes);
// Compressed data and device-independent bitmaps are decoded first (the picture becomes kind 2);
// the engine writes the file. Failure: the engine error and 16004 with the path.
bool saveImageFile(CPicData *picture, const QString &path, int format, int bitsPerPixel,
                   int qualityFactor);
// The picture becomes a device-independent bitmap whose bytes are taken from it (it is left
// empty) and put on the clipboard as an image. False when no bitmap could be made.
bool copyToClipboard(CPicData *picture);

} // namespace lumora
