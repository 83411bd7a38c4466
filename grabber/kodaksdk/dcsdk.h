#pragma once

// The Kodak DC40/DC50 camera library, as the camera driver calls it: open the library's driver,
// open the camera on a port, ask for its status, configuration and picture information, and
// fetch pictures in the camera's native form (TIFF/EP) or processed into pixels.
//
// No such library exists for this system, so this one answers as it would for a camera that it
// simulates from a folder of pictures named in the settings:
//     KodakCamera/Folder   the pictures (JPEG, PNG, BMP, TIFF), in file-name order
//     KodakCamera/Port     the COM port the camera is on (default 1)
// A picture's capture time is its file's modification time; its native form is the file itself
// when it is a TIFF, else the picture written as a TIFF.
//
// Blocks are byte areas with fields at fixed offsets (little-endian). Where the original library
// kept a 32-bit pointer in a block, this one keeps a 32-bit buffer handle (DCLockBuffer,
// DCFreeBuffer), since a pointer no longer fits in four bytes.
//
// Thread rules: call it from one thread; the camera's state is process-wide.

#include <cstdint>

extern "C" {

enum DCError : int
{
    DC_NoErr = 0,
    DC_BadArgError = -1000,
    DC_BadCloseError = -1001,
    DC_CameraNotConnect = -1002,
    DC_CameraTypeError = -1003,
    DC_CancelCallback = -1004,
    DC_CommunicationError = -1006,
    DC_ImageProcessError = -1009,
    DC_InvalidFWError = -1010,
    DC_MallocError = -1011,
    DC_NotOpenError = -1013,
    DC_ReOpenError = -1016,
    DC_ROMModeError = -1017,
    DC_ROMModeOpen = -1018,
    DC_SDKVersionError = -1019,
    DC_SystemError = -1020,
};

// Block sizes and the offsets the driver uses.
enum
{
    DC_DriverBlockSize = 16,
    DC_OpenCameraBlockSize = 18,
    DC_OpenCameraDriver = 0, // handle of the driver block (u32)
    DC_OpenCameraPort = 4,   // u16
    DC_OpenCameraModel = 6,  // u32: 100 DC40, 101 DC50
    DC_OpenCameraInfo = 10,  // handle of the 33-byte block (u32)
    DC_PictInfoSize = 48,
    DC_PictInfoNumber = 0,    // u16: the picture the block describes (this library's own field)
    DC_PictInfoThumbnail = 6, // buffer handle of the thumbnail pixels (u32)
    DC_PictInfoWidth = 10,
    DC_PictInfoHeight = 14,
    DC_PictInfoNativeSize = 18, // u32
    DC_PictInfoLinesPerBand = 26,
    DC_PictInfoSecond = 30,
    DC_PictInfoMinute = 32,
    DC_PictInfoHour = 34,
    DC_PictInfoDay = 36,
    DC_PictInfoMonth = 38, // from 0
    DC_PictInfoYear = 40,  // minus 1900
    DC_StatusSize = 38,
    DC_StatusPictureCount = 22, // u16
    DC_ConfigSize = 22,
    DC_ThumbnailWidth = 96,
    DC_ThumbnailHeight = 64,
    DC_ThumbnailBytes = 96 * 64 * 3, // 18432: top-down rows of R, G, B
};

// A transfer block: where picture bytes go (or come from). With a transfer function the library
// fills `data` one band of lines at a time and calls it after each band.
typedef int (*DCTransferFunction)(void *context, const unsigned char *band, int firstLine,
                                  int lineCount, int bytesPerLine);
struct DCImageIOCB
{
    unsigned char *data;
    int32_t length;
    DCTransferFunction transfer;
    void *context;
};

// Progress: called while the library works; a non-zero answer cancels (DC_CancelCallback).
typedef int (*DCProgressFunction)(void *context);
struct DCCallback
{
    DCProgressFunction progress;
    void *context;
};

int DCOpenDriver(int bufferSize, unsigned char *driverBlock);
int DCCloseDriver(unsigned char *driverBlock);
int DCOpenCamera(unsigned char *openCameraBlock);
int DCCloseCamera(unsigned char *openCameraBlock);
int DCGetStatus(unsigned char *openCameraBlock, unsigned char *status, unsigned char *modelStatus);
int DCGetConfig(unsigned char *openCameraBlock, unsigned char *config, unsigned char *modelConfig);
int DCGetCameraPictInfo(unsigned char *openCameraBlock, int pictureNumber, int withThumbnail,
                        unsigned char *pictInfo, unsigned char *modelPictInfo);
// Processed pixels: top-down rows of R, G, B, width × 3 bytes each.
int DCGetCameraPicture(unsigned char *openCameraBlock, unsigned char *pictInfo, DCImageIOCB *input,
                       DCImageIOCB *output, DCCallback *callback);
int DCGetNativePicture(unsigned char *openCameraBlock, unsigned char *pictInfo, DCImageIOCB *output,
                       DCCallback *callback);

// The memory behind a buffer handle the library gave out; nullptr for an unknown handle.
unsigned char *DCLockBuffer(uint32_t handle);
void DCFreeBuffer(uint32_t handle);

// For tests: forget every open camera and driver, as a new process would start.
void DCResetSimulation(void);

} // extern "C"
