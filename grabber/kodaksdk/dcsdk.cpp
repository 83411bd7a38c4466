#include "dcsdk.h"

#include "imaging/engine.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstring>
#include <map>
#include <set>
#include <vector>

using namespace lumora;

namespace {

struct Simulation
{
    std::set<uint32_t> drivers;
    std::set<int> openPorts;
    std::map<uint32_t, std::vector<unsigned char>> buffers;
    uint32_t nextHandle = 1;
};

Simulation &sim()
{
    static Simulation s;
    return s;
}

void put16(unsigned char *block, int at, int value)
{
    const uint16_t v = uint16_t(value);
    std::memcpy(block + at, &v, 2);
}

void put32(unsigned char *block, int at, uint32_t value)
{
    std::memcpy(block + at, &value, 4);
}

int get16(const unsigned char *block, int at)
{
    uint16_t v = 0;
    std::memcpy(&v, block + at, 2);
    return v;
}

uint32_t get32(const unsigned char *block, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, block + at, 4);
    return v;
}

uint32_t newBuffer(std::vector<unsigned char> bytes)
{
    const uint32_t h = sim().nextHandle++;
    sim().buffers[h] = std::move(bytes);
    return h;
}

int cameraPort()
{
    return Settings::value(QStringLiteral("KodakCamera"), QStringLiteral("Port"), 1).toInt();
}

QFileInfoList pictureFiles()
{
    const QString folder =
        Settings::value(QStringLiteral("KodakCamera"), QStringLiteral("Folder")).toString();
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryInfoList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                                       QStringLiteral("*.png"), QStringLiteral("*.bmp"),
                                       QStringLiteral("*.tif"), QStringLiteral("*.tiff")},
                                      QDir::Files, QDir::Name | QDir::IgnoreCase);
}

bool isTiff(const QFileInfo &file)
{
    const QString suffix = file.suffix().toLower();
    return suffix == QLatin1String("tif") || suffix == QLatin1String("tiff");
}

// The camera open on this block's port, or why not.
int checkOpen(const unsigned char *openCamera)
{
    if (!openCamera)
        return DC_BadArgError;
    if (!sim().drivers.count(get32(openCamera, DC_OpenCameraDriver)))
        return DC_NotOpenError;
    if (!sim().openPorts.count(get16(openCamera, DC_OpenCameraPort)))
        return DC_NotOpenError;
    return DC_NoErr;
}

int loadPicture(const QFileInfo &file, QImage *image)
{
    EngineBitmap bitmap;
    if (engine::loadFile(file.absoluteFilePath(), &bitmap, {}) != EngineSuccess)
        return DC_ImageProcessError;
    *image = bitmap.image().convertToFormat(QImage::Format_RGB888);
    return image->isNull() ? DC_MallocError : DC_NoErr;
}

int nativeBytes(const QFileInfo &file, QByteArray *bytes)
{
    if (isTiff(file)) {
        QFile f(file.absoluteFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return DC_CommunicationError;
        *bytes = f.readAll();
        return DC_NoErr;
    }
    EngineBitmap bitmap;
    if (engine::loadFile(file.absoluteFilePath(), &bitmap, {}) != EngineSuccess ||
        engine::saveMemory(bitmap, bytes, FormatTif, 24) != EngineSuccess)
        return DC_ImageProcessError;
    return DC_NoErr;
}

int pictureFile(int pictureNumber, QFileInfo *file)
{
    const QFileInfoList files = pictureFiles();
    if (pictureNumber < 1 || pictureNumber > files.size())
        return DC_BadArgError;
    *file = files.at(pictureNumber - 1);
    return DC_NoErr;
}

} // namespace

