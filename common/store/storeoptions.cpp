#include "store/storeoptions.h"

#include "store/picdata.h"

#include "imaging/engine.h"

#include <new>

namespace lumora {

namespace {

constexpr int kMessageCompressError = 16010; // "Error compressing image data."
constexpr int kDefaultQualityFactor = 20;
constexpr int kQualityStep = 20;
constexpr int kQualityMax = 255;

int jpegFormatFor(int subsampling)
{
    if (subsampling == 3)
        return FormatJpeg422;
    if (subsampling == 2)
        return FormatJpeg420;
    return FormatJpeg;
}

int save(const EngineBitmap &bitmap, QByteArray *out, int format, int bits, int factor)
{
    try {
        return engine::saveMemory(bitmap, out, format, bits, factor);
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
}

// The bitmap to compress from: decoded data as it is, a device-independent bitmap decoded.
bool uncompressedBitmap(CPicData &data)
{
    if (data.kind() == PicKindBitmap && data.hasBitmap())
        return true;
    if (data.makeBitmap())
        return true;
    const int rc =
        data.lastDecodeResult() != EngineSuccess ? data.lastDecodeResult() : EngineErrorNoBitmap;
    reportEngineError(rc, kMessageCompressError);
    return false;
}

// Compresses at rising factors from the uncompressed image until the result fits the maximum;
// the result at the last factor is taken whether it fits or not.
bool jpegQualitySearch(CPicData &data, const StoreOptions &options,
                       const CompressionObserver &observer)
{
    int factor = 2;
    int subsampling = 0;
    if (options.wantedKind == PicKindJpeg) {
        factor = options.qualityFactor != 0 ? options.qualityFactor : kDefaultQualityFactor;
        subsampling = options.subsampling;
    }
    if (!uncompressedBitmap(data))
        return false;
    const EngineBitmap source = data.bitmap(); // shared, not copied
    const int format = jpegFormatFor(subsampling);
    for (;;) {
        QByteArray out;
        const int rc = save(source, &out, format, 24, factor);
        if (rc != EngineSuccess) {
            reportEngineError(rc, kMessageCompressError);
            return false;
        }
        if (observer)
            observer(PicKindJpeg, factor, out.size());
        if (options.maxBytes <= 0 || out.size() <= options.maxBytes || factor > kQualityMax - 1)
            return data.setMemory(std::move(out), PicKindJpeg);
        factor = std::min(factor + kQualityStep, kQualityMax);
    }
}

} // namespace

StoreOptions StoreOptions::thumbnail()
{
    StoreOptions o;
    o.mode = 2;
    o.wantedKind = PicKindJpeg;
    o.qualityFactor = kDefaultQualityFactor;
    return o;
}

bool compressToKind(CPicData &data, int kind, int qualityFactor, int subsampling)
{
    int format = 0;
    int bits = 0;
    switch (kind) {
    case PicKindJpeg:
        format = jpegFormatFor(subsampling);
        bits = 24;
        break;
    case PicKindMono:
        format = FormatMonochrome;
        qualityFactor = 0;
        break;
    case PicKindCompressed:
        format = FormatTifLzw;
        break;
    default:
        return false;
    }
    if (!uncompressedBitmap(data))
        return false;
    if (bits == 0)
        bits = data.bitmap().bitsPerPixel();
    QByteArray out;
    const int rc = save(data.bitmap(), &out, format, bits, qualityFactor);
    if (rc != EngineSuccess) {
        reportEngineError(rc, kMessageCompressError);
        return false;
    }
    return data.setMemory(std::move(out), kind);
}

bool prepareForStorage(CPicData &data, const StoreOptions &options,
                       const CompressionObserver &observer)
{
    if (!data.hasData() && data.kind() != PicKindBitmap)
        return true;
    int target = options.wantedKind != 0 ? options.wantedKind : data.kind();
    if (options.reduceToMono && !data.toMono())
        return false;
    if (target < PicKindDib || target > PicKindLast)
        return false;

    if (target == PicKindBitmap || target == PicKindDibHandle)
        target = PicKindDib;
    if (target == PicKindDib) {
        if (data.isCompressed() && !data.decompress())
            return false;
        if (!data.makeDib())
            return false;
    }

    const bool overMaximum = options.maxBytes > 0 && data.byteSize() > options.maxBytes;
    if (options.limitSize && overMaximum && !CPicData::isCompressedKind(target))
        target = PicKindJpeg;

    if ((CPicData::isCompressedKind(target) && target != data.kind()) || overMaximum) {
        if (data.isCompressed() && !data.decompress())
            return false;
        switch (target) {
        case PicKindJpeg:
            return jpegQualitySearch(data, options, observer);
        case PicKindMono:
        case PicKindCompressed:
            if (!compressToKind(data, target, 0, 0))
                return false;
            if (observer)
                observer(target, 0, data.byteSize());
            return true;
        case PicKindUnused4:
        case PicKindUnused6:
        case PicKindUnused8:
        case PicKindFile:
            return false; // nothing here produces these kinds
        default:
            break;
        }
    }
    return true;
}

} // namespace lumora
