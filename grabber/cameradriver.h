#pragma once

// What the camera program asks of a camera, whatever its kind: the drivers speak to the device
// (the Casio QV-10A over its serial protocol, the Kodak DC40/DC50 through the Kodak library).
//
// Thread rules: a driver belongs to the thread that made it (the program's user-interface
// thread); every operation runs synchronously and blocks for as long as the device needs.

#include <QDateTime>
#include <QString>

namespace lumora {

// The camera kinds; the numbers are part of the automation interface.
enum class CameraKind : int
{
    KodakDC40 = 0,
    KodakDC50 = 1,
    CasioQV10A = 2,
};
inline constexpr int kCameraKindCount = 3;

// "Kodak DC40", "Kodak DC50", "Casio QV-10A"; empty for any other number.
QString cameraKindName(int kind);

class CCameraDriver
{
public:
    virtual ~CCameraDriver() = default;
    CCameraDriver(const CCameraDriver &) = delete;
    CCameraDriver &operator=(const CCameraDriver &) = delete;

    virtual bool open() = 0;
    virtual bool close() = 0;
    // "Casio QV-10A Digital Camera on COM1:".
    virtual QString name() const = 0;
    virtual bool isOnPort(int portNumber) const = 0;
    virtual int pictureCount() = 0;
    // False when the camera cannot tell.
    virtual bool captureDateAndTime(int pictureNumber, QDateTime *when) = 0;
    // Writes picture n (1-based) at full size (fullSize) or its thumbnail to the file at path.
    virtual bool savePicture(int pictureNumber, bool fullSize, int option, const QString &path) = 0;

protected:
    CCameraDriver() = default;
};

} // namespace lumora
