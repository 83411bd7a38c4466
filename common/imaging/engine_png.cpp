// PNG through libpng: 1, 4, 8 and 24 bits exactly; deeper and alpha files read as 24/32 bits.
#include "imaging/engine_p.h"

#include <png.h>

#include <cstring>
#include <memory>
#include <vector>

namespace lumora::detail {

namespace {

struct Reader
{
    Span in;
    qsizetype pos = 0;
};

void readData(png_structp png, png_bytep out, png_size_t n)
{
    auto *r = static_cast<Reader *>(png_get_io_ptr(png));
    if (r->pos + qsizetype(n) > r->in.size)
        png_error(png, "truncated");
    std::memcpy(out, r->in.data + r->pos, n);
    r->pos += qsizetype(n);
}

void writeData(png_structp png, png_bytep data, png_size_t n)
{
    static_cast<QByteArray *>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char *>(data), qsizetype(n));
}

void flushData(png_structp) {}

void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

QVector<QRgb> ramp(int levels)
{
    QVector<QRgb> g(levels);
    for (int i = 0; i < levels; ++i) {
        const int v = i * 255 / (levels - 1);
        g[i] = qRgb(v, v, v);
    }
    return g;
}

struct Decoded
{
    QImage img;
    int bits = 0;
    std::vector<png_bytep> rows;
    QVector<QRgb> table;
    // A reduced decoding: one full-size row and the shrink (here, since a long jump skips the
    // destructors of the decoding's own locals).
    std::vector<png_byte> row;
    std::unique_ptr<BoxShrink> shrink;
};

// Where the pixels of each of Adam7's seven passes lie.
constexpr int kPassFirstX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassStepX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassFirstY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassStepY[7] = {8, 8, 8, 4, 4, 2, 2};

int decode(Span in, Decoded *out, FileInfo *info, const QSize &target = QSize())
{
    if (in.size < 8 || png_sig_cmp(in.data, 0, 8) != 0)
        return EngineErrorFileRead;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return EngineErrorNoMemory;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return EngineErrorNoMemory;
    }
    Reader reader{in, 0};
    QVector<QRgb> &table = out->table; // lives in the caller: a long jump skips no destructor
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return EngineErrorFileRead;
    }
    png_set_read_fn(png, &reader, readData);
    // The engine's own limits are checked once the header is read, before any row is
    // allocated: libpng's would end a wider picture as a damaged file.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, 16 * 1024 * 1024);
    png_read_info(png, pinfo);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, pinfo, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
    const int rc = checkLimits(w, h);
    if (rc != EngineSuccess) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return rc;
    }
    const bool alpha = (type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pinfo, PNG_INFO_tRNS);
    int bits = 24;
    if (type == PNG_COLOR_TYPE_PALETTE)
        bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    else if (type == PNG_COLOR_TYPE_GRAY && !alpha)
        bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    else if (alpha)
        bits = 32;
    if (info) {
        info->width = int(w);
        info->height = int(h);
        info->bitsPerPixel = bits;
        info->compression = QStringLiteral("Deflate");
        png_uint_32 rx = 0, ry = 0;
        int unit = 0;
        if (png_get_pHYs(png, pinfo, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
            info->xResolution = int((qint64(rx) * 254 + 5000) / 10000);
            info->yResolution = int((qint64(ry) * 254 + 5000) / 10000);
        }
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return EngineSuccess;
    }

    QImage::Format format = QImage::Format_RGB888;
    if (type == PNG_COLOR_TYPE_PALETTE && bits <= 8) {
        png_colorp pal = nullptr;
        int n = 0;
        png_get_PLTE(png, pinfo, &pal, &n);
        png_bytep trans = nullptr;
        int ntrans = 0;
        png_get_tRNS(png, pinfo, &trans, &ntrans, nullptr);
        for (int i = 0; i < n; ++i)
            table << qRgba(pal[i].red, pal[i].green, pal[i].blue, i < ntrans ? trans[i] : 255);
        const int needed = 1 << depth;
        while (table.size() < needed) // indices beyond a short palette show black
            table << qRgb(0, 0, 0);
        if (table.size() > 256)
            table.resize(256);
        if (bits == 1) {
            format = QImage::Format_Mono;
        } else {
            format = QImage::Format_Indexed8;
            if (depth < 8)
                png_set_packing(png);
        }
    } else if (bits <= 8) { // grey without alpha
        if (depth == 16)
            png_set_strip_16(png);
        if (bits == 1) {
            format = QImage::Format_Mono;
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        } else {
            format = QImage::Format_Indexed8;
            table = ramp(depth == 2 ? 4 : depth == 4 ? 16 : 256);
            if (depth < 8)
                png_set_packing(png);
        }
    } else {
        if (depth == 16)
            png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            if (depth < 8)
                png_set_expand_gray_1_2_4_to_8(png);
            png_set_gray_to_rgb(png);
        }
        if (bits == 32) {
            if (png_get_valid(png, pinfo, PNG_INFO_tRNS))
                png_set_tRNS_to_alpha(png);
            if (!(type & PNG_COLOR_MASK_ALPHA))
                png_set_filler(png, 0xff, PNG_FILLER_AFTER);
            if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN)
                png_set_bgr(png);
            else
                png_set_swap_alpha(png);
            format = QImage::Format_ARGB32;
        }
    }
    // A picture wanted smaller is shrunk as its rows arrive, RGB and RGBA ones (photographs):
    // the others keep their palette, which does not average.
    const int factor = bits >= 24 ? reductionForTarget(int(w), int(h), target) : 1;
    const int passes = interlace != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
    png_read_update_info(png, pinfo);
    if (factor >= 2) {
        const int channels = bits == 32 ? 4 : 3;
        if (png_get_rowbytes(png, pinfo) != size_t(w) * size_t(channels)) {
            png_destroy_read_struct(&png, &pinfo, nullptr);
            return EngineErrorFileRead;
        }
        out->shrink = std::make_unique<BoxShrink>(int(w), int(h), factor, channels, passes == 1);
        if (out->shrink->start(format) != EngineSuccess) {
            png_destroy_read_struct(&png, &pinfo, nullptr);
            return EngineErrorNoMemory;
        }
        out->row.resize(size_t(w) * size_t(channels));
        png_bytep row = out->row.data();
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < h; ++y) {
                if (passes == 1) {
                    png_read_row(png, row, nullptr);
                    out->shrink->addRow(int(y), row);
                } else if (int(y) % kPassStepY[pass] == kPassFirstY[pass]) {
                    png_read_row(png, row, nullptr);
                    out->shrink->addRow(int(y), row, kPassFirstX[pass], kPassStepX[pass]);
                } else {
                    png_read_row(png, nullptr, nullptr); // not in this pass: skipped
                }
            }
        }
        png_read_end(png, nullptr);
        out->img = out->shrink->finish();
        out->shrink.reset();
        if (!table.isEmpty())
            out->img.setColorTable(table);
        png_destroy_read_struct(&png, &pinfo, nullptr);
        out->bits = bits;
        return EngineSuccess;
    }
    out->img = QImage(int(w), int(h), format);
    if (out->img.isNull()) {
        png_destroy_read_struct(&png, &pinfo, nullptr);
        return EngineErrorNoMemory;
    }
    if (!table.isEmpty())
        out->img.setColorTable(table);
    out->rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        out->rows[y] = out->img.scanLine(int(y));
    png_read_image(png, out->rows.data());
    png_read_end(png, nullptr);
    png_uint_32 rx = 0, ry = 0;
    int unit = 0;
    if (png_get_pHYs(png, pinfo, &rx, &ry, &unit) && unit == PNG_RESOLUTION_METER) {
        out->img.setDotsPerMeterX(int(rx));
        out->img.setDotsPerMeterY(int(ry));
    }
    png_destroy_read_struct(&png, &pinfo, nullptr);
    out->bits = bits;
    return EngineSuccess;
}

