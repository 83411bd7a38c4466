// JPEG through libjpeg-turbo: decoding straight into the bitmap's rows, at a reduced DCT
// scale when only a smaller picture is needed, and encoding with the three subsamplings.
#include "imaging/engine_p.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <mutex>
#include <vector>

namespace lumora::detail {

namespace {

// libjpeg's own error handler ends the process; this one jumps back to the caller.
struct ErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int warnings = 0;
    bool truncated = false;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<ErrorManager *>(cinfo->err);
    std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    auto *e = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        e->truncated = true;
    // Damaged data can make the decoder warn once per block; give up long before that
    // turns into minutes of work.
    if (++e->warnings > 1000)
        std::longjmp(e->jump, 1);
}

void silent(j_common_ptr) {}

// Progressive files with absurd scan counts are a known way to make decoding slow.
void onProgress(j_common_ptr cinfo)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->is_decompressor && d->progressive_mode && d->input_scan_number > 1000)
        std::longjmp(reinterpret_cast<ErrorManager *>(cinfo->err)->jump, 1);
}

void installErrors(jpeg_common_struct *c, ErrorManager *e)
{
    c->err = jpeg_std_error(&e->pub);
    e->pub.error_exit = onError;
    e->pub.emit_message = onMessage;
    e->pub.output_message = silent;
}

// The first byte after a scan's entropy-coded data: the next marker, ignoring the stuffed zero
// bytes and the restart markers that belong to the scan. `end` when none follows.
const uchar *scanDataEnd(const uchar *p, const uchar *end)
{
    while (p < end) {
        const auto *ff = static_cast<const uchar *>(std::memchr(p, 0xFF, size_t(end - p)));
        if (!ff || ff + 1 >= end)
            return end;
        const uchar next = ff[1];
        if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
            p = ff + 2;
            continue;
        }
        return ff; // a marker, or fill bytes before one
    }
    return end;
}

// The last coefficient (in zig-zag order) a component's reduced inverse DCT reads: a block
// scaled to s x s pixels uses the top left s x s coefficients.
int lastCoefficientUsed(const jpeg_component_info &component)
{
#if JPEG_LIB_VERSION >= 70
    const int size = component.DCT_h_scaled_size;
#else
    const int size = component.DCT_scaled_size;
#endif
    switch (size) {
    case 1:
        return 0;
    case 2:
        return 4;
    case 4:
        return 24;
    default:
        return DCTSIZE2 - 1;
    }
}

// What a reduced decode needs of each component, by component identifier as scans name them.
struct NeededCoefficients
{
    int count = 0;
    int id[MAX_COMPONENTS] = {};
    int last[MAX_COMPONENTS] = {};

    int lastFor(int componentId) const
    {
        for (int i = 0; i < count; ++i)
            if (id[i] == componentId)
                return last[i];
        return DCTSIZE2 - 1;
    }
};

// A Huffman-coded progressive file without the scans a reduced decode never reads. At 1/8
// scale a luminance block comes from its DC coefficient alone (subsampled colour from its first
// few), while the other scans hold most of a photograph's bytes, and the last DC refinement
// usually comes after most of them. The parts keep every other segment in order (tables,
// restart intervals, the scans needed, the end). False when there is nothing to leave out, or
// the structure is not one this is sure of: the whole file is then decoded as it stands.
bool neededScanParts(Span in, const NeededCoefficients &needed, std::vector<Span> *parts)
{
    parts->clear();
    const uchar *const begin = in.data;
    const uchar *const end = in.data + in.size;
    if (in.size < 4 || begin[0] != 0xFF || begin[1] != 0xD8)
        return false;
    const uchar *keepFrom = begin;
    bool leftOut = false;
    const uchar *p = begin + 2;
    for (;;) {
        if (end - p < 2 || p[0] != 0xFF)
            return false;
        const uchar *segment = p;
        while (p < end && *p == 0xFF)
            ++p; // fill bytes
        if (p >= end)
            return false;
        const uchar marker = *p++;
        if (marker == 0xD9) {
            parts->push_back({keepFrom, qsizetype(p - keepFrom)});
            return leftOut;
        }
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8))
            return false; // not where a segment is expected
        if (end - p < 2)
            return false;
        const int length = (p[0] << 8) | p[1];
        if (length < 2 || end - p < length)
            return false;
        const uchar *const body = p + 2;
        p += length;
        // Only Huffman-coded progressive frames (arithmetic coding is left alone).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC && marker != 0xC2)
            return false;
        if (marker != 0xDA)
            continue;
        const int components = length >= 3 ? body[0] : 0;
        if (components < 1 || length < 6 + 2 * components)
            return false;
        const int spectralStart = body[1 + 2 * components];
        bool used = false;
        for (int c = 0; c < components; ++c)
            used = used || spectralStart <= needed.lastFor(body[1 + 2 * c]);
        const uchar *const dataEnd = scanDataEnd(p, end);
        if (!used) {
            if (segment > keepFrom)
                parts->push_back({keepFrom, qsizetype(segment - keepFrom)});
            keepFrom = dataEnd;
            leftOut = true;
        }
        p = dataEnd;
    }
}

