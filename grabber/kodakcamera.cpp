#include "grabber/kodakcamera.h"

#include "dcsdk.h"
#include "platform/stringtable.h"

#include <QFile>

#include <cstring>
#include <new>

namespace lumora {

namespace {

void put16(std::vector<unsigned char> &block, int at, int value)
{
    const uint16_t v = uint16_t(value);
    std::memcpy(block.data() + at, &v, 2);
}

void put32(std::vector<unsigned char> &block, int at, uint32_t value)
{
    std::memcpy(block.data() + at, &value, 4);
}

int get16(const std::vector<unsigned char> &block, int at)
{
    uint16_t v = 0;
    std::memcpy(&v, block.data() + at, 2);
    return v;
}

uint32_t get32(const std::vector<unsigned char> &block, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, block.data() + at, 4);
    return v;
}

int noProgress(void *)
{
    // The library works synchronously inside an automation call; nothing else may run meanwhile.
    return 0;
}

void append16(QByteArray &b, quint32 v)
{
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
}

void append32(QByteArray &b, quint32 v)
{
    append16(b, v & 0xffff);
    append16(b, v >> 16);
}

} // namespace

QString kodakErrorName(int code)
{
    switch (code) {
    case DC_NoErr:
        return QStringLiteral("DC_NoErr");
    case DC_BadArgError:
        return QStringLiteral("DC_BadArgError");
    case DC_BadCloseError:
        return QStringLiteral("DC_BadCloseError");
    case DC_CameraNotConnect:
        return QStringLiteral("DC_CameraNotConnect");
    case DC_CameraTypeError:
        return QStringLiteral("DC_CameraTypeError");
    case DC_CancelCallback:
        return QStringLiteral("DC_CancelCallback");
    case DC_CommunicationError:
        return QStringLiteral("DC_CommunicationError");
    case DC_ImageProcessError:
        return QStringLiteral("DC_ImageProcessError");
    case DC_InvalidFWError:
        return QStringLiteral("DC_InvalidFWError");
    case DC_MallocError:
        return QStringLiteral("DC_MallocError");
    case DC_NotOpenError:
        return QStringLiteral("DC_NotOpenError");
    case DC_ReOpenError:
        return QStringLiteral("DC_ReOpenError");
    case DC_ROMModeError:
        return QStringLiteral("DC_ROMModeError");
    case DC_ROMModeOpen:
        return QStringLiteral("DC_ROMModeOpen");
    case DC_SDKVersionError:
        return QStringLiteral("DC_SDKVersionError");
    case DC_SystemError:
        return QStringLiteral("DC_SystemError");
    default:
        return QStringLiteral("No Detail");
    }
}

CKodakDCamera::CKodakDCamera(int portNumber, int modelCode) : m_port(portNumber), m_model(modelCode)
{}

CKodakDCamera::~CKodakDCamera()
{
    if (m_state != Closed)
        close();
}

void CKodakDCamera::report(const QString &text)
{
    // Kept for whoever looks (tests); the report shows nothing to the user.
    m_diagnostics << text;
    if (m_diagnostics.size() > 64)
        m_diagnostics.removeFirst();
}

void CKodakDCamera::diagnose(const char *operation, int result)
{
    report(QStringLiteral("%1 (%2) %3")
               .arg(QLatin1String(operation))
               .arg(result)
               .arg(kodakErrorName(result)));
}

QString CKodakDCamera::name() const
{
    int id = 202; // "Kodak"
    if (m_model == kKodakModelDC40)
        id = 200;
    else if (m_model == kKodakModelDC50)
        id = 201;
    else if (m_model == 2)
        id = 203;
    return StringTable::load(220).arg(StringTable::load(id), QString::number(m_port));
}

