// JPEG through libjpeg-turbo: decoding straight into the bitmap's rows, at a reduced DCT
// scale when only a smaller picture is needed, and encoding with the three subsamplings.
#include "imaging/engine_p.h"

#include <cstdio> // jpeglib.h needs FILE
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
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

// Decoding proper. Objects with destructors live in the caller, so a long jump out of
// libjpeg never skips one.
int decode(Span in, const LoadOptions &options, QImage *img, int *bits, FileInfo *info,
           std::vector<uchar> *rowBuffer)
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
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
    // At 1/8 scale only the DC coefficients count. A progressive file completes them before
    // its last scans, so a thumbnail is made as soon as every DC coefficient is whole, without
    // entropy-decoding the rest of the file; pixels differ from a full read by a few levels.
    const bool dcOnly = cinfo.progressive_mode && m == 1;
    if (dcOnly) {
        cinfo.buffered_image = TRUE;
        cinfo.do_block_smoothing = FALSE;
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
            for (int c = 0; c < cinfo.num_components; ++c)
                complete = complete && cinfo.coef_bits[c][0] == 0;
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
    return decode(in, {}, &unused, &bits, info, &buffer);
}

int jpegLoad(Span in, CEngineBitmap *bitmap, const LoadOptions &options)
{
    QImage img;
    int bits = 0;
    std::vector<uchar> buffer;
    const int rc = decode(in, options, &img, &bits, nullptr, &buffer);
    if (rc != EngineSuccess)
        return rc;
    bitmap->adopt(std::move(img), bits);
    return EngineSuccess;
}

int jpegSave(const CEngineBitmap &bitmap, QByteArray *out, int subsampling, int quality)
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