// libjpeg reads the parts one after another.
struct PartsSource
{
    jpeg_source_mgr pub;
    const std::vector<Span> *parts;
    std::size_t next;
};

void partsInit(j_decompress_ptr) {}

boolean partsFill(j_decompress_ptr cinfo)
{
    auto *src = reinterpret_cast<PartsSource *>(cinfo->src);
    if (src->next < src->parts->size()) {
        const Span &part = (*src->parts)[src->next++];
        src->pub.next_input_byte = part.data;
        src->pub.bytes_in_buffer = std::size_t(part.size);
        return TRUE;
    }
    // Past the end (the parts always end with the file's own end marker, so only damage gets
    // here): an end marker, as libjpeg's memory source does.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEnd;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void partsSkip(j_decompress_ptr cinfo, long count)
{
    auto *src = reinterpret_cast<PartsSource *>(cinfo->src);
    while (count > 0) {
        if (src->pub.bytes_in_buffer == 0)
            partsFill(cinfo);
        const std::size_t step =
            std::min<std::size_t>(std::size_t(count), src->pub.bytes_in_buffer);
        src->pub.next_input_byte += step;
        src->pub.bytes_in_buffer -= step;
        count -= long(step);
    }
}

void partsTerm(j_decompress_ptr) {}

void useParts(jpeg_decompress_struct *cinfo, PartsSource *src, const std::vector<Span> *parts)
{
    src->pub.init_source = partsInit;
    src->pub.fill_input_buffer = partsFill;
    src->pub.skip_input_data = partsSkip;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = partsTerm;
    src->pub.next_input_byte = nullptr;
    src->pub.bytes_in_buffer = 0;
    src->parts = parts;
    src->next = 0;
    cinfo->src = &src->pub;
}

int dpiFromDensity(int unit, int density)
{
    if (unit == 1)
        return density;
    if (unit == 2)
        return (density * 254 + 50) / 100;
    return 0;
}

// Grows a QByteArray directly: no second copy of the encoded data.
struct ByteArrayDest
{
    jpeg_destination_mgr pub;
    QByteArray *out;
};

void destInit(j_compress_ptr c)
{
    auto *d = reinterpret_cast<ByteArrayDest *>(c->dest);
    d->out->resize(std::max<qsizetype>(d->out->capacity(), 64 * 1024));
    d->pub.next_output_byte = reinterpret_cast<JOCTET *>(d->out->data());
    d->pub.free_in_buffer = size_t(d->out->size());
}

boolean destEmpty(j_compress_ptr c)
{
    auto *d = reinterpret_cast<ByteArrayDest *>(c->dest);
    const qsizetype used = d->out->size();
    d->out->resize(used * 2);
    d->pub.next_output_byte = reinterpret_cast<JOCTET *>(d->out->data()) + used;
    d->pub.free_in_buffer = size_t(d->out->size() - used);
    return TRUE;
}

void destTerm(j_compress_ptr c)
{
    auto *d = reinterpret_cast<ByteArrayDest *>(c->dest);
    d->out->resize(d->out->size() - qsizetype(d->pub.free_in_buffer));
}

QVector<QRgb> greyRamp()
{
    QVector<QRgb> g(256);
    for (int i = 0; i < 256; ++i)
        g[i] = qRgb(i, i, i);
    return g;
}

// A progressive file is decoded through coefficient buffers for the whole picture (about
// 3 bytes a pixel for colour, whatever the output size), where a baseline file streams. With a
// decode on every core those buffers would multiply, so together they stay within a budget: a
// decode that would pass it waits until others have finished (one alone always runs).
class CoefficientBudget
{
public:
    static constexpr qint64 kBytes = 112LL * 1024 * 1024;

    static CoefficientBudget &instance()
    {
        static CoefficientBudget budget;
        return budget;
    }
    void acquire(qint64 bytes)
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [&] { return m_used == 0 || m_used + bytes <= kBytes; });
        m_used += bytes;
    }
    void release(qint64 bytes)
    {
        if (bytes <= 0)
            return;
        {
            std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    qint64 m_used = 0;
};

// Gives back what a decode took from the budget, however it ended.
struct BudgetHold
{
    qint64 bytes = 0;
    ~BudgetHold() { CoefficientBudget::instance().release(bytes); }
};

qint64 coefficientBytes(const jpeg_decompress_struct &cinfo)
{
    qint64 bytes = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        bytes += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks *
                 DCTSIZE2 * qint64(sizeof(JCOEF));
    return bytes;
}

// Decoding proper. Objects with destructors live in the caller, so a long jump out of
// libjpeg never skips one (the budget is given back by the caller's hold).
int decode(Span in, const LoadOptions &options, QImage *img, int *bits, FileInfo *info,
           std::vector<uchar> *rowBuffer, std::vector<Span> *parts, BudgetHold *hold)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    PartsSource partsSource;
    installErrors(reinterpret_cast<jpeg_common_struct *>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return EngineErrorFileRead;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&cinfo, in.data, static_cast<unsigned long>(in.size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&cinfo);
        return EngineErrorFileRead;
    }
    const int rc = checkLimits(cinfo.image_width, cinfo.image_height);
    if (rc != EngineSuccess) {
        jpeg_destroy_decompress(&cinfo);
        return rc;
    }
    // A thumbnail of a progressive file is made from the coefficients its 1/8 scale reads.
    const bool eighth =
        !info && cinfo.progressive_mode &&
        scaleForTarget(int(cinfo.image_width), int(cinfo.image_height), options.targetSize) == 1;
    NeededCoefficients needed;
    if (eighth) {
        cinfo.scale_num = 1;
        cinfo.scale_denom = 8;
        jpeg_calc_output_dimensions(&cinfo);
        needed.count = std::min(cinfo.num_components, MAX_COMPONENTS);
        for (int c = 0; c < needed.count; ++c) {
            needed.id[c] = cinfo.comp_info[c].component_id;
            needed.last[c] = lastCoefficientUsed(cinfo.comp_info[c]);
        }
        // Scans it would not read are not even handed to the decoder.
        if (!cinfo.arith_code && neededScanParts(in, needed, parts)) {
            jpeg_abort_decompress(&cinfo);
            useParts(&cinfo, &partsSource, parts);
            if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
                jpeg_destroy_decompress(&cinfo);
                return EngineErrorFileRead;
            }
        }
    }
    if (cinfo.progressive_mode) {
        progress.progress_monitor = onProgress;
        cinfo.progress = &progress;
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    if (info) {
        info->width = int(cinfo.image_width);
        info->height = int(cinfo.image_height);
        info->bitsPerPixel = grey ? 8 : 24;
        info->compression = QStringLiteral("JPEG");
        if (cinfo.saw_JFIF_marker) {
            info->xResolution = dpiFromDensity(cinfo.density_unit, cinfo.X_density);
            info->yResolution = dpiFromDensity(cinfo.density_unit, cinfo.Y_density);
        }
        jpeg_destroy_decompress(&cinfo);
        return EngineSuccess;
    }

    int outBits = grey ? 8 : 24;
    if (options.bitsPerPixel == 24 || options.bitsPerPixel == 32)
        outBits = options.bitsPerPixel;
    QImage::Format format = QImage::Format_RGB888;
    if (cmyk) {
        cinfo.out_color_space = JCS_CMYK;
        outBits = outBits == 8 ? 24 : outBits;
        format = outBits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB888;
    } else if (outBits == 8) {
        cinfo.out_color_space = JCS_GRAYSCALE;
        format = QImage::Format_Indexed8;
    } else if (outBits == 32) {
        // QImage's ARGB32 is B, G, R, A in memory on little-endian machines.
        cinfo.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;
        format = QImage::Format_ARGB32;
    } else {
        cinfo.out_color_space = JCS_RGB;
    }
    const int m =
        scaleForTarget(int(cinfo.image_width), int(cinfo.image_height), options.targetSize);
    cinfo.scale_num = unsigned(m);
    cinfo.scale_denom = 8;
    jpeg_calc_output_dimensions(&cinfo);
    *img = QImage(int(cinfo.output_width), int(cinfo.output_height), format);
    if (img->isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return EngineErrorNoMemory;
    }
    if (format == QImage::Format_Indexed8)
        img->setColorTable(greyRamp());
    // At 1/8 scale only the first coefficients count. A progressive file completes them before
    // its last scans, so a thumbnail is made as soon as every one of them is whole, without
    // entropy-decoding the rest of the file.
    const bool dcOnly = eighth;
    if (dcOnly) {
        cinfo.buffered_image = TRUE;
        cinfo.do_block_smoothing = FALSE;
    }
    if (cinfo.progressive_mode || cinfo.buffered_image) {
        const qint64 bytes = coefficientBytes(cinfo);
        CoefficientBudget::instance().acquire(bytes);
        hold->bytes = bytes;
    }
    jpeg_start_decompress(&cinfo);
    if (dcOnly) {
        for (;;) {
            const int r = jpeg_consume_input(&cinfo);
            if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED)
                break;
            if (r != JPEG_SCAN_COMPLETED)
                continue;
            bool complete = true;
            for (int c = 0; c < needed.count; ++c)
                for (int k = 0; k <= needed.last[c]; ++k)
                    complete = complete && cinfo.coef_bits[c][k] == 0;
            if (complete)
                break;
        }
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
    }
    const int w = int(cinfo.output_width);
    if (cmyk)
        rowBuffer->resize(size_t(w) * 4);
    const bool adobeInverted = cmyk && cinfo.saw_Adobe_marker;
    // The rows are addressed directly: the image is not shared, and asking QImage for each row
    // would check that again every time.
    uchar *const pixels = img->bits();
    const qsizetype stride = img->bytesPerLine();
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        if (!cmyk) {
            JSAMPROW rows[16];
            const int n = std::min<int>(16, int(cinfo.output_height) - y);
            for (int k = 0; k < n; ++k)
                rows[k] = pixels + (y + k) * stride;
            if (jpeg_read_scanlines(&cinfo, rows, JDIMENSION(n)) == 0)
                break;
            continue;
        }
        JSAMPROW row = rowBuffer->data();
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
            break;
        uchar *dst = pixels + y * stride;
        for (int x = 0; x < w; ++x) {
            int c = row[4 * x], mg = row[4 * x + 1], ye = row[4 * x + 2], k = row[4 * x + 3];
            if (!adobeInverted) {
                c = 255 - c;
                mg = 255 - mg;
                ye = 255 - ye;
                k = 255 - k;
            }
            const int r = c * k / 255, g = mg * k / 255, b = ye * k / 255;
            if (outBits == 32)
                reinterpret_cast<QRgb *>(dst)[x] = qRgb(r, g, b);
            else {
                dst[3 * x] = uchar(r);
                dst[3 * x + 1] = uchar(g);
                dst[3 * x + 2] = uchar(b);
            }
        }
    }
    if (dcOnly) {
        jpeg_finish_output(&cinfo);
        const bool truncated = err.truncated || cinfo.output_scanline < cinfo.output_height;
        jpeg_destroy_decompress(&cinfo); // the rest of the file is not needed
        if (truncated)
            return EngineErrorFileRead;
        *bits = outBits;
        return EngineSuccess;
    }
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return EngineErrorFileRead;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.truncated)
        return EngineErrorFileRead;
    *bits = outBits;
    return EngineSuccess;
}

