// GIF through giflib: the first picture of the file as an 8-bit palette bitmap. Records are
// read one at a time so that nothing is allocated for a size before the limits allow it.
#include "imaging/engine_p.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace lumora::detail {

namespace {

struct Reader
{
    Span in;
    qsizetype pos = 0;
};

int readData(GifFileType *gif, GifByteType *out, int n)
{
    auto *r = static_cast<Reader *>(gif->UserData);
    const qsizetype left = r->in.size - r->pos;
    const int take = int(std::min<qsizetype>(left, n));
    if (take > 0)
        std::memcpy(out, r->in.data + r->pos, size_t(take));
    r->pos += take;
    return take;
}

int writeData(GifFileType *gif, const GifByteType *data, int n)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), n);
    return n;
}

class GifReader
{
public:
    explicit GifReader(Span in) : m_reader{in, 0}
    {
        int error = 0;
        m_gif = DGifOpen(&m_reader, readData, &error);
    }
    ~GifReader()
    {
        if (m_gif) {
            int error = 0;
            DGifCloseFile(m_gif, &error);
        }
    }
    GifReader(const GifReader &) = delete;
    GifReader &operator=(const GifReader &) = delete;
    GifFileType *gif() const { return m_gif; }

private:
    Reader m_reader;
    GifFileType *m_gif = nullptr;
};

// Skips an extension's or an image's data blocks.
bool skipExtension(GifFileType *gif)
{
    GifByteType *block = nullptr;
    do {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    } while (block);
    return true;
}

bool skipImage(GifFileType *gif)
{
    int codeSize = 0;
    GifByteType *block = nullptr;
    if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR)
        return false;
    while (block) {
        if (DGifGetCodeNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

QVector<QRgb> tableOf(const ColorMapObject *map, int transparent)
{
    QVector<QRgb> t;
    if (!map)
        return t;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType &c = map->Colors[i];
        t << qRgba(c.Red, c.Green, c.Blue, i == transparent ? 0 : 255);
    }
    return t;
}

int run(Span in, EngineBitmap *bitmap, FileInfo *info)
{
    GifReader reader(in);
    GifFileType *gif = reader.gif();
    if (!gif)
        return EngineErrorFileRead;
    const int sw = gif->SWidth, sh = gif->SHeight;
    int transparent = -1;
    int pages = 0;
    bool done = false;
    while (!done) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return pages > 0 && info ? EngineSuccess : EngineErrorFileRead;
        switch (type) {
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType *ext = nullptr;
            if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR)
                return EngineErrorFileRead;
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && pages == 0)
                transparent = (ext[1] & 1) ? ext[4] : -1;
            if (ext && !skipExtension(gif))
                return EngineErrorFileRead;
            break;
        }
        case IMAGE_DESC_RECORD_TYPE: {
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return EngineErrorFileRead;
            const GifImageDesc &d = gif->Image;
            if (pages++ > 0 || info) {
                if (!skipImage(gif))
                    return info && pages > 1 ? (info->pageCount = pages - 1, EngineSuccess)
                                             : EngineErrorFileRead;
                if (info && pages == 1) {
                    const int w = sw > 0 ? sw : d.Width, h = sh > 0 ? sh : d.Height;
                    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
                        return rc;
                    info->width = w;
                    info->height = h;
                    info->bitsPerPixel = 8;
                    info->compression = QStringLiteral("LZW");
                }
                if (info && pages >= 10000)
                    done = true;
                break;
            }
            // The first picture, on a canvas of the logical screen when it fits inside.
            int w = sw, h = sh;
            const bool onScreen = w > 0 && h > 0 && d.Left + d.Width <= w && d.Top + d.Height <= h;
            if (!onScreen) {
                w = d.Width;
                h = d.Height;
            }
            if (const int rc = checkLimits(w, h); rc != EngineSuccess)
                return rc;
            if (d.Width <= 0 || d.Height <= 0)
                return EngineErrorFileRead;
            const ColorMapObject *map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            QVector<QRgb> table = tableOf(map, transparent);
            if (table.isEmpty())
                table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
            QImage img(w, h, QImage::Format_Indexed8);
            if (img.isNull())
                return EngineErrorNoMemory;
            img.setColorTable(table);
            const int background =
                (onScreen && gif->SBackGroundColor < table.size()) ? gif->SBackGroundColor : 0;
            img.fill(uint(background));
            const int ox = onScreen ? d.Left : 0, oy = onScreen ? d.Top : 0;
            std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
            const int maxIndex = int(table.size()) - 1;
            // Interlaced pictures arrive in four passes.
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            const int passes = d.Interlace ? 4 : 1;
            for (int p = 0; p < passes; ++p) {
                const int y0 = d.Interlace ? start[p] : 0, dy = d.Interlace ? step[p] : 1;
                for (int y = y0; y < d.Height; y += dy) {
                    if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR)
                        return EngineErrorFileRead; // truncated or damaged
                    uchar *dst = img.scanLine(oy + y) + ox;
                    for (int x = 0; x < d.Width; ++x)
                        dst[x] = uchar(std::min<int>(line[size_t(x)], maxIndex));
                }
            }
            bitmap->adopt(std::move(img), 8);
            done = true;
            break;
        }
        case TERMINATE_RECORD_TYPE:
            done = true;
            break;
        default:
            break;
        }
    }
    if (info) {
        if (pages == 0)
            return EngineErrorFileRead;
        info->pageCount = pages;
        return EngineSuccess;
    }
    return bitmap->isAllocated() ? EngineSuccess : EngineErrorFileRead;
}

} // namespace

int gifInfo(Span in, FileInfo *info)
{
    return run(in, nullptr, info);
}

int gifLoad(Span in, EngineBitmap *bitmap)
{
    return run(in, bitmap, nullptr);
}

int gifSave(const EngineBitmap &bitmap, QByteArray *out)
{
    if (bitmap.bitsPerPixel() != 8)
        return EngineErrorBadOptions;
    const QImage &img = bitmap.image();
    QVector<QRgb> table = img.colorTable();
    if (table.isEmpty())
        table << qRgb(0, 0, 0);
    int mapBits = 1;
    while ((1 << mapBits) < table.size())
        ++mapBits;
    std::vector<GifColorType> colours(size_t(1) << mapBits);
    for (int i = 0; i < table.size(); ++i)
        colours[size_t(i)] = {GifByteType(qRed(table[i])), GifByteType(qGreen(table[i])),
                              GifByteType(qBlue(table[i]))};
    ColorMapObject *map = GifMakeMapObject(1 << mapBits, colours.data());
    if (!map)
        return EngineErrorNoMemory;
    QByteArray bytes;
    int error = 0;
    GifFileType *gif = EGifOpen(&bytes, writeData, &error);
    if (!gif) {
        GifFreeMapObject(map);
        return EngineErrorFileWrite;
    }
    bool ok = EGifPutScreenDesc(gif, img.width(), img.height(), mapBits, 0, map) != GIF_ERROR &&
              EGifPutImageDesc(gif, 0, 0, img.width(), img.height(), false, nullptr) != GIF_ERROR;
    std::vector<GifPixelType> line(size_t(img.width()));
    for (int y = 0; ok && y < img.height(); ++y) {
        std::memcpy(line.data(), img.constScanLine(y), line.size());
        ok = EGifPutLine(gif, line.data(), img.width()) != GIF_ERROR;
    }
    ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
    GifFreeMapObject(map);
    if (!ok)
        return EngineErrorFileWrite;
    *out = std::move(bytes);
    return EngineSuccess;
}

} // namespace lumora::detail
