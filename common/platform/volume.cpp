#include "platform/volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include <zlib.h>

namespace lumora {

namespace {

VolumeLookup &lookupSlot()
{
    static VolumeLookup slot;
    return slot;
}

QString readSysText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(64)).trimmed();
}

// The nearest existing path at or above path (absolute).
QString nearestExisting(const QString &path)
{
    QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    while (!p.isEmpty() && !QFileInfo::exists(p)) {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    return p;
}

} // namespace

quint32 serialFromUuid(const QString &uuid)
{
    if (uuid.isEmpty())
        return 0;
    static const QRegularExpression fatSerial(
        QStringLiteral("^([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})$"));
    const QRegularExpressionMatch m = fatSerial.match(uuid);
    if (m.hasMatch())
        return (m.captured(1) + m.captured(2)).toUInt(nullptr, 16);
    const QByteArray text = uuid.toUtf8();
    return quint32(crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(text.constData()),
                         uInt(text.size())));
}

QString uuidOfDevice(const QString &device, const QString &byUuidDir)
{
    if (device.isEmpty())
        return QString();
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return QString();
    const QDir dir(byUuidDir);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.canonicalFilePath() == target)
            return entry.fileName();
    }
    return QString();
}

DriveKind driveKindOfDevice(const QString &deviceName, const QString &sysRoot)
{
    DriveKind kind;
    if (deviceName.isEmpty() || deviceName.contains(QLatin1Char('/')))
        return kind;
    // /sys/class/block/<name> links to the device's folder; a partition's folder lies inside the
    // whole disk's, and only the disk carries "removable" and "device/type".
    QString dir =
        QFileInfo(sysRoot + QStringLiteral("/class/block/") + deviceName).canonicalFilePath();
    if (dir.isEmpty())
        return kind;
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        dir = QFileInfo(dir).path();
    const QString diskName = QFileInfo(dir).fileName();
    kind.removable = readSysText(dir + QStringLiteral("/removable")) == QLatin1String("1");
    kind.cdrom = diskName.startsWith(QLatin1String("sr")) ||
                 readSysText(dir + QStringLiteral("/device/type")) == QLatin1String("5");
    return kind;
}

VolumeInfo systemVolumeOf(const QString &path)
{
    VolumeInfo v;
    if (path.isEmpty())
        return v;
    v.pathExists = QFileInfo::exists(path);
    const QString existing = v.pathExists ? path : nearestExisting(path);
    if (existing.isEmpty())
        return v;
    const QStorageInfo storage(existing);
    if (!storage.isValid())
        return v;
    v.found = true;
    v.mountPoint = storage.rootPath();
    v.device = QString::fromLocal8Bit(storage.device());
    v.fileSystem = QString::fromLatin1(storage.fileSystemType());
    v.label = storage.name();
    if (v.device.startsWith(QLatin1String("/dev/"))) {
        v.uuid = uuidOfDevice(v.device);
        QString name = QFileInfo(v.device).canonicalFilePath();
        if (name.isEmpty())
            name = v.device;
        const DriveKind kind = driveKindOfDevice(QFileInfo(name).fileName());
        v.removable = kind.removable;
        v.cdrom = kind.cdrom;
    }
    if (v.fileSystem == QLatin1String("iso9660") || v.fileSystem == QLatin1String("udf"))
        v.cdrom = true;
    v.serial = serialFromUuid(v.uuid);
    return v;
}

VolumeInfo volumeOf(const QString &path)
{
    if (const VolumeLookup &lookup = lookupSlot())
        return lookup(path);
    return systemVolumeOf(path);
}

void setVolumeLookup(VolumeLookup lookup)
{
    lookupSlot() = std::move(lookup);
}

void resetVolumeLookup()
{
    lookupSlot() = nullptr;
}

} // namespace lumora
