#include "store/dblocation.h"

#include "database/database.h"
#include "store/albumset.h"
#include "store/dbreport.h"

#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumora {

namespace {

constexpr int kStrCompany = 16001;

QString recentSection()
{
    return QStringLiteral("Recent File List");
}

QString recentKey()
{
    return QStringLiteral("File1");
}

} // namespace

QString rememberedDatabasePath()
{
    const QVariant v = Settings::valueOf(libraryProgramTitle(), recentSection(), recentKey());
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

void rememberDatabasePath(const QString &path)
{
    Settings::setValueOf(libraryProgramTitle(), recentSection(), recentKey(), path);
}

QString defaultDatabasePath()
{
    // The library's own data folder, whichever program asks.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir::cleanPath(data + QLatin1Char('/') + str(kStrCompany) + QLatin1Char('/') +
                           libraryProgramTitle() + QLatin1Char('/') + Database::defaultFileName());
}

bool createPictureDatabase(const QString &path)
{
    return runReported([&] {
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath())) {
            throw DbException(
                QStringLiteral("cannot create the folder %1").arg(info.absolutePath()));
        }
        Database db;
        db.create(path);
        CAlbumSet albums(&db);
        if (!albums.ensureDeletedAlbum()) {
            // The half-made file is not left behind for the next start to find.
            db.close();
            QFile::remove(info.absoluteFilePath());
            QFile::remove(info.absoluteFilePath() + QStringLiteral("-wal"));
            QFile::remove(info.absoluteFilePath() + QStringLiteral("-shm"));
            return false;
        }
        return true;
    });
}

QString locateDatabase(const QString &commandLinePath, const LocateDatabaseCallback &locate)
{
    if (!commandLinePath.isEmpty())
        return commandLinePath;
    const QString remembered = rememberedDatabasePath();
    if (!remembered.isEmpty()) {
        if (QFileInfo(remembered).isFile())
            return remembered;
        return locate ? locate(remembered) : QString();
    }
    const QString first = defaultDatabasePath();
    if (QFileInfo(first).isFile() || createPictureDatabase(first))
        return first;
    return locate ? locate(first) : QString();
}

} // namespace lumora
