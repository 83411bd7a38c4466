#pragma once

// The Kodak DC40 and DC50 through the Kodak camera library (kodaksdk/dcsdk.h): the driver fills
// the library's blocks, calls it and writes what it returns as bitmap or TIFF/EP files.
//
// Thread rules: as every driver (cameradriver.h).

#include "grabber/cameradriver.h"

#include <QStringList>

#include <vector>

namespace lumora {

inline constexpr int kKodakModelDC40 = 100;
inline constexpr int kKodakModelDC50 = 101;

// "DC_ReOpenError" and the like; "No Detail" for codes the library does not name.
QString kodakErrorName(int code);

class CKodakDCamera : public CCameraDriver
{
public:
    enum State
    {
        Closed = 0,
        DriverOpen = 1,
        CameraOpen = 2,
    };

    // portNumber 0: Open looks for the camera on COM1 to COM4.
    CKodakDCamera(int portNumber, int modelCode);
    ~CKodakDCamera() override;

    bool open() override;
    bool close() override;
    QString name() const override;
    bool isOnPort(int portNumber) const override { return portNumber == m_port; }
    int pictureCount() override;
    bool captureDateAndTime(int pictureNumber, QDateTime *when) override;
    // fullSize false: the thumbnail as a bitmap; true with option 0: the native TIFF/EP bytes;
    // true with another option: the processed picture as a bitmap.
    bool savePicture(int pictureNumber, bool fullSize, int option, const QString &path) override;

    bool getStatus();
    bool getConfig();

    int state() const { return m_state; }
    int portNumber() const { return m_port; }
    int modelCode() const { return m_model; }
    // The diagnostic report: "<operation> (<result>) <error name>" per library call and the
    // allocation and file-writing failures. Nothing of it is shown to the user.
    const QStringList &diagnostics() const { return m_diagnostics; }

private:
    void diagnose(const char *operation, int result);
    void report(const QString &text);
    bool getPictureInfo(int pictureNumber, bool withThumbnail);
    bool writeBitmap(const QString &path, int width, int height, const unsigned char *rgbTopDown);
    bool writeBytes(const QString &path, const unsigned char *data, qint64 size);
    static int copyBand(void *context, const unsigned char *band, int firstLine, int lineCount,
                        int bytesPerLine);

    int m_port;
    int m_model;
    int m_state = Closed;
    bool m_allocated = false;
    std::vector<unsigned char> m_driverBlock;
    std::vector<unsigned char> m_openCamera;
    std::vector<unsigned char> m_cameraInfo;
    std::vector<unsigned char> m_pictInfo;
    std::vector<unsigned char> m_status;
    std::vector<unsigned char> m_config;
    std::vector<unsigned char> m_configExtension;
    std::vector<unsigned char> m_imageProcessing;
    std::vector<unsigned char> m_modelBlock;
    std::vector<unsigned char> m_thumbnail;
    std::vector<unsigned char> m_picture;
    int m_pictureRowBytes = 0;
    QStringList m_diagnostics;
};

} // namespace lumora
