#pragma once

// The interface between the engine and its GraphicsMagick module. GraphicsMagick brings some
// two dozen libraries whose start-up code costs every process tens of milliseconds, so it is
// not linked into the programs: the engine loads the module (liblumora_magick.so) the first
// time it needs one of these coders, and calls it through this table. Both sides share only
// Qt types and the engine's constants; the module calls nothing of the engine.

#include <QByteArray>
#include <QImage>
#include <QVector>

namespace lumora::magickmodule {

inline constexpr int kAbiVersion = 1;

// What a ping of the data found. compression: one of the names below.
struct PingResult
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int xResolution = 0;
    int yResolution = 0;
    int compression = 0;
};
enum Compression
{
    CompressionNone,
    CompressionRle,
    CompressionJpeg,
    CompressionFax,
    CompressionGroup4,
    CompressionLzw,
    CompressionDeflate,
};

struct LoadRequest
{
    int subImage = 0;   // Photo CD: the stored resolution to read (1 to 5); 0 otherwise
    int densityDpi = 0; // vector pictures: rendered at this density; 0: the file's own
    int hintWidth = 0;  // a size hint for coders that can decode reduced; 0: none
    int hintHeight = 0;
};

// Every function answers an engine code (EngineSuccess or an EngineError…).
struct Api
{
    int abiVersion;
    // The size, depth and resolution of the data, checked against the engine's limits.
    int (*ping)(const char *coder, const uchar *data, qint64 size, PingResult *out);
    // Decodes into an indexed (at most 256 colours), RGB888 or ARGB32 image.
    int (*load)(const char *coder, const uchar *data, qint64 size, const LoadRequest *request,
                QImage *out, int *bitsPerPixel);
    // Encodes the image (its engine depth given) in the coder's format. density: 0 for none.
    int (*save)(const char *coder, const QImage *image, int bitsPerPixel, int density,
                QByteArray *out);
    // Up to `colours` colours chosen for an RGB888 picture.
    int (*quantize)(const QImage *rgb888, int colours, QVector<QRgb> *palette);
    // Unsharp mask (sharpen) or blur of an RGB888 picture, in place.
    int (*filter)(QImage *rgb888, double sigma, bool sharpen);
};

} // namespace lumora::magickmodule

// The module's one exported symbol.
extern "C" {
using LumoraMagickModuleEntry = const lumora::magickmodule::Api *(*)();
}
inline constexpr char kLumoraMagickModuleEntry[] = "lumoraMagickModule";
