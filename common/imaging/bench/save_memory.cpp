// Peak memory of saving a large picture, against the size of its decoded pixels.
//   imaging_save_memory FORMAT BITS [WIDTH HEIGHT [SOURCEBITS]]
// Builds a WIDTH × HEIGHT picture of SOURCEBITS (default 32) with many colours, saves it to
// memory as format FORMAT at BITS bits and prints the peak resident size of the process beyond
// what it held before the save; the picture itself is part of the process's peak.
#include "imaging/engine.h"

#include <QByteArray>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

using namespace lumora;

namespace {

qint64 peakBytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

// Detail everywhere: the colour quantiser and the encoders see many colours and no long runs.
void fill(EngineBitmap *bitmap)
{
    const int w = bitmap->width(), h = bitmap->height();
    QImage &img = bitmap->image();
    quint32 noise = 12345;
    for (int y = 0; y < h; ++y) {
        if (bitmap->bitsPerPixel() == 1) {
            uchar *row = img.scanLine(y);
            for (int x = 0; x < (w + 7) / 8; ++x) {
                noise = noise * 1103515245u + 12345u;
                row[x] = uchar(noise >> 24);
            }
            continue;
        }
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int n = int(noise >> 28);
            row[x] = qRgba((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 40) & 255,
                           (x / 100 + 128) & 255);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FORMAT BITS [WIDTH HEIGHT [SOURCEBITS]]\n", argv[0]);
        return 2;
    }
    const int format = std::atoi(argv[1]);
    const int bits = std::atoi(argv[2]);
    const int width = argc > 4 ? std::atoi(argv[3]) : 10000;
    const int height = argc > 4 ? std::atoi(argv[4]) : 10000;
    const int sourceBits = argc > 5 ? std::atoi(argv[5]) : 32;

    EngineBitmap bitmap;
    if (bitmap.initialize(width, height, sourceBits == 1 ? 1 : 32) != EngineSuccess) {
        std::fprintf(stderr, "cannot make the picture\n");
        return 1;
    }
    fill(&bitmap);
    if (sourceBits != 1 && sourceBits != 32 &&
        engine::changeBitsPerPixel(&bitmap, sourceBits) != EngineSuccess) {
        std::fprintf(stderr, "cannot make the %d-bit picture\n", sourceBits);
        return 1;
    }
    const qint64 decoded = qint64(bitmap.image().sizeInBytes());
    const qint64 before = peakBytes();
    QByteArray out;
    const int rc = engine::saveMemory(bitmap, &out, format, bits);
    const qint64 peak = peakBytes() - before;
    std::printf("format %d at %d bits from %d bits, %dx%d: result %d, %lld bytes written\n", format,
                bits, sourceBits, width, height, rc, static_cast<long long>(out.size()));
    std::printf("decoded picture %.1f MB; peak of the process %.1f MB (%.2f x the picture), "
                "%.1f MB of it added by the save\n",
                double(decoded) / 1e6, double(peakBytes()) / 1e6,
                double(peakBytes()) / double(decoded), double(peak) / 1e6);
    return rc == EngineSuccess ? 0 : 1;
}