int encode(const QImage &img, int bits, QByteArray *out, int subsampling, int quality,
           std::vector<uchar> *rowBuffer, const QVector<QRgb> &table)
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    ByteArrayDest dest;
    installErrors(reinterpret_cast<jpeg_common_struct *>(&cinfo), &err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        return EngineErrorFileWrite;
    }
    jpeg_create_compress(&cinfo);
    dest.pub.init_destination = destInit;
    dest.pub.empty_output_buffer = destEmpty;
    dest.pub.term_destination = destTerm;
    dest.out = out;
    cinfo.dest = &dest.pub;
    cinfo.image_width = JDIMENSION(img.width());
    cinfo.image_height = JDIMENSION(img.height());
    const bool grey = subsampling == 400;
    // Rows go in as they are stored where libjpeg takes that layout.
    bool direct = false;
    if (grey) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (bits == 24) {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        direct = true;
    } else if (bits == 32) {
        cinfo.input_components = 4;
        cinfo.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
        direct = true;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    if (!grey) {
        cinfo.comp_info[0].h_samp_factor = subsampling == 444 ? 1 : 2;
        cinfo.comp_info[0].v_samp_factor = subsampling == 420 ? 2 : 1;
        for (int c = 1; c < 3; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0) {
        cinfo.density_unit = 1;
        cinfo.X_density = UINT16(std::min(65535, (img.dotsPerMeterX() * 254 + 5000) / 10000));
        cinfo.Y_density = UINT16(std::min(65535, (img.dotsPerMeterY() * 254 + 5000) / 10000));
    }
    jpeg_start_compress(&cinfo, TRUE);
    const int w = img.width();
    if (!direct)
        rowBuffer->resize(size_t(w) * 3);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        JSAMPROW row;
        if (direct) {
            row = const_cast<JSAMPROW>(img.constScanLine(y));
        } else {
            uchar *d = rowBuffer->data();
            for (int x = 0; x < w; ++x) {
                QRgb c;
                if (bits <= 8 && bits != 1) {
                    const uchar i = img.constScanLine(y)[x];
                    c = i < table.size() ? table[i] : 0;
                } else if (bits == 24) {
                    const uchar *s = img.constScanLine(y) + 3 * x;
                    c = qRgb(s[0], s[1], s[2]);
                } else {
                    c = img.pixel(x, y);
                }
                if (grey)
                    d[x] = uchar((qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114 + 500) / 1000);
                else {
                    d[3 * x] = uchar(qRed(c));
                    d[3 * x + 1] = uchar(qGreen(c));
                    d[3 * x + 2] = uchar(qBlue(c));
                }
            }
            row = d;
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return EngineSuccess;
}

} // namespace

int jpegInfo(Span in, FileInfo *info)
{
    QImage unused;
    int bits = 0;
    std::vector<uchar> buffer;
    std::vector<Span> parts;
    BudgetHold hold;
    return decode(in, {}, &unused, &bits, info, &buffer, &parts, &hold);
}

int jpegLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options)
{
    QImage img;
    int bits = 0;
    std::vector<uchar> buffer;
    std::vector<Span> parts;
    BudgetHold hold;
    const int rc = decode(in, options, &img, &bits, nullptr, &buffer, &parts, &hold);
    if (rc != EngineSuccess)
        return rc;
    bitmap->adopt(std::move(img), bits);
    return EngineSuccess;
}

int jpegSave(const EngineBitmap &bitmap, QByteArray *out, int subsampling, int quality)
{
    std::vector<uchar> buffer;
    QByteArray bytes;
    const QVector<QRgb> table = bitmap.image().colorTable();
    const int rc =
        encode(bitmap.image(), bitmap.bitsPerPixel(), &bytes, subsampling, quality, &buffer, table);
    if (rc != EngineSuccess)
        return rc;
    *out = std::move(bytes);
    return EngineSuccess;
}

} // namespace lumora::detail
