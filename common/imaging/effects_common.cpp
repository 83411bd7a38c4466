#include "imaging/effects_p.h"

#include <QtConcurrent/QtConcurrentMap>
#include <QThreadPool>

#include <algorithm>
#include <vector>

namespace lumora::effects {

void forEachRowBand(int rows, const std::function<void(int first, int last)> &rowBand,
                    Progress *progress)
{
    if (rows <= 0)
        return;
    // Small bands spread unevenly costly rows (the sphere's disc) over the threads; a few hundred
    // bands at most keep the pool's overhead out of sight.
    const int threads = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    const int bandRows = std::clamp(rows / (threads * 16), 1, 64);
    std::vector<int> starts;
    for (int y = 0; y < rows; y += bandRows)
        starts.push_back(y);
    if (starts.size() == 1 || threads == 1) {
        for (int first : starts) {
            const int last = std::min(rows, first + bandRows);
            rowBand(first, last);
            if (progress)
                progress->advance(last - first);
        }
        return;
    }
    QtConcurrent::blockingMap(starts, [&](int first) {
        const int last = std::min(rows, first + bandRows);
        rowBand(first, last);
        if (progress)
            progress->advance(last - first);
    });
}

namespace detail {

int on24(EngineBitmap *bitmap, const std::function<int(QImage &)> &op)
{
    if (!bitmap || !bitmap->isAllocated())
        return EngineErrorNoBitmap;
    const int bits = bitmap->bitsPerPixel();
    if (bits == 24)
        return op(bitmap->image());
    EngineBitmap work;
    if (const int rc = engine::copy(*bitmap, &work); rc != EngineSuccess)
        return rc;
    if (const int rc = engine::changeBitsPerPixel(&work, 24); rc != EngineSuccess)
        return rc;
    if (const int rc = op(work.image()); rc != EngineSuccess)
        return rc;
    if (const int rc = engine::changeBitsPerPixel(&work, bits, engine::Dither::None,
                                                  engine::PaletteChoice::Optimized);
        rc != EngineSuccess)
        return rc;
    *bitmap = std::move(work);
    return EngineSuccess;
}

} // namespace detail
} // namespace lumora::effects
