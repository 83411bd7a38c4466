#include "platform/wallpaper.h"

#include "platform/settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace lumora {

namespace {

constexpr int kToolTimeoutMs = 10000;

bool desktopIs(const QString &desktop, std::initializer_list<const char *> names)
{
    const QStringList parts = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        for (const char *name : names) {
            if (part.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Runs the program and waits for it; its standard output when asked. True for exit code 0.
bool runTool(const Wallpaper::Run &run, QByteArray *output = nullptr)
{
    const QString program = QStandardPaths::findExecutable(run.program);
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(run.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kToolTimeoutMs))
        return false;
    if (!process.waitForFinished(kToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool setXfce(const QString &path)
{
    QByteArray listing;
    if (!runTool({QStringLiteral("xfconf-query"),
                  {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}},
                 &listing))
        return false;
    bool any = false;
    bool ok = true;
    for (const QByteArray &line : listing.split('\n')) {
        const QString property = QString::fromUtf8(line.trimmed());
        if (!property.endsWith(QLatin1String("/last-image")))
            continue;
        any = true;
        ok = runTool({QStringLiteral("xfconf-query"),
                      {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"),
                       property, QStringLiteral("-s"), path}}) &&
             ok;
    }
    return any && ok;
}

bool setPlasma(const QString &path)
{
    // The path travels as a script string: only backslashes and quotes need escaping.
    QString quoted = path;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    const QString script =
        QStringLiteral("var all = desktops();"
                       "for (var i = 0; i < all.length; i++) {"
                       " var d = all[i]; d.wallpaperPlugin = \"org.kde.image\";"
                       " d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];"
                       " d.writeConfig(\"Image\", \"file://%1\"); }")
            .arg(quoted);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
        QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
    call << script;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::BlockWithGui, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

QString Wallpaper::filePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("Lumora Wallpaper.bmp"));
}

QList<Wallpaper::Run> Wallpaper::commandRuns(const QString &desktop, const QString &path)
{
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QString gsettings = QStringLiteral("gsettings");
    const QString set = QStringLiteral("set");
    if (desktopIs(desktop, {"GNOME", "Budgie", "Unity", "ubuntu"})) {
        const QString schema = QStringLiteral("org.gnome.desktop.background");
        return {{gsettings, {set, schema, QStringLiteral("picture-uri"), uri}},
                {gsettings, {set, schema, QStringLiteral("picture-uri-dark"), uri}}};
    }
    if (desktopIs(desktop, {"X-Cinnamon", "Cinnamon"})) {
        return {{gsettings,
                 {set, QStringLiteral("org.cinnamon.desktop.background"),
                  QStringLiteral("picture-uri"), uri}}};
    }
    if (desktopIs(desktop, {"MATE"})) {
        return {{gsettings,
                 {set, QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"),
                  path}}};
    }
    if (desktopIs(desktop, {"XFCE", "KDE"}))
        return {};
    const QString command =
        Settings::value(QStringLiteral("Settings"), QStringLiteral("WallpaperCommand")).toString();
    QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty())
        return {};
    bool placed = false;
    for (QString &word : words) {
        if (word.contains(QLatin1String("%1"))) {
            word.replace(QLatin1String("%1"), path);
            placed = true;
        }
    }
    if (!placed)
        words << path;
    const QString program = words.takeFirst();
    return {{program, words}};
}

bool Wallpaper::set(const QString &path)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    if (desktopIs(desktop, {"XFCE"}))
        return setXfce(path);
    if (desktopIs(desktop, {"KDE"}))
        return setPlasma(path);
    const QList<Run> runs = commandRuns(desktop, path);
    if (runs.isEmpty())
        return false;
    bool ok = true;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        // Older GNOME has no dark variant of the key: only the first run must succeed.
        const bool wanted = runTool(runs[i]);
        if (i == 0)
            ok = wanted;
    }
    return ok;
}

} // namespace lumora
