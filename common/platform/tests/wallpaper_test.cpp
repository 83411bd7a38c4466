// Telling the desktop about the wallpaper: stand-ins for the desktops' tools on the PATH record
// the argument vectors they are given.
#include "platform/settings.h"
#include "platform/wallpaper.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;

namespace {

// A program that appends its arguments to the log (one per line, then "--") and prints `out`.
void installTool(const QTemporaryDir &dir, const QString &name, const QString &log,
                 const QString &out = {}, int exitCode = 0)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '%1'\n"
                           "echo -- >> '%1'\nprintf '%2'\nexit %3\n")
                .arg(log, out)
                .arg(exitCode)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList logLines(const QString &log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

class Environment
{
public:
    Environment(const QString &path, const QString &desktop)
        : m_path(qgetenv("PATH")), m_desktop(qgetenv("XDG_CURRENT_DESKTOP"))
    {
        qputenv("PATH", path.toLocal8Bit());
        qputenv("XDG_CURRENT_DESKTOP", desktop.toLocal8Bit());
    }
    ~Environment()
    {
        qputenv("PATH", m_path);
        qputenv("XDG_CURRENT_DESKTOP", m_desktop);
    }

private:
    QByteArray m_path;
    QByteArray m_desktop;
};

class WallpaperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_log = m_dir.filePath("log.txt");
        m_file = QStringLiteral("/home/someone/.local/share/Lumora Wallpaper.bmp");
    }
    QTemporaryDir m_dir;
    QString m_log;
    QString m_file;
};

} // namespace

TEST_F(WallpaperTest, GsettingsDesktopsGetTheFileUnderTheirKeys)
{
    installTool(m_dir, "gsettings", m_log);
    struct Case
    {
        const char *desktop;
        QStringList expected;
    };
    const QString uri = QStringLiteral("file:///home/someone/.local/share/Lumora%20Wallpaper.bmp");
    const Case cases[] = {
        {"ubuntu:GNOME",
         {"set", "org.gnome.desktop.background", "picture-uri", uri, "--", "set",
          "org.gnome.desktop.background", "picture-uri-dark", uri, "--"}},
        {"X-Cinnamon", {"set", "org.cinnamon.desktop.background", "picture-uri", uri, "--"}},
        {"MATE", {"set", "org.mate.background", "picture-filename", m_file, "--"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.desktop);
        QFile::remove(m_log);
        Environment env(m_dir.path(), QString::fromLatin1(c.desktop));
        EXPECT_TRUE(Wallpaper::set(m_file));
        EXPECT_EQ(logLines(m_log), c.expected);
    }
}

TEST_F(WallpaperTest, XfceSetsEveryMonitorsLastImage)
{
    installTool(m_dir, "xfconf-query", m_log,
                QStringLiteral("/backdrop/screen0/monitor0/workspace0/last-image\\n"
                               "/backdrop/screen0/monitor0/workspace0/image-style\\n"
                               "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\\n"));
    Environment env(m_dir.path(), QStringLiteral("XFCE"));
    EXPECT_TRUE(Wallpaper::set(m_file));
    EXPECT_EQ(
        logLines(m_log),
        (QStringList{"-c", "xfce4-desktop", "-l", "--", "-c", "xfce4-desktop", "-p",
                     "/backdrop/screen0/monitor0/workspace0/last-image", "-s", m_file, "--", "-c",
                     "xfce4-desktop", "-p", "/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                     "-s", m_file, "--"}));
}

TEST_F(WallpaperTest, OtherDesktopsRunTheCommandOfTheSettings)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication::setOrganizationName(QStringLiteral("Vantre"));
    QCoreApplication::setApplicationName(QStringLiteral("Wallpaper Test"));
    installTool(m_dir, "set-background", m_log);
    Environment env(m_dir.path(), QStringLiteral("Sway"));
    // Neither a tool for the desktop nor a command: nothing can be done.
    EXPECT_FALSE(Wallpaper::set(m_file));
    EXPECT_TRUE(logLines(m_log).isEmpty());

    Settings::setValue("Settings", "WallpaperCommand", "set-background --fill %1 --quiet");
    EXPECT_TRUE(Wallpaper::set(m_file));
    EXPECT_EQ(logLines(m_log), (QStringList{"--fill", m_file, "--quiet", "--"}));

    QFile::remove(m_log);
    Settings::setValue("Settings", "WallpaperCommand", "set-background");
    EXPECT_TRUE(Wallpaper::set(m_file));
    EXPECT_EQ(logLines(m_log), (QStringList{m_file, "--"}));

    // A tool that fails is a failure.
    installTool(m_dir, "set-background", m_log, {}, 3);
    EXPECT_FALSE(Wallpaper::set(m_file));
    Settings::setValue("Settings", "WallpaperCommand", QString());
}