struct Encoding
{
    std::vector<png_color> palette;
    std::vector<png_byte> alpha;
    std::vector<png_byte> row;
};

int encode(const EngineBitmap &bitmap, QByteArray *out, Encoding *e)
{
    const QImage &img = bitmap.image();
    const int bits = bitmap.bitsPerPixel();
    const int w = img.width(), h = img.height();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!png)
        return EngineErrorNoMemory;
    png_infop pinfo = png_create_info_struct(png);
    if (!pinfo) {
        png_destroy_write_struct(&png, nullptr);
        return EngineErrorNoMemory;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &pinfo);
        return EngineErrorFileWrite;
    }
    png_set_write_fn(png, out, writeData, flushData);
    int type = PNG_COLOR_TYPE_RGB, depth = 8;
    if (bits <= 8) {
        type = PNG_COLOR_TYPE_PALETTE;
        depth = bits;
    }
    png_set_IHDR(png, pinfo, png_uint_32(w), png_uint_32(h), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (bits <= 8) {
        if (!e->palette.empty())
            png_set_PLTE(png, pinfo, e->palette.data(), int(e->palette.size()));
        if (!e->alpha.empty())
            png_set_tRNS(png, pinfo, e->alpha.data(), int(e->alpha.size()), nullptr);
    }
    if (img.dotsPerMeterX() > 0 && img.dotsPerMeterY() > 0)
        png_set_pHYs(png, pinfo, png_uint_32(img.dotsPerMeterX()), png_uint_32(img.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, pinfo);
    for (int y = 0; y < h; ++y) {
        const uchar *src = img.constScanLine(y);
        png_bytep row = const_cast<png_bytep>(src);
        if (bits == 4) {
            std::memset(e->row.data(), 0, e->row.size());
            for (int x = 0; x < w; ++x)
                e->row[size_t(x / 2)] |= (x & 1) ? (src[x] & 0x0f) : png_byte((src[x] & 0x0f) << 4);
            row = e->row.data();
        }
        png_write_row(png, row);
    }
    png_write_end(png, pinfo);
    png_destroy_write_struct(&png, &pinfo);
    return EngineSuccess;
}

} // namespace

int pngInfo(Span in, FileInfo *info)
{
    Decoded d;
    return decode(in, &d, info);
}

int pngLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options)
{
    Decoded d;
    const int rc = decode(in, &d, nullptr, options.targetSize);
    if (rc != EngineSuccess)
        return rc;
    bitmap->adopt(std::move(d.img), d.bits);
    return EngineSuccess;
}

int pngSave(const EngineBitmap &bitmap, QByteArray *out)
{
    const int bits = bitmap.bitsPerPixel();
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
        return EngineErrorBadOptions;
    Encoding e;
    if (bits <= 8) {
        QVector<QRgb> table = bitmap.image().colorTable();
        const int limit = 1 << bits;
        if (table.size() > limit)
            table.resize(limit);
        bool anyAlpha = false;
        for (QRgb c : table) {
            e.palette.push_back({png_byte(qRed(c)), png_byte(qGreen(c)), png_byte(qBlue(c))});
            e.alpha.push_back(png_byte(qAlpha(c)));
            anyAlpha |= qAlpha(c) != 255;
        }
        if (!anyAlpha)
            e.alpha.clear();
    }
    e.row.resize(size_t(bitmap.width()) + 1);
    QByteArray bytes;
    const int rc = encode(bitmap, &bytes, &e);
    if (rc != EngineSuccess)
        return rc;
    *out = std::move(bytes);
    return EngineSuccess;
}

} // namespace lumora::detail