extern "C" {

int DCOpenDriver(int bufferSize, unsigned char *driverBlock)
{
    if (!driverBlock || bufferSize <= 0)
        return DC_BadArgError;
    const uint32_t h = sim().nextHandle++;
    sim().drivers.insert(h);
    put32(driverBlock, 0, h);
    return DC_NoErr;
}

int DCCloseDriver(unsigned char *driverBlock)
{
    if (!driverBlock)
        return DC_BadArgError;
    return sim().drivers.erase(get32(driverBlock, 0)) ? DC_NoErr : DC_BadCloseError;
}

int DCOpenCamera(unsigned char *openCamera)
{
    if (!openCamera)
        return DC_BadArgError;
    if (!sim().drivers.count(get32(openCamera, DC_OpenCameraDriver)))
        return DC_NotOpenError;
    const int model = int(get32(openCamera, DC_OpenCameraModel));
    if (model != 100 && model != 101)
        return DC_CameraTypeError;
    const int port = get16(openCamera, DC_OpenCameraPort);
    const QString folder =
        Settings::value(QStringLiteral("KodakCamera"), QStringLiteral("Folder")).toString();
    if (port != cameraPort() || folder.isEmpty() || !QFileInfo(folder).isDir())
        return DC_CameraNotConnect;
    if (sim().openPorts.count(port))
        return DC_ReOpenError;
    sim().openPorts.insert(port);
    return DC_NoErr;
}

int DCCloseCamera(unsigned char *openCamera)
{
    if (!openCamera)
        return DC_BadArgError;
    return sim().openPorts.erase(get16(openCamera, DC_OpenCameraPort)) ? DC_NoErr
                                                                       : DC_BadCloseError;
}

int DCGetStatus(unsigned char *openCamera, unsigned char *status, unsigned char *modelStatus)
{
    if (const int e = checkOpen(openCamera))
        return e;
    if (!status || !modelStatus)
        return DC_BadArgError;
    put16(status, DC_StatusPictureCount, int(pictureFiles().size()));
    return DC_NoErr;
}

int DCGetConfig(unsigned char *openCamera, unsigned char *config, unsigned char *modelConfig)
{
    if (const int e = checkOpen(openCamera))
        return e;
    return config && modelConfig ? DC_NoErr : DC_BadArgError;
}

int DCGetCameraPictInfo(unsigned char *openCamera, int pictureNumber, int withThumbnail,
                        unsigned char *pictInfo, unsigned char *modelPictInfo)
{
    if (const int e = checkOpen(openCamera))
        return e;
    if (!pictInfo || !modelPictInfo)
        return DC_BadArgError;
    QFileInfo file;
    if (const int e = pictureFile(pictureNumber, &file))
        return e;
    QImage image;
    if (const int e = loadPicture(file, &image))
        return e;
    QByteArray native;
    if (const int e = nativeBytes(file, &native))
        return e;
    put16(pictInfo, DC_PictInfoNumber, pictureNumber);
    put16(pictInfo, DC_PictInfoWidth, image.width());
    put16(pictInfo, DC_PictInfoHeight, image.height());
    put32(pictInfo, DC_PictInfoNativeSize, uint32_t(native.size()));
    put16(pictInfo, DC_PictInfoLinesPerBand, 16);
    const QDateTime when = file.lastModified();
    put16(pictInfo, DC_PictInfoSecond, when.time().second());
    put16(pictInfo, DC_PictInfoMinute, when.time().minute());
    put16(pictInfo, DC_PictInfoHour, when.time().hour());
    put16(pictInfo, DC_PictInfoDay, when.date().day());
    put16(pictInfo, DC_PictInfoMonth, when.date().month() - 1);
    put16(pictInfo, DC_PictInfoYear, when.date().year() - 1900);
    put32(pictInfo, DC_PictInfoThumbnail, 0);
    if (withThumbnail) {
        const QImage thumb = image
                                 .scaled(DC_ThumbnailWidth, DC_ThumbnailHeight,
                                         Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                 .convertToFormat(QImage::Format_RGB888);
        std::vector<unsigned char> bytes(DC_ThumbnailBytes);
        for (int y = 0; y < DC_ThumbnailHeight; ++y)
            std::memcpy(bytes.data() + y * DC_ThumbnailWidth * 3, thumb.constScanLine(y),
                        DC_ThumbnailWidth * 3);
        put32(pictInfo, DC_PictInfoThumbnail, newBuffer(std::move(bytes)));
    }
    return DC_NoErr;
}

int DCGetCameraPicture(unsigned char *openCamera, unsigned char *pictInfo, DCImageIOCB *input,
                       DCImageIOCB *output, DCCallback *callback)
{
    if (const int e = checkOpen(openCamera))
        return e;
    if (!pictInfo || !input || !output || !output->data)
        return DC_BadArgError;
    const int pictureNumber = get16(pictInfo, DC_PictInfoNumber);
    QFileInfo file;
    if (const int e = pictureFile(pictureNumber, &file))
        return e;
    QImage image;
    if (const int e = loadPicture(file, &image))
        return e;
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = width * 3;
    if (width != get16(pictInfo, DC_PictInfoWidth) || height != get16(pictInfo, DC_PictInfoHeight))
        return DC_BadArgError;
    const int band = output->transfer ? qMax(1, get16(pictInfo, DC_PictInfoLinesPerBand)) : height;
    if (output->length < qint64(rowBytes) * band)
        return DC_BadArgError;
    for (int first = 0; first < height; first += band) {
        const int lines = qMin(band, height - first);
        for (int y = 0; y < lines; ++y)
            std::memcpy(output->data + qint64(y) * rowBytes, image.constScanLine(first + y),
                        size_t(rowBytes));
        if (output->transfer &&
            output->transfer(output->context, output->data, first, lines, rowBytes) != 0)
            return DC_CancelCallback;
        if (callback && callback->progress && callback->progress(callback->context) != 0)
            return DC_CancelCallback;
    }
    return DC_NoErr;
}

int DCGetNativePicture(unsigned char *openCamera, unsigned char *pictInfo, DCImageIOCB *output,
                       DCCallback *callback)
{
    if (const int e = checkOpen(openCamera))
        return e;
    if (!pictInfo || !output || !output->data)
        return DC_BadArgError;
    const int pictureNumber = get16(pictInfo, DC_PictInfoNumber);
    QFileInfo file;
    if (const int e = pictureFile(pictureNumber, &file))
        return e;
    QByteArray native;
    if (const int e = nativeBytes(file, &native))
        return e;
    if (output->length < native.size())
        return DC_BadArgError;
    std::memcpy(output->data, native.constData(), size_t(native.size()));
    output->length = int32_t(native.size());
    if (callback && callback->progress && callback->progress(callback->context) != 0)
        return DC_CancelCallback;
    return DC_NoErr;
}

unsigned char *DCLockBuffer(uint32_t handle)
{
    auto it = sim().buffers.find(handle);
    return it == sim().buffers.end() ? nullptr : it->second.data();
}

void DCFreeBuffer(uint32_t handle)
{
    sim().buffers.erase(handle);
}

void DCResetSimulation(void)
{
    sim() = Simulation();
}

} // extern "C"
