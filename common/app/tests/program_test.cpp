// Start-up of the six programs, run as real processes under a real X server.
#include "testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

struct Program
{
    const char *binary;
    const char *windowTitle;
    const char *busPrefix; // empty: no automation
};

const Program kPrograms[] = {
    // A first start makes the default database in the (private) data folder and shows it.
    {"shelf", "Mnemo.mdb - Lumora Library", "org.vantre.Lumora.Library"},
    {"album", "(none)", "org.vantre.Lumora.Portfolio"},
    {"retouch", "(none)", "org.vantre.Lumora.Picture"},
    {"grabber", "(none)", "org.vantre.Grabber.App"},
    {"slide", "(none)", "org.vantre.Lumora.SlideShow"},
    {"mender", "Lumora Utilities", ""},
};

QString binary(const Program &p)
{
    return lumora::test::binDir() + QLatin1Char('/') + QLatin1String(p.binary);
}

struct ProcessRun
{
    int exitCode = -1;
    bool finished = false;
    QString out;
    QString err;
};

ProcessRun runToEnd(const QString &program, const QStringList &args, int timeoutMs = 15000)
{
    QProcess p;
    p.start(program, args);
    ProcessRun r;
    r.finished = p.waitForFinished(timeoutMs);
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// Visible top-level windows of a process, by title, as the window system sees them.
QStringList visibleWindowTitles(qint64 pid)
{
    QProcess xdo;
    xdo.start(QStringLiteral("xdotool"),
              {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
               QString::number(pid), QStringLiteral("--name"), QStringLiteral(".")});
    xdo.waitForFinished(5000);
    QStringList titles;
    for (const QByteArray &id : xdo.readAllStandardOutput().split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        QProcess name;
        name.start(QStringLiteral("xdotool"),
                   {QStringLiteral("getwindowname"), QString::fromLatin1(id)});
        name.waitForFinished(5000);
        titles << QString::fromUtf8(name.readAllStandardOutput()).trimmed();
    }
    return titles;
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (condition())
            return true;
        QThread::msleep(100);
    }
    return condition();
}

TEST(ProgramStartup, TheWordRegisterEndsAtOnceAfterWritingTheDesktopEntry)
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.binary);
        for (const QString &word : {QStringLiteral("Register"), QStringLiteral("register"),
                                    QStringLiteral("-REGISTER"), QStringLiteral("/Register")}) {
            const ProcessRun r = runToEnd(binary(p), {word}, 10000);
            EXPECT_TRUE(r.finished) << qPrintable(word);
            EXPECT_EQ(r.exitCode, 0) << qPrintable(word + r.err);
        }
        EXPECT_TRUE(QFile::exists(
            dataHome +
            QStringLiteral("/applications/lumora-%1.desktop").arg(QLatin1String(p.binary))));
    }
    QFile service(dataHome + QStringLiteral("/dbus-1/services/org.vantre.Grabber.App.service"));
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(service.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Name=org.vantre.Grabber.App")));
    EXPECT_TRUE(text.contains(QStringLiteral("/grabber\" --automation")));
}

TEST(ProgramStartup, VersionHelpAndUnknownSwitches)
{
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.binary);
        const ProcessRun version = runToEnd(binary(p), {QStringLiteral("--version")});
        EXPECT_EQ(version.exitCode, 0);
        EXPECT_TRUE(version.out.startsWith(QLatin1String(p.binary) + QStringLiteral(" (Lumora) ")));
        EXPECT_TRUE(version.out.contains(QStringLiteral("Build: ")));

        const ProcessRun help = runToEnd(binary(p), {QStringLiteral("--help")});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: ") + QLatin1String(p.binary)));
        EXPECT_TRUE(help.out.contains(QStringLiteral("--automation")));

        const ProcessRun bad = runToEnd(binary(p), {QStringLiteral("--no-such-switch")});
        EXPECT_TRUE(bad.finished);
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains(QStringLiteral("no-such-switch"))) << qPrintable(bad.err);
        EXPECT_TRUE(bad.out.isEmpty());
    }
}

TEST(ProgramStartup, OrdinaryStartOpensTheMainWindow)
{
    for (const Program &p : kPrograms) {
        SCOPED_TRACE(p.binary);
        QProcess proc;
        proc.start(binary(p), {});
        ASSERT_TRUE(proc.waitForStarted());
        const QString title = QString::fromLatin1(p.windowTitle);
        EXPECT_TRUE(waitFor([&] { return visibleWindowTitles(proc.processId()).contains(title); }))
            << qPrintable(visibleWindowTitles(proc.processId()).join(QLatin1Char('|')));
        proc.terminate();
        if (!proc.waitForFinished(5000))
            proc.kill();
        proc.waitForFinished();
    }
}

TEST(ProgramStartup, AutomationStartsHiddenAndEndsWithItsBus)
{
    for (const Program &p : kPrograms) {
        if (!*p.busPrefix)
            continue;
        SCOPED_TRACE(p.binary);
        // A bus of the test's own, so that ending it is safe.
        QProcess daemon;
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted());
        ASSERT_TRUE(daemon.waitForReadyRead(10000));
        const QString address = QString::fromLatin1(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        const QString connName = QStringLiteral("probe-%1").arg(QLatin1String(p.binary));
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address, connName);
            ASSERT_TRUE(bus.isConnected());

            QProcess proc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
            proc.setProcessEnvironment(env);
            proc.start(binary(p), {QStringLiteral("--automation")});
            ASSERT_TRUE(proc.waitForStarted());
            // The single-instance programs (shelf, grabber) serve under the class's own name;
            // the others take .p<PID>.
            const bool single = QLatin1String(p.binary) == QLatin1String("grabber") ||
                                QLatin1String(p.binary) == QLatin1String("shelf");
            const QString name = single ? QString::fromLatin1(p.busPrefix)
                                        : QStringLiteral("%1.p%2")
                                              .arg(QLatin1String(p.busPrefix))
                                              .arg(proc.processId());
            EXPECT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(name).value(); }))
                << qPrintable(name);
            EXPECT_TRUE(visibleWindowTitles(proc.processId()).isEmpty());
            EXPECT_EQ(proc.state(), QProcess::Running);

            daemon.terminate();
            daemon.waitForFinished(5000);
            EXPECT_TRUE(proc.waitForFinished(10000)) << "still running after its bus ended";
            if (proc.state() != QProcess::NotRunning) {
                proc.kill();
                proc.waitForFinished();
            }
        }
        QDBusConnection::disconnectFromBus(connName);
    }
}

TEST(ProgramStartup, AutomationClaimsTheNameItWasGiven)
{
    QProcess proc;
    const QString name =
        QStringLiteral("org.vantre.Lumora.Portfolio.c%1_1").arg(QCoreApplication::applicationPid());
    proc.start(binary(kPrograms[1]),
               {QStringLiteral("--automation"), QStringLiteral("--busname"), name});
    ASSERT_TRUE(proc.waitForStarted());
    QDBusConnection bus = QDBusConnection::sessionBus();
    EXPECT_TRUE(waitFor([&] { return bus.interface()->isServiceRegistered(name).value(); }));
    proc.kill();
    proc.waitForFinished();

    const ProcessRun lone = runToEnd(binary(kPrograms[1]), {QStringLiteral("--busname"), name});
    EXPECT_EQ(lone.exitCode, 2);
}

} // namespace
