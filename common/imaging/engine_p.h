#pragma once

// Inside the engine: the coders and the helpers they share.

#include "imaging/engine.h"

namespace lumora::detail {

// EngineSuccess when width × height fits the pixel limits, else EngineErrorTooLarge.
int checkLimits(qint64 width, qint64 height);

// Packed device-independent bitmaps (header first). In a file the rows may be RLE-packed and
// the header may be an OS/2 one.
enum DibMode
{
    DibInMemory,
    DibInFile
};
int readDib(const uchar *data, qsizetype size, CEngineBitmap *bitmap, DibMode mode,
            qsizetype pixelOffset = -1, qsizetype fileSize = -1);
int writeDib(const CEngineBitmap &bitmap, QByteArray *out);

} // namespace lumora::detail
