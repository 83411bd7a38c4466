// The engine bitmap, its packed device-independent form and the engine error report.
#include "imaging/engine.h"
#include "imaging/engine_p.h"
#include "imaging/usermessage.h"

#include <QtEndian>

#include <cstring>

namespace lumora {

namespace {

QImage::Format formatForDepth(int bits)
{
    switch (bits) {
    case 1:
        return QImage::Format_Mono;
    case 4:
    case 8:
        return QImage::Format_Indexed8;
    case 16:
        return QImage::Format_RGB555;
    case 24:
        return QImage::Format_RGB888;
    case 32:
        return QImage::Format_ARGB32;
    default:
        return QImage::Format_Invalid;
    }
}

} // namespace

int EngineBitmap::packedRowBytes() const
{
    return int((qint64(width()) * m_bitsPerPixel + 7) / 8);
}

int EngineBitmap::initialize(int width, int height, int bitsPerPixel)
{
    free();
    const QImage::Format f = formatForDepth(bitsPerPixel);
    if (f == QImage::Format_Invalid || width <= 0 || height <= 0)
        return EngineErrorInvalidParameter;
    if (const int rc = detail::checkLimits(width, height); rc != EngineSuccess)
        return rc;
    QImage img(width, height, f);
    if (img.isNull())
        return EngineErrorNoMemory;
    if (bitsPerPixel == 1) {
        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        img.fill(1);
    } else if (bitsPerPixel <= 8) {
        const QVector<QRgb> &fixed = engine::fixedPalette();
        img.setColorTable(bitsPerPixel == 4 ? fixed.mid(0, 16) : fixed);
        img.fill(0);
    } else {
        img.fill(bitsPerPixel == 32 ? qRgba(0, 0, 0, 255) : qRgb(0, 0, 0));
    }
    adopt(std::move(img), bitsPerPixel);
    return EngineSuccess;
}

int EngineBitmap::setImage(const QImage &image, int bitsPerPixel)
{
    if (image.isNull()) {
        free();
        return EngineErrorNoBitmap;
    }
    if (const int rc = detail::checkLimits(image.width(), image.height()); rc != EngineSuccess)
        return rc;
    int bits = bitsPerPixel;
    if (bits == 0) {
        switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            bits = 1;
            break;
        case QImage::Format_Indexed8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Alpha8:
            bits = 8;
            break;
        case QImage::Format_RGB555:
        case QImage::Format_RGB444:
        case QImage::Format_RGB16:
            bits = 16;
            break;
        case QImage::Format_RGB888:
        case QImage::Format_BGR888:
        case QImage::Format_RGB32:
        case QImage::Format_RGBX8888:
        case QImage::Format_Grayscale16:
            bits = 24;
            break;
        default:
            bits = image.hasAlphaChannel() ? 32 : 24;
            break;
        }
    }
    const QImage::Format f = formatForDepth(bits);
    if (f == QImage::Format_Invalid)
        return EngineErrorInvalidParameter;
    QImage converted;
    if (image.format() == f) {
        converted = image;
    } else if (f == QImage::Format_Indexed8 && image.format() == QImage::Format_Grayscale8) {
        converted = image.convertToFormat(f);
    } else if (bits <= 8) {
        // A real reduction: the engine's colour resolution change.
        EngineBitmap deep;
        deep.adopt(image.convertToFormat(QImage::Format_RGB888), 24);
        if (deep.image().isNull())
            return EngineErrorNoMemory;
        const int rc = engine::changeBitsPerPixel(&deep, bits, engine::Dither::None,
                                                  engine::PaletteChoice::Optimized);
        if (rc != EngineSuccess)
            return rc;
        *this = std::move(deep);
        return EngineSuccess;
    } else {
        converted = image.convertToFormat(f);
    }
    if (converted.isNull())
        return EngineErrorNoMemory;
    if (bits == 4 && converted.colorCount() > 16) {
        EngineBitmap deep;
        deep.adopt(converted, 8);
        const int rc = engine::changeBitsPerPixel(&deep, 4, engine::Dither::None,
                                                  engine::PaletteChoice::Optimized);
        if (rc != EngineSuccess)
            return rc;
        *this = std::move(deep);
        return EngineSuccess;
    }
    adopt(std::move(converted), bits);
    return EngineSuccess;
}

void EngineBitmap::free()
{
    m_image = QImage();
    m_bitsPerPixel = 0;
}

QVector<QRgb> EngineBitmap::palette() const
{
    if (m_bitsPerPixel > 8)
        return {};
    return m_image.colorTable();
}

int EngineBitmap::setPalette(const QVector<QRgb> &colours)
{
    if (!isAllocated())
        return EngineErrorNoBitmap;
    const int limit = m_bitsPerPixel == 1 ? 2 : m_bitsPerPixel == 4 ? 16 : 256;
    if (m_bitsPerPixel > 8 || colours.isEmpty() || colours.size() > limit)
        return EngineErrorInvalidParameter;
    m_image.setColorTable(colours);
    return EngineSuccess;
}