bool CKodakDCamera::open()
{
    if (!m_allocated) {
        m_driverBlock.assign(DC_DriverBlockSize, 0);
        m_openCamera.assign(DC_OpenCameraBlockSize, 0);
        m_cameraInfo.assign(33, 0);
        m_pictInfo.assign(DC_PictInfoSize, 0);
        m_status.assign(DC_StatusSize, 0);
        m_config.assign(DC_ConfigSize, 0);
        m_configExtension.assign(33, 0);
        m_imageProcessing.assign(80, 0);
        m_allocated = true;
    }
    if (m_state == Closed) {
        const int r = DCOpenDriver(256, m_driverBlock.data());
        diagnose("DCOpenDriver", r);
        if (r != DC_NoErr)
            return false;
        m_state = DriverOpen;
    }
    put32(m_openCamera, DC_OpenCameraDriver, get32(m_driverBlock, 0));
    put32(m_openCamera, DC_OpenCameraModel, uint32_t(m_model));
    put32(m_openCamera, DC_OpenCameraInfo, 0);
    const int first = m_port == 0 ? 1 : m_port;
    const int last = m_port == 0 ? 4 : m_port;
    for (int port = first; port <= last; ++port) {
        put16(m_openCamera, DC_OpenCameraPort, port);
        const int r = DCOpenCamera(m_openCamera.data());
        diagnose("DCOpenCamera", r);
        if (r == DC_NoErr || r == DC_ReOpenError) {
            // Already open (by us before, or left open): the camera is there all the same.
            m_port = port;
            m_state = CameraOpen;
            return true;
        }
    }
    return false;
}

bool CKodakDCamera::close()
{
    bool ok = true;
    if (m_state == CameraOpen) {
        const int r = DCCloseCamera(m_openCamera.data());
        diagnose("DCCloseCamera", r);
        ok = r == DC_NoErr;
        m_state = DriverOpen;
    }
    if (m_state == DriverOpen) {
        const int r = DCCloseDriver(m_driverBlock.data());
        diagnose("DCCloseDriver", r);
        ok = ok && r == DC_NoErr;
        m_state = Closed;
    }
    return ok;
}

bool CKodakDCamera::getStatus()
{
    if (!m_allocated)
        return false;
    std::fill(m_status.begin(), m_status.end(), 0);
    m_modelBlock.assign(m_model == kKodakModelDC40 ? 10 : 58, 0);
    const int r = DCGetStatus(m_openCamera.data(), m_status.data(), m_modelBlock.data());
    diagnose("DCGetStatus", r);
    return r == DC_NoErr;
}

bool CKodakDCamera::getConfig()
{
    if (!m_allocated)
        return false;
    std::fill(m_config.begin(), m_config.end(), 0);
    std::fill(m_configExtension.begin(), m_configExtension.end(), 0);
    m_modelBlock.assign(m_model == kKodakModelDC40 ? 64 : 34, 0);
    const int r = DCGetConfig(m_openCamera.data(), m_config.data(), m_modelBlock.data());
    diagnose("DCGetConfig", r);
    return r == DC_NoErr;
}

int CKodakDCamera::pictureCount()
{
    if (!getStatus())
        return 0;
    return get16(m_status, DC_StatusPictureCount);
}

bool CKodakDCamera::getPictureInfo(int pictureNumber, bool withThumbnail)
{
    if (!m_allocated)
        return false;
    std::fill(m_pictInfo.begin(), m_pictInfo.end(), 0);
    m_modelBlock.assign(m_model == kKodakModelDC40 ? 10 : 55, 0);
    const int r = DCGetCameraPictInfo(m_openCamera.data(), pictureNumber, withThumbnail ? 1 : 0,
                                      m_pictInfo.data(), m_modelBlock.data());
    diagnose("DCGetCameraPictInfo", r);
    if (r != DC_NoErr)
        return false;
    if (withThumbnail) {
        const uint32_t handle = get32(m_pictInfo, DC_PictInfoThumbnail);
        const unsigned char *pixels = DCLockBuffer(handle);
        if (!pixels) {
            report(QStringLiteral("Image Handle Lock Error"));
            return false;
        }
        m_thumbnail.assign(pixels, pixels + DC_ThumbnailBytes);
        DCFreeBuffer(handle);
    }
    return true;
}

bool CKodakDCamera::captureDateAndTime(int pictureNumber, QDateTime *when)
{
    if (!getPictureInfo(pictureNumber, false))
        return false;
    const QDate date(get16(m_pictInfo, DC_PictInfoYear) + 1900,
                     get16(m_pictInfo, DC_PictInfoMonth) + 1, get16(m_pictInfo, DC_PictInfoDay));
    const QTime time(get16(m_pictInfo, DC_PictInfoHour), get16(m_pictInfo, DC_PictInfoMinute),
                     get16(m_pictInfo, DC_PictInfoSecond));
    if (when)
        *when = QDateTime(date, time);
    return date.isValid() && time.isValid();
}

bool CKodakDCamera::writeBytes(const QString &path, const unsigned char *data, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        report(QStringLiteral("File Open Error or File Protect Error!"));
        return false;
    }
    if (f.write(reinterpret_cast<const char *>(data), size) != size || !f.flush()) {
        report(QStringLiteral("File Write Error!"));
        return false;
    }
    return true;
}

