#pragma once

// The picture editor's effects and mappings that are written out step by step (channel shift,
// impressionist, watercolor, vignette, cylinder and sphere). Each works on an engine bitmap in
// place and returns EngineSuccess or an engine error code; an error leaves the bitmap as it was.
//
// Threads: a call may come from any thread, one call per bitmap at a time. Inside, the rows are
// spread over the global thread pool where every output row depends only on the input, so a
// call from the user-interface thread blocks it: long work is started from a worker thread by
// the caller (the editor shows its progress window meanwhile). The progress, when given, counts
// rows done out of the total it is set to; it may be read from any thread.

#include "imaging/engine.h"

#include <QRgb>

#include <atomic>
#include <functional>

namespace lumora::effects {

// Rows done of all rows to do, for a progress bar on another thread.
struct Progress
{
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    void start(qint64 rows)
    {
        done = 0;
        total = rows;
    }
    void advance(qint64 rows) { done += rows; }
};

// Runs rowBand(first, last) over [0, rows) in bands of rows on the global thread pool; each band
// is given once. Bands of a few rows keep every core busy and the progress moving.
void forEachRowBand(int rows, const std::function<void(int first, int last)> &rowBand,
                    Progress *progress = nullptr);

// Shift towards one channel (0 red, 1 green, 2 blue) by amount -100..100. Palette images shift
// their palette entries; other depths go to 24 bits and stay there. 1-bit images are refused.
int channelShift(EngineBitmap *bitmap, int channel, int amount, Progress *progress = nullptr);

// Impressionist: every output pixel is copied from a random place at most `radius` pixels away
// in each direction (clamped to the picture). Any depth. `random` gives 0..32767; empty: a
// generator of our own seeded afresh on every call.
int impressionist(EngineBitmap *bitmap, int radius, const std::function<int()> &random = {},
                  Progress *progress = nullptr);

// Watercolor: a mode filter over windows of `windowSize` × `windowSize` palette indices (2..256;
// 1 leaves the picture). Pictures other than 8-bit palette images are reduced to 256 colours of
// their own for the filter and brought back to their depth afterwards.
int watercolor(EngineBitmap *bitmap, int windowSize, Progress *progress = nullptr);

// Vignette: an elliptical frame in `colour` that fades in over the outer `fade` per cent of the
// radius, inside a `margin` per cent border of solid colour. Pictures of 16 bits or less are
// processed at 24 bits and brought back to their depth.
int vignette(EngineBitmap *bitmap, int margin, int fade, QRgb colour, Progress *progress = nullptr);

// Map to cylinder, same size. mode 1 compresses towards the top and bottom, 2 towards the left
// and right, 3 both. Pictures of 16 bits or less are processed at 24 bits and brought back.
int mapToCylinder(EngineBitmap *bitmap, int mode, Progress *progress = nullptr);

// Map to sphere: a square of the smaller side with the picture wrapped onto a disc on black.
// Pictures of 16 bits or less are processed at 24 bits and brought back.
int mapToSphere(EngineBitmap *bitmap, Progress *progress = nullptr);

} // namespace lumora::effects