int EngineBitmap::getRow(int row, uchar *buffer, int bytes) const
{
    if (!isAllocated())
        return EngineErrorNoBitmap;
    if (row < 0 || row >= height() || !buffer || bytes < 0)
        return EngineErrorInvalidParameter;
    const int n = std::min(bytes, packedRowBytes());
    const uchar *src = m_image.constScanLine(row);
    if (m_bitsPerPixel == 4) {
        std::memset(buffer, 0, size_t(n));
        for (int x = 0; x < width() && x / 2 < n; ++x) {
            const uchar v = src[x] & 0x0f;
            buffer[x / 2] |= (x & 1) ? v : uchar(v << 4);
        }
    } else if (m_bitsPerPixel == 16 || m_bitsPerPixel == 32) {
        // QImage keeps these as native integers; the packed form is little-endian.
        if (m_bitsPerPixel == 16) {
            const auto *p = reinterpret_cast<const quint16 *>(src);
            for (int x = 0; x < width() && 2 * x + 1 < n; ++x)
                qToLittleEndian<quint16>(p[x], buffer + 2 * x);
        } else {
            const auto *p = reinterpret_cast<const quint32 *>(src);
            for (int x = 0; x < width() && 4 * x + 3 < n; ++x)
                qToLittleEndian<quint32>(p[x], buffer + 4 * x);
        }
    } else {
        std::memcpy(buffer, src, size_t(n));
    }
    return n;
}

int EngineBitmap::putRow(int row, const uchar *buffer, int bytes)
{
    if (!isAllocated())
        return EngineErrorNoBitmap;
    if (row < 0 || row >= height() || !buffer || bytes < 0)
        return EngineErrorInvalidParameter;
    const int n = std::min(bytes, packedRowBytes());
    uchar *dst = m_image.scanLine(row);
    if (m_bitsPerPixel == 4) {
        const int colours = std::max(1, int(m_image.colorCount()));
        for (int x = 0; x < width() && x / 2 < n; ++x) {
            const uchar v = (x & 1) ? (buffer[x / 2] & 0x0f) : (buffer[x / 2] >> 4);
            dst[x] = uchar(std::min<int>(v, colours - 1));
        }
    } else if (m_bitsPerPixel == 16) {
        auto *p = reinterpret_cast<quint16 *>(dst);
        for (int x = 0; x < width() && 2 * x + 1 < n; ++x)
            p[x] = qFromLittleEndian<quint16>(buffer + 2 * x) & 0x7fff;
    } else if (m_bitsPerPixel == 32) {
        auto *p = reinterpret_cast<quint32 *>(dst);
        for (int x = 0; x < width() && 4 * x + 3 < n; ++x)
            p[x] = qFromLittleEndian<quint32>(buffer + 4 * x);
    } else if (m_bitsPerPixel == 8) {
        const int colours = std::max(1, int(m_image.colorCount()));
        for (int x = 0; x < n; ++x)
            dst[x] = uchar(std::min<int>(buffer[x], colours - 1));
    } else {
        std::memcpy(dst, buffer, size_t(n));
    }
    return n;
}

QRgb EngineBitmap::pixel(int x, int y) const
{
    if (!isAllocated() || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    return m_image.pixel(x, y);
}

int EngineBitmap::toDib(QByteArray *dib) const
{
    if (!dib)
        return EngineErrorInvalidParameter;
    if (!isAllocated())
        return EngineErrorNoBitmap;
    return detail::writeDib(*this, dib);
}

int EngineBitmap::fromDib(const QByteArray &dib)
{
    return fromDib(reinterpret_cast<const uchar *>(dib.constData()), dib.size());
}

int EngineBitmap::fromDib(const uchar *data, qsizetype size)
{
    if (!data || size <= 0)
        return EngineErrorInvalidParameter;
    EngineBitmap result;
    const int rc = detail::readDib(data, size, &result, detail::DibInMemory);
    if (rc != EngineSuccess)
        return rc;
    *this = std::move(result);
    return EngineSuccess;
}

int engineErrorMessage(int code)
{
    switch (code) {
    case EngineErrorCancelled:
    case EngineErrorReported:
        return 0;
    case EngineErrorNoMemory:
        return 61475;
    case EngineErrorTooLarge:
        return 16206;
    case EngineErrorInvalidFileName:
        return 61696;
    case EngineErrorUnknownFormat:
        return 16200;
    case EngineErrorNotSupported:
    case EngineErrorBadOptions:
        return 16201;
    case EngineErrorFileNotFound:
        return 16202;
    default:
        return 16054;
    }
}

void reportEngineError(int code, int callerMessage, const QString &argument)
{
    if (code >= 0)
        return;
    const int id = engineErrorMessage(code);
    if (id == 0)
        return;
    if (id == 16054)
        UserMessage::post(id, code, Severity::Warning);
    else
        UserMessage::post(id, Severity::Warning);
    if (callerMessage != 0) {
        if (argument.isNull())
            UserMessage::post(callerMessage, Severity::Warning);
        else
            UserMessage::post(callerMessage, argument, Severity::Warning);
    }
}

} // namespace lumora
