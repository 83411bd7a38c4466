#pragma once

// A folder of real photographs for the benchmarks that add picture files: the desktop
// backgrounds installed by the project's packages, repeated under numbered names. Repeats are
// hard links where the file system allows (thousands of photographs then cost no disk space);
// every name is its own file to the search either way.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace lumora::bench {

inline constexpr int kDefaultPhotoCount = 2000;

// The number of photographs: LUMORA_BENCH_PHOTOS when set, else `fallback`.
inline int photoCount(int fallback = kDefaultPhotoCount)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("LUMORA_BENCH_PHOTOS", &ok);
    return ok && n > 0 ? n : fallback;
}

// Fills `folder` with `count` photographs; returns their paths (fewer when the sources are
// missing).
inline QStringList makePhotoFolder(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList sources;
    QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate"), {QStringLiteral("*.jpg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sources << it.next();
    sources.sort();
    QStringList made;
    for (int i = 0; !sources.isEmpty() && i < count; ++i) {
        const QString source = sources[i % sources.size()];
        const QString target =
            QStringLiteral("%1/photo%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) ==
                0 ||
            QFile::copy(source, target))
            made << target;
    }
    return made;
}

} // namespace lumora::bench
