// Shrinking a picture by a whole factor while its rows are decoded (PNG and TIFF thumbnails):
// only the result and one row of sums are held, never the picture at its full size.
#include "imaging/engine_p.h"

#include <algorithm>
#include <new>

namespace lumora::detail {

int reductionForTarget(int width, int height, const QSize &target)
{
    if (!target.isValid() || target.isEmpty() || width <= 0 || height <= 0)
        return 1;
    const QSize fit = fitSize(width, height, target);
    if (fit.width() <= 0 || fit.height() <= 0)
        return 1;
    // The reduced picture still covers twice the fitted size: the smooth shrink that follows
    // then averages as it would from the full picture, and the blocks cut at the right and
    // bottom edges weigh too little to shift the picture.
    return std::max(1, std::min(width / (2 * fit.width()), height / (2 * fit.height())));
}

BoxShrink::BoxShrink(int width, int height, int factor, int channels, bool inOrder)
    : m_width(width), m_height(height), m_factor(std::max(1, factor)), m_channels(channels),
      m_inOrder(inOrder), m_outWidth((width + m_factor - 1) / m_factor),
      m_outHeight((height + m_factor - 1) / m_factor)
{}

int BoxShrink::start(QImage::Format format)
{
    try {
        m_image = QImage(m_outWidth, m_outHeight, format);
        if (m_image.isNull())
            return EngineErrorNoMemory;
        const size_t rowSums = size_t(m_outWidth) * size_t(m_channels);
        m_sums.assign(m_inOrder ? rowSums : rowSums * size_t(m_outHeight), 0);
        if (!m_inOrder)
            m_counts.assign(size_t(m_outWidth) * size_t(m_outHeight), 0);
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
    return EngineSuccess;
}

void BoxShrink::addRow(int y, const uchar *row, int first, int step)
{
    if (y < 0 || y >= m_height)
        return;
    const int by = y / m_factor;
    const int ch = m_channels;
    quint32 *sums = m_sums.data() + (m_inOrder ? 0 : size_t(by) * size_t(m_outWidth) * ch);
    if (m_inOrder) {
        for (int x = 0; x < m_width; ++x) {
            quint32 *s = sums + size_t(x / m_factor) * ch;
            const uchar *p = row + size_t(x) * ch;
            for (int c = 0; c < ch; ++c)
                s[c] += p[c];
        }
        // The block's last row (or the picture's): its pixels are complete.
        if ((y + 1) % m_factor == 0 || y + 1 == m_height)
            emitRow(by, std::min(m_factor, m_height - by * m_factor));
        return;
    }
    quint32 *counts = m_counts.data() + size_t(by) * size_t(m_outWidth);
    for (int x = first; x < m_width; x += step) {
        const int bx = x / m_factor;
        quint32 *s = sums + size_t(bx) * ch;
        const uchar *p = row + size_t(x) * ch;
        for (int c = 0; c < ch; ++c)
            s[c] += p[c];
        ++counts[bx];
    }
}

void BoxShrink::emitRow(int by, int rows)
{
    uchar *out = m_image.scanLine(by);
    const int ch = m_channels;
    for (int bx = 0; bx < m_outWidth; ++bx) {
        const quint32 n = quint32(std::min(m_factor, m_width - bx * m_factor)) * quint32(rows);
        quint32 *s = m_sums.data() + size_t(bx) * ch;
        for (int c = 0; c < ch; ++c) {
            out[size_t(bx) * ch + c] = uchar((s[c] + n / 2) / n);
            s[c] = 0;
        }
    }
}

QImage BoxShrink::finish()
{
    if (!m_inOrder) {
        const int ch = m_channels;
        for (int by = 0; by < m_outHeight; ++by) {
            uchar *out = m_image.scanLine(by);
            const quint32 *sums = m_sums.data() + size_t(by) * size_t(m_outWidth) * ch;
            const quint32 *counts = m_counts.data() + size_t(by) * size_t(m_outWidth);
            for (int bx = 0; bx < m_outWidth; ++bx) {
                const quint32 n = std::max<quint32>(1, counts[bx]);
                for (int c = 0; c < ch; ++c)
                    out[size_t(bx) * ch + c] = uchar((sums[size_t(bx) * ch + c] + n / 2) / n);
            }
        }
    }
    m_sums.clear();
    m_sums.shrink_to_fit();
    m_counts.clear();
    m_counts.shrink_to_fit();
    return std::move(m_image);
}

} // namespace lumora::detail
