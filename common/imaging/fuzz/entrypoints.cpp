#include "entrypoints.h"

#include "imaging/engine.h"
#include "imaging/engine_p.h"

#include <QByteArray>

#include <cstring>

namespace lumora::fuzz {

const char *const kEntries[] = {"psd", "gem", "msp", "dib", "info", nullptr};

namespace {

// A decoded bitmap must be whole: touching every row finds a short allocation under ASan.
void touch(const EngineBitmap &b)
{
    if (!b.isAllocated())
        return;
    volatile uchar sink = 0;
    for (int y = 0; y < b.height(); ++y)
        sink = sink ^ b.constScanLine(y)[b.image().bytesPerLine() - 1];
    (void)sink;
}

template <typename Info, typename Load>
void runCoder(const uint8_t *data, size_t size, Info info, Load load)
{
    const detail::Span in{data, qsizetype(size)};
    FileInfo fi;
    info(in, &fi);
    EngineBitmap b;
    if (load(in, &b) == EngineSuccess)
        touch(b);
}

} // namespace

bool runEntry(const char *name, const uint8_t *data, size_t size)
{
    if (std::strcmp(name, "psd") == 0) {
        runCoder(data, size, detail::psdInfo, detail::psdLoad);
    } else if (std::strcmp(name, "gem") == 0) {
        runCoder(data, size, detail::gemInfo, detail::gemLoad);
    } else if (std::strcmp(name, "msp") == 0) {
        runCoder(data, size, detail::mspInfo, detail::mspLoad);
    } else if (std::strcmp(name, "dib") == 0) {
        // Packed DIBs (clipboard, stored pictures) and bitmap files share one reader.
        EngineBitmap b;
        if (b.fromDib(data, qsizetype(size)) == EngineSuccess)
            touch(b);
        runCoder(data, size, detail::bmpInfo, detail::bmpLoad);
    } else if (std::strcmp(name, "info") == 0) {
        // File information on arbitrary bytes, and a reduced load, as outside data gets them.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
        FileInfo fi;
        engine::fileInfo(bytes, &fi, DataSource::Outside);
        LoadOptions o;
        o.targetSize = QSize(64, 64);
        EngineBitmap b;
        if (engine::loadUntrustedMemory(bytes, &b, o) == EngineSuccess)
            touch(b);
    } else {
        return false;
    }
    return true;
}

} // namespace lumora::fuzz
