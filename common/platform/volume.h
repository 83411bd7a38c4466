#pragma once

// Volumes: which mounted file system holds a path, its serial number and label, and whether it
// sits on a removable or CD-ROM drive. A picture that refers to a file on such a drive keeps the
// serial and label, so the user can be asked for the right disk later.

#include <QString>

#include <functional>

namespace lumora {

struct VolumeInfo
{
    bool found = false; // a mounted file system holds the path (or its nearest existing folder)
    bool pathExists = false;
    QString mountPoint; // the "drive" shown to the user
    QString device;     // e.g. /dev/sdb1
    QString fileSystem; // e.g. vfat, ext4, iso9660
    QString label;      // file-system label, may be empty
    QString uuid;       // as listed in /dev/disk/by-uuid, may be empty
    quint32 serial = 0; // 0 when the file system has neither a serial nor a UUID
    bool removable = false;
    bool cdrom = false;

    bool isRemovableOrCdrom() const { return removable || cdrom; }
};

// The volume of a path, through the lookup set below (the system's by default).
VolumeInfo volumeOf(const QString &path);

// The system's answer: QStorageInfo for the mount, /dev/disk/by-uuid for the UUID,
// /sys/block/*/removable and the device type for the drive kind. A path that does not exist is
// looked up through its nearest existing folder (pathExists is then false).
VolumeInfo systemVolumeOf(const QString &path);

// Tests stand in for drives that the machine does not have.
using VolumeLookup = std::function<VolumeInfo(const QString &path)>;
void setVolumeLookup(VolumeLookup lookup);
void resetVolumeLookup();

// FAT and exFAT UUIDs are the volume's own 32-bit serial written "XXXX-XXXX"; any other UUID
// text gives its CRC-32. An empty UUID gives 0.
quint32 serialFromUuid(const QString &uuid);

// The UUID of a block device: the name of the entry of byUuidDir that links to it.
QString uuidOfDevice(const QString &device,
                     const QString &byUuidDir = QStringLiteral("/dev/disk/by-uuid"));

struct DriveKind
{
    bool removable = false;
    bool cdrom = false;
};
// Removable / CD-ROM for a block device name such as "sdb1", "sr0" or "mmcblk0p1": the whole
// disk's "removable" flag and SCSI device type (5 = CD-ROM) under sysRoot.
DriveKind driveKindOfDevice(const QString &deviceName,
                            const QString &sysRoot = QStringLiteral("/sys"));

} // namespace lumora
