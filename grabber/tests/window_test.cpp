// The camera program's window: the camera menu's developer commands on the first camera.
#include "grabber/grabbercamera.h"
#include "grabber/grabberdoc.h"
#include "grabber/mainframe.h"
#include "grabbertest.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

TEST(GrabberWindow, CameraMenuCommandsActOnTheFirstCamera)
{
    useGrabberIdentity();
    QTemporaryDir temp;
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit()); // where the commands write their files

    CGrabberDoc doc;
    doc.probe().setTimings(fastProbeTimings());
    doc.setCasioTimings(fastTimings());
    CGrabberFrame frame(&doc);
    auto *menu = frame.findChild<QMenu *>(QStringLiteral("menuCamera"));
    ASSERT_NE(menu, nullptr);
    auto *open = frame.findChild<QAction *>(QStringLiteral("actionCamera32773"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->statusTip(), QStringLiteral("Attempts to open a camera on a specified port."));

    // No camera yet: nothing to act on.
    EXPECT_FALSE(frame.runCommand(GrabberCommand::OpenCamera));

    auto emulator = startCamera(casioWithPictures(1), 1);
    ASSERT_TRUE(emulator);
    ASSERT_NE(doc.findCamera(1, CameraKind::CasioQV10A), nullptr);
    EXPECT_TRUE(frame.runCommand(GrabberCommand::OpenCamera));
    EXPECT_TRUE(frame.runCommand(GrabberCommand::SaveThumbnail));
    EXPECT_EQ(QFileInfo(temp.filePath(QStringLiteral("test.bmp"))).size(), 5670);
    EXPECT_TRUE(frame.runCommand(GrabberCommand::SaveAll));
    EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("test.jpg"))).size() > 0);
    EXPECT_TRUE(frame.runCommand(GrabberCommand::CloseCamera));
    EXPECT_EQ(doc.camera(1)->pictureObjectCount(), 0);
    EXPECT_EQ(emulator->speedIndex(), 1);

    if (oldTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTemp);
}

} // namespace
