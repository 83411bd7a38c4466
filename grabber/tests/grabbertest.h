#pragma once

// What the camera program's tests share: its string table, waits short enough for tests, and a
// camera emulator on a COM port.

#include "cameraemulator.h"
#include "grabber/cameraprobe.h"
#include "grabber/casiocamera.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test {

// The program's strings (camera names, message 223) and empty settings.
void useGrabberIdentity();

// The protocol's waits, shortened: the camera emulator answers within milliseconds.
CasioTimings fastTimings();
ProbeTimings fastProbeTimings();

// A started emulator named as COM<port>; fails the test when no pseudo-terminal can be had.
std::unique_ptr<CameraEmulator> startCamera(const CameraConfig &config, int port = 1,
                                            const QString &programTitle = {});

// A camera with n pictures: thumbnails and picture streams made from distinct test pictures.
CameraConfig casioWithPictures(int n);
// The test picture number i (480 × 240, smooth areas and edges).
QImage testPicture(int i);

} // namespace lumora::test
