#pragma once

// How a picture is brought into the kind and size it is stored in: the storage options a caller
// hands to the blob store, and the preparation that applies them.

#include <QtGlobal>

#include <functional>

namespace lumora {

class CPicData;

// Stored thumbnails (image 2) fit this box.
inline constexpr int kThumbnailWidth = 200;
inline constexpr int kThumbnailHeight = 143;

struct StoreOptions
{
    int mode = -1;             // -1 for fresh options, 2 for thumbnails; storing does not read it
    int wantedKind = 0;        // the kind to store; 0 keeps the data's present kind
    bool reduceToMono = false; // reduce to 1 bit per pixel before anything else
    bool limitSize = false;    // with maxBytes: an uncompressed image above it becomes a JPEG
    qint64 maxBytes = 0;       // 0: no maximum
    int qualityFactor = 0;     // engine JPEG factor 2 (best) .. 255 (smallest); 0 means 20
    int subsampling = 0;       // 3: 4:2:2, 2: 4:2:0, anything else the plain variant

    // What thumbnails are stored with: mode 2, JPEG at factor 20, no maximum.
    static StoreOptions thumbnail();
};

// Told of every compression the preparation makes: the kind, the quality factor and the size
// of the result (the JPEG search tries several factors).
using CompressionObserver = std::function<void(int kind, int qualityFactor, qsizetype bytes)>;

// Brings the data into the kind the options ask for, in place. Data without bytes (other than a
// decoded bitmap) is left alone. Kinds 2 and 10 become kind 1; a wanted compressed kind, or data
// above the maximum, is compressed (JPEG by the quality search, 5 and 7 at factor 0); kinds 4, 6,
// 8 and 9 cannot be made. False when it cannot be done; engine failures are reported.
bool prepareForStorage(CPicData &data, const StoreOptions &options,
                       const CompressionObserver &observer = {});

// Compresses decoded data (a bitmap or a device-independent bitmap) to kind 3, 5 or 7 through the
// engine: 3 as JPEG at 24 bits with the factor and subsampling choice, 5 in the engine's 1-bit
// format, 7 as LZW TIFF, both at the data's own depth. Engine failures are reported, followed by
// "Error compressing image data.".
bool compressToKind(CPicData &data, int kind, int qualityFactor, int subsampling);

} // namespace lumora