bool CKodakDCamera::writeBitmap(const QString &path, int width, int height,
                                const unsigned char *rgbTopDown)
{
    if (path.size() <= 3) {
        // A drive name and no file: there is no window here to ask for one.
        report(QStringLiteral("File Open Error or File Protect Error!"));
        return false;
    }
    const int rowBytes = (width * 3 + 3) & ~3;
    const quint32 imageSize = quint32(rowBytes) * quint32(height);
    const quint32 paletteSize = 0; // 24 bits: none
    QByteArray file;
    file.reserve(qsizetype(imageSize) + 54);
    file += "BM";
    append32(file, paletteSize + imageSize + 54);
    append16(file, 0);
    append16(file, 0);
    append32(file, paletteSize + 54);
    append32(file, 40);
    append32(file, quint32(width));
    append32(file, quint32(height));
    append16(file, 1);
    append16(file, 24);
    append32(file, 0);
    append32(file, imageSize);
    append32(file, 2835);
    append32(file, 2835);
    append32(file, 0);
    append32(file, 0);
    QByteArray row(rowBytes, '\0');
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char *src = rgbTopDown + qint64(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            row[3 * x] = char(src[3 * x + 2]);
            row[3 * x + 1] = char(src[3 * x + 1]);
            row[3 * x + 2] = char(src[3 * x]);
        }
        file += row;
    }
    return writeBytes(path, reinterpret_cast<const unsigned char *>(file.constData()), file.size());
}

int CKodakDCamera::copyBand(void *context, const unsigned char *band, int firstLine, int lineCount,
                            int bytesPerLine)
{
    auto *self = static_cast<CKodakDCamera *>(context);
    const qint64 at = qint64(firstLine) * self->m_pictureRowBytes;
    const qint64 size = qint64(lineCount) * bytesPerLine;
    if (bytesPerLine != self->m_pictureRowBytes || at + size > qint64(self->m_picture.size()))
        return 1;
    std::memcpy(self->m_picture.data() + at, band, size_t(size));
    return 0;
}

bool CKodakDCamera::savePicture(int pictureNumber, bool fullSize, int option, const QString &path)
{
    if (m_state != CameraOpen)
        return false;
    if (!fullSize) {
        if (!getPictureInfo(pictureNumber, true))
            return false;
        return writeBitmap(path, DC_ThumbnailWidth, DC_ThumbnailHeight, m_thumbnail.data());
    }
    if (!getPictureInfo(pictureNumber, false))
        return false;
    const qint64 nativeSize = get32(m_pictInfo, DC_PictInfoNativeSize);
    DCCallback callback{noProgress, nullptr};
    bool ok = false;
    try {
        if (option == 0) {
            std::vector<unsigned char> native(static_cast<size_t>(nativeSize));
            DCImageIOCB output{native.data(), int32_t(nativeSize), nullptr, nullptr};
            const int r =
                DCGetNativePicture(m_openCamera.data(), m_pictInfo.data(), &output, &callback);
            diagnose("DCGetNativePicture", r);
            ok = r == DC_NoErr && writeBytes(path, native.data(), output.length);
        } else {
            const int width = get16(m_pictInfo, DC_PictInfoWidth);
            const int height = get16(m_pictInfo, DC_PictInfoHeight);
            const int lines = qMax(1, get16(m_pictInfo, DC_PictInfoLinesPerBand));
            m_pictureRowBytes = width * 3;
            m_picture.assign(size_t(m_pictureRowBytes) * size_t(height), 0);
            std::vector<unsigned char> input(static_cast<size_t>(nativeSize));
            std::vector<unsigned char> band(size_t(m_pictureRowBytes) * size_t(lines));
            DCImageIOCB in{input.data(), int32_t(nativeSize), nullptr, nullptr};
            DCImageIOCB out{band.data(), int32_t(band.size()), &CKodakDCamera::copyBand, this};
            const int r =
                DCGetCameraPicture(m_openCamera.data(), m_pictInfo.data(), &in, &out, &callback);
            diagnose("DCGetCameraPicture", r);
            ok = r == DC_NoErr && writeBitmap(path, width, height, m_picture.data());
        }
    } catch (const std::bad_alloc &) {
        report(QStringLiteral("Image Handle Get Error"));
        ok = false;
    }
    // The picture's buffers go with the transfer, whether it worked or not.
    m_picture.clear();
    m_picture.shrink_to_fit();
    return ok;
}

} // namespace lumora
