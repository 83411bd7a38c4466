// Volumes: serials from UUIDs, the UUID of a device, removable and CD-ROM drives from a sysfs
// tree, and the system's answer for a real folder.
#include "platform/volume.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(Volume, SerialFromUuid)
{
    EXPECT_EQ(serialFromUuid(QStringLiteral("1234-ABCD")), 0x1234abcdu);
    EXPECT_EQ(serialFromUuid(QStringLiteral("00ff-e0d1")), 0x00ffe0d1u);
    // Anything else: the CRC-32 of the text (the standard check value for "123456789").
    EXPECT_EQ(serialFromUuid(QStringLiteral("123456789")), 0xcbf43926u);
    EXPECT_NE(serialFromUuid(QStringLiteral("1234-ABCDE")), 0x1234abcdu);
    EXPECT_EQ(serialFromUuid(QString()), 0u);
}

TEST(Volume, UuidOfDeviceFollowsTheLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString dev = dir.filePath(QStringLiteral("dev"));
    const QString byUuid = dir.filePath(QStringLiteral("by-uuid"));
    QDir().mkpath(byUuid);
    writeText(dev + QStringLiteral("/sdb1"), "");
    writeText(dev + QStringLiteral("/sda2"), "");
    ASSERT_TRUE(QFile::link(dev + QStringLiteral("/sdb1"), byUuid + QStringLiteral("/4A2F-1C3B")));
    ASSERT_TRUE(QFile::link(dev + QStringLiteral("/sda2"),
                            byUuid + QStringLiteral("/0b9e4c1a-75f3-4d7e-9c55-27b1a9b3c0de")));
    EXPECT_EQ(uuidOfDevice(dev + QStringLiteral("/sdb1"), byUuid), QStringLiteral("4A2F-1C3B"));
    EXPECT_EQ(uuidOfDevice(dev + QStringLiteral("/sda2"), byUuid),
              QStringLiteral("0b9e4c1a-75f3-4d7e-9c55-27b1a9b3c0de"));
    EXPECT_EQ(uuidOfDevice(dev + QStringLiteral("/sdc1"), byUuid), QString());
}

TEST(Volume, DriveKindFromSysfs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sys = dir.path();
    const QString devices = sys + QStringLiteral("/devices/pci0000:00");
    // A USB stick (removable) with one partition, a fixed disk, a CD drive, and a card reader
    // whose SCSI type says CD-ROM without an "sr" name.
    writeText(devices + QStringLiteral("/usb1/block/sdb/removable"), "1\n");
    writeText(devices + QStringLiteral("/usb1/block/sdb/sdb1/partition"), "1\n");
    writeText(devices + QStringLiteral("/ata1/block/sda/removable"), "0\n");
    writeText(devices + QStringLiteral("/ata1/block/sda/sda2/partition"), "2\n");
    writeText(devices + QStringLiteral("/ata2/block/sr0/removable"), "1\n");
    writeText(devices + QStringLiteral("/usb2/block/sdc/removable"), "0\n");
    writeText(devices + QStringLiteral("/usb2/block/sdc/device/type"), "5\n");
    const QString classBlock = sys + QStringLiteral("/class/block");
    QDir().mkpath(classBlock);
    for (const auto &[name, target] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("sdb1"), QStringLiteral("/usb1/block/sdb/sdb1")},
             {QStringLiteral("sdb"), QStringLiteral("/usb1/block/sdb")},
             {QStringLiteral("sda2"), QStringLiteral("/ata1/block/sda/sda2")},
             {QStringLiteral("sr0"), QStringLiteral("/ata2/block/sr0")},
             {QStringLiteral("sdc"), QStringLiteral("/usb2/block/sdc")}})
        ASSERT_TRUE(QFile::link(devices + target, classBlock + QLatin1Char('/') + name));

    struct Case
    {
        const char *device;
        bool removable;
        bool cdrom;
    };
    const Case cases[] = {
        {"sdb1", true, false},    {"sdb", true, false}, {"sda2", false, false},
        {"sr0", true, true},      {"sdc", false, true}, {"nvme9n1", false, false},
        {"../sdb", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        const DriveKind kind = driveKindOfDevice(QString::fromLatin1(c.device), sys);
        EXPECT_EQ(kind.removable, c.removable);
        EXPECT_EQ(kind.cdrom, c.cdrom);
    }
}

TEST(Volume, SystemAnswerForARealFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VolumeInfo here = systemVolumeOf(dir.path());
    EXPECT_TRUE(here.found);
    EXPECT_TRUE(here.pathExists);
    EXPECT_FALSE(here.mountPoint.isEmpty());
    EXPECT_TRUE(dir.path().startsWith(here.mountPoint));

    const VolumeInfo missing = systemVolumeOf(dir.filePath(QStringLiteral("not/there.png")));
    EXPECT_TRUE(missing.found) << "looked up through the nearest existing folder";
    EXPECT_FALSE(missing.pathExists);
    EXPECT_EQ(missing.mountPoint, here.mountPoint);
}
