// Automation over a real (private) session bus, with real server processes.
#include "automation_testclasses.h"
#include "platform/automation.h"
#include "platform/automationserver.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace lumora;

namespace {

// An object of the test process itself, for servers that call back into their caller.
class Probe : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.AutoTestProbe")
public:
    int calls = 0;
public slots:
    uint Activate()
    {
        ++calls;
        return S_OK;
    }
};

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

bool nameOwned(const QString &name, const QDBusConnection &bus = QDBusConnection::sessionBus())
{
    return callBusDaemon(QStringLiteral("NameHasOwner"), {name}, bus).value(0).toBool();
}

QString binary(const QString &name)
{
    return test::binDir() + QLatin1Char('/') + name;
}

class Automation : public ::testing::Test
{
protected:
    void TearDown() override
    {
        qunsetenv("AUTOTEST_EXIT_AT_START");
        qunsetenv("AUTOTEST_NEVER_CLAIM");
        qunsetenv("AUTOTEST_READ_DELAY_MS");
        setProgramFolder({});
        // Servers started detached are ours to end.
        for (qint64 pid : m_pids) {
            if (!processHasEnded(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        for (auto &p : m_helpers) {
            p->kill();
            p->waitForFinished();
        }
        // The next test starts on a bus without our names.
        EXPECT_TRUE(waitUntil(
            [] {
                return runningObjects(test::perObjectClass()).objects.isEmpty() &&
                       !nameOwned(test::perObjectClass().activeBusName) &&
                       !nameOwned(test::singleClass().busName) &&
                       !nameOwned(test::activatedClass().busName);
            },
            5000));
    }

    AutomationObject create()
    {
        const CreateResult r = createObject(test::perObjectClass());
        EXPECT_EQ(r.status, S_OK) << statusName(r.status);
        if (r.pid)
            m_pids << r.pid;
        return AutomationObject(r.ref, test::kTestInterface);
    }

    qint64 pidOf(const AutomationObject &object)
    {
        const qint64 pid = object.property(QStringLiteral("Pid")).value(0).toLongLong();
        if (pid)
            m_pids << pid;
        return pid;
    }

    // A helper process of the test server program in one of its client modes; returns the
    // first line it prints.
    QString startHelper(const QStringList &args)
    {
        auto p = std::make_unique<QProcess>();
        p->start(binary(QStringLiteral("automation_testserver")), args);
        EXPECT_TRUE(p->waitForStarted());
        QString line;
        if (waitUntil([&] { return p->canReadLine() || p->state() != QProcess::Running; }, 15000))
            line = QString::fromLocal8Bit(p->readLine()).trimmed();
        m_helpers.push_back(std::move(p));
        return line;
    }

    void endHelper(size_t index)
    {
        m_helpers[index]->kill();
        m_helpers[index]->waitForFinished();
    }

    QList<qint64> m_pids;
    std::vector<std::unique_ptr<QProcess>> m_helpers;
};

TEST_F(Automation, CreatedObjectAnswersCallsWithStatusesAndOutValues)
{
    const AutomationObject server = create();
    ASSERT_FALSE(server.isNull());
    const QRegularExpression nameForm(
        QStringLiteral("^org\\.vantre\\.Lumora\\.AutoTest\\.c%1_[0-9]+$")
            .arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(nameForm.match(server.reference().busName).hasMatch())
        << qPrintable(server.reference().busName);
    EXPECT_EQ(server.reference().path(), QStringLiteral("/AutoTest"));
    const qint64 pid = pidOf(server);
    EXPECT_GT(pid, 0);

    EXPECT_EQ(server.invoke(QStringLiteral("SetAlbumID"), QStringLiteral("abcd")).status(), S_OK);
    EXPECT_EQ(server.property(QStringLiteral("AlbumID")).text(0), QStringLiteral("abcd"));

    // The member's own status comes back as the call's status, whatever it is.
    for (quint32 code : {S_OK, S_FALSE, E_BUSY, E_CANCELLED, DISP_E_BADINDEX}) {
        const AutomationReply r = server.invoke(QStringLiteral("Answer"), uint(code));
        EXPECT_TRUE(r.delivered());
        EXPECT_EQ(r.status(), code) << statusName(code);
    }

    // 16-bit arguments travel as qint16; an int does not match the member at all.
    EXPECT_EQ(server.invoke(QStringLiteral("Notify"), qint16(2), QStringLiteral("pqrst"), 0u, 0u)
                  .status(),
              S_OK);
    EXPECT_EQ(server.invoke(QStringLiteral("Notify"), qint16(9), QStringLiteral("pqrst"), 0u, 0u)
                  .status(),
              E_INVALIDARG);
    EXPECT_TRUE(failed(
        server.invoke(QStringLiteral("Notify"), 2, QStringLiteral("pqrst"), 0u, 0u).status()));
    EXPECT_EQ(server.call(QStringLiteral("NoSuchMember")).status(), DISP_E_MEMBERNOTFOUND);

    // (so) both ways: as an argument, as an out-value, as a property.
    const AutomationRef ref(QStringLiteral("org.vantre.Lumora.Portfolio.p42"),
                            QStringLiteral("/Portfolio"));
    const AutomationReply echo = server.invoke(QStringLiteral("Echo"), ref);
    ASSERT_EQ(echo.status(), S_OK);
    ASSERT_EQ(echo.values().size(), 2);
    EXPECT_EQ(echo.reference(1), ref);

    EXPECT_EQ(server.invoke(QStringLiteral("SetController"), ref).status(), S_OK);
    EXPECT_EQ(server.call(QStringLiteral("GetController")).reference(1), ref);
    EXPECT_EQ(server.invoke(QStringLiteral("SetController"), AutomationRef()).status(), S_OK);
    EXPECT_TRUE(server.call(QStringLiteral("GetController")).reference(1).isNull());

    EXPECT_EQ(server.setProperty(QStringLiteral("Partner"), QVariant::fromValue(ref)), S_OK);
    EXPECT_EQ(server.property(QStringLiteral("Partner")).reference(0), ref);
    EXPECT_EQ(server.setProperty(QStringLiteral("AlbumID"), QStringLiteral("x")),
              DISP_E_MEMBERNOTFOUND);

    // Close answers first and ends the program afterwards.
    EXPECT_TRUE(server.call(QStringLiteral("Close")).delivered());
    EXPECT_TRUE(waitUntil([&] { return processHasEnded(pid); }));
    const AutomationReply gone = server.call(QStringLiteral("Activate"));
    EXPECT_EQ(gone.status(), RPC_E_DISCONNECTED) << qPrintable(gone.errorName());

    EXPECT_EQ(AutomationObject().call(QStringLiteral("Activate")).status(), E_POINTER);
}

TEST_F(Automation, IntrospectionListsEveryMemberWithItsSignature)
{
    const AutomationObject server = create();
    pidOf(server);
    const AutomationObject introspectable(server.reference(),
                                          QStringLiteral("org.freedesktop.DBus.Introspectable"));
    const QString xml = introspectable.call(QStringLiteral("Introspect")).text(0);
    ASSERT_FALSE(xml.isEmpty());

    // member -> "in signature/out signature" (methods) or "type access" (properties)
    QMap<QString, QString> members;
    QStringList methodOrder;
    QXmlStreamReader r(xml);
    bool inOurs = false;
    QString method, in, out;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("interface"))
            inOurs = r.attributes().value(QLatin1String("name")) == test::kTestInterface;
        if (!inOurs)
            continue;
        if (r.isStartElement() && r.name() == QLatin1String("property"))
            members.insert(r.attributes().value(QLatin1String("name")).toString(),
                           r.attributes().value(QLatin1String("type")).toString() +
                               QLatin1Char(' ') +
                               r.attributes().value(QLatin1String("access")).toString());
        if (r.isStartElement() && r.name() == QLatin1String("method")) {
            method = r.attributes().value(QLatin1String("name")).toString();
            in.clear();
            out.clear();
        }
        if (r.isStartElement() && r.name() == QLatin1String("arg") && !method.isEmpty()) {
            const bool isOut =
                r.attributes().value(QLatin1String("direction")) == QLatin1String("out");
            (isOut ? out : in) += r.attributes().value(QLatin1String("type")).toString();
        }
        if (r.isEndElement() && r.name() == QLatin1String("method")) {
            members.insert(method, in + QLatin1Char('/') + out);
            methodOrder << method;
            method.clear();
        }
    }
    ASSERT_FALSE(r.hasError()) << qPrintable(r.errorString());

    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("AlbumID"), QStringLiteral("s read")},
        {QStringLiteral("ActivateCount"), QStringLiteral("i read")},
        {QStringLiteral("Pid"), QStringLiteral("x read")},
        {QStringLiteral("Partner"), QStringLiteral("(so) readwrite")},
        {QStringLiteral("Close"), QStringLiteral("/")},
        {QStringLiteral("Activate"), QStringLiteral("/u")},
        {QStringLiteral("SetAlbumID"), QStringLiteral("s/u")},
        {QStringLiteral("SetController"), QStringLiteral("(so)/")},
        {QStringLiteral("GetController"), QStringLiteral("/u(so)")},
        {QStringLiteral("Echo"), QStringLiteral("(so)/u(so)")},
        {QStringLiteral("Notify"), QStringLiteral("nsuu/u")},
        {QStringLiteral("CallBack"), QStringLiteral("(so)/u")},
        {QStringLiteral("FirstReadAt"), QStringLiteral("/ux")},
        {QStringLiteral("SetVisible"), QStringLiteral("b/u")},
    };
    for (const auto &[name, signature] : expected)
        EXPECT_EQ(members.value(name), signature) << qPrintable(name);
    // Members keep the order in which the class declares them (the dispatch order).
    EXPECT_EQ(methodOrder.indexOf(QStringLiteral("Close")), 0);
    EXPECT_LT(methodOrder.indexOf(QStringLiteral("Activate")),
              methodOrder.indexOf(QStringLiteral("SetAlbumID")));
    EXPECT_LT(methodOrder.indexOf(QStringLiteral("SetAlbumID")),
              methodOrder.indexOf(QStringLiteral("SetController")));
}

TEST_F(Automation, RunningObjectsAreFoundByKeyIgnoringCaseInOneRoundOfReads)
{
    // Each read of the key takes a second: reading one after the other would spread the
    // servers' first reads over seconds.
    constexpr int kDelayMs = 1500;
    qputenv("AUTOTEST_READ_DELAY_MS", QByteArray::number(kDelayMs));
    const QStringList keys = {QStringLiteral("abcd"), QStringLiteral("WXYZ"),
                              QStringLiteral("qRsT")};
    QList<AutomationObject> servers;
    for (const QString &key : keys) {
        servers << create();
        pidOf(servers.last());
        ASSERT_EQ(servers.last().invoke(QStringLiteral("SetAlbumID"), key).status(), S_OK);
    }

    // The table holds each object once; the active-object name is not another entry.
    const RunningObjects running = runningObjects(test::perObjectClass());
    ASSERT_EQ(running.status, S_OK);
    ASSERT_EQ(running.objects.size(), 3);

    const FindResult first = findRunningObject(test::perObjectClass(), QStringLiteral("AlbumID"),
                                               QStringLiteral("ABCD"));
    ASSERT_EQ(first.status, S_OK);
    EXPECT_EQ(first.ref, servers[0].reference());

    qint64 earliest = std::numeric_limits<qint64>::max(), latest = 0;
    for (const AutomationObject &s : servers) {
        const qint64 at = s.call(QStringLiteral("FirstReadAt")).value(1).toLongLong();
        ASSERT_GT(at, 0);
        earliest = std::min(earliest, at);
        latest = std::max(latest, at);
    }
    EXPECT_LT(latest - earliest, kDelayMs) << "the key reads were not issued all at once";

    for (int i = 0; i < keys.size(); ++i) {
        const FindResult found =
            findRunningObject(test::perObjectClass(), QStringLiteral("AlbumID"), keys[i].toLower());
        EXPECT_EQ(found.status, S_OK);
        EXPECT_EQ(found.ref, servers[i].reference());
    }
    const FindResult none =
        findRunningObject(test::perObjectClass(), QStringLiteral("AlbumID"), QStringLiteral("abc"));
    EXPECT_EQ(none.status, OLE_E_NOTRUNNING);
    EXPECT_TRUE(none.ref.isNull());
}

TEST_F(Automation, TheFirstObjectIsTheActiveOneUntilItEnds)
{
    EXPECT_EQ(activeObject(test::perObjectClass()).status, MK_E_UNAVAILABLE);
    const AutomationObject first = create();
    const AutomationObject second = create();
    const qint64 firstPid = pidOf(first);
    const qint64 secondPid = pidOf(second);

    const FindResult active = activeObject(test::perObjectClass());
    ASSERT_EQ(active.status, S_OK);
    EXPECT_EQ(AutomationObject(active.ref, test::kTestInterface)
                  .property(QStringLiteral("Pid"))
                  .value(0)
                  .toLongLong(),
              firstPid);

    first.call(QStringLiteral("Close"));
    ASSERT_TRUE(waitUntil([&] { return processHasEnded(firstPid); }));
    // The reference stays pinned to the process it named.
    EXPECT_EQ(AutomationObject(active.ref, test::kTestInterface)
                  .call(QStringLiteral("Activate"))
                  .status(),
              RPC_E_DISCONNECTED);
    ASSERT_TRUE(waitUntil([&] { return activeObject(test::perObjectClass()).status == S_OK; }));
    EXPECT_EQ(AutomationObject(activeObject(test::perObjectClass()).ref, test::kTestInterface)
                  .property(QStringLiteral("Pid"))
                  .value(0)
                  .toLongLong(),
              secondPid);
}

TEST_F(Automation, CreationFailsWithClassUnknownOrServerFailure)
{
    EXPECT_EQ(createObject(QStringLiteral("No.Such.Class")).status, CO_E_CLASSSTRING);

    QTemporaryDir empty;
    setProgramFolder(empty.path());
    EXPECT_EQ(createObject(test::perObjectClass()).status, CO_E_CLASSSTRING);
    // The suite's classes are found by name in any letter case; their program is missing here.
    EXPECT_EQ(createObject(QStringLiteral("lumora.portfolio")).status, CO_E_CLASSSTRING);
    EXPECT_EQ(createObject(test::singleClass()).status, CO_E_CLASSSTRING);
    setProgramFolder({});

    // A program that ends before claiming its name fails the creation without the full wait.
    qputenv("AUTOTEST_EXIT_AT_START", "1");
    QElapsedTimer t;
    t.start();
    CreateResult r = createObject(test::perObjectClass());
    EXPECT_EQ(r.status, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_LT(t.elapsed(), kCreateWaitMs / 2);
    qunsetenv("AUTOTEST_EXIT_AT_START");

    // A program that never claims its name is ended when the wait is over.
    qputenv("AUTOTEST_NEVER_CLAIM", "1");
    r = createObject(test::perObjectClass(), 1500);
    EXPECT_EQ(r.status, CO_E_SERVER_EXEC_FAILURE);
    ASSERT_GT(r.pid, 0);
    m_pids << r.pid;
    EXPECT_TRUE(waitUntil([&] { return processHasEnded(r.pid); }, 5000));
}

TEST_F(Automation, ACallToAHangingServerTimesOutWhileTheCallerKeepsRunning)
{
    AutomationObject server = create();
    pidOf(server);
    server.setTimeout(500);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer t;
    t.start();
    const AutomationReply r = server.invoke(QStringLiteral("Sleep"), 5000);
    const qint64 elapsed = t.elapsed();
    EXPECT_EQ(r.status(), RPC_E_TIMEOUT) << qPrintable(r.errorName());
    EXPECT_LT(elapsed, 4000);
    EXPECT_GE(ticks, 10) << "the caller's timers stopped while it waited";
}

TEST_F(Automation, AServerMayCallBackIntoItsWaitingCaller)
{
    Probe probe;
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/Probe"), &probe, kExportOptions));
    const AutomationObject server = create();
    pidOf(server);
    const AutomationReply r = server.invoke(
        QStringLiteral("CallBack"), AutomationRef(bus.baseService(), QStringLiteral("/Probe")));
    EXPECT_EQ(r.status(), S_OK) << statusName(r.status());
    EXPECT_EQ(probe.calls, 1);
    bus.unregisterObject(QStringLiteral("/Probe"));
}

TEST_F(Automation, AHiddenServerEndsWhenItsLastClientLeaves)
{
    // The creator leaves.
    {
        const QStringList created =
            startHelper({QStringLiteral("--create")}).split(QLatin1Char(' '));
        ASSERT_EQ(created.size(), 3) << qPrintable(created.join(QLatin1Char(' ')));
        ASSERT_EQ(created[2], QStringLiteral("S_OK"));
        const qint64 pid = created[1].toLongLong();
        m_pids << pid;
        ASSERT_TRUE(nameOwned(created[0]));
        endHelper(m_helpers.size() - 1);
        EXPECT_TRUE(waitUntil([&] { return processHasEnded(pid); }))
            << "the server outlived its creator";
    }
    // A controller keeps it after the creator has left, until it leaves too.
    {
        const QStringList created =
            startHelper({QStringLiteral("--create")}).split(QLatin1Char(' '));
        ASSERT_EQ(created.size(), 3);
        const qint64 pid = created[1].toLongLong();
        m_pids << pid;
        const size_t creator = m_helpers.size() - 1;
        ASSERT_EQ(startHelper({QStringLiteral("--control"), created[0]}), QStringLiteral("S_OK"));
        const size_t controller = m_helpers.size() - 1;
        endHelper(creator);
        QThread::msleep(300);
        AutomationObject server(AutomationRef(created[0], QStringLiteral("/AutoTest")),
                                test::kTestInterface);
        EXPECT_EQ(server.invoke(QStringLiteral("Answer"), uint(S_OK)).status(), S_OK);
        EXPECT_FALSE(processHasEnded(pid));
        endHelper(controller);
        EXPECT_TRUE(waitUntil([&] { return processHasEnded(pid); }))
            << "the server outlived its controller";
    }
    // A window the user can see keeps it; hiding the window ends it.
    {
        const QStringList created =
            startHelper({QStringLiteral("--create")}).split(QLatin1Char(' '));
        ASSERT_EQ(created.size(), 3);
        const qint64 pid = created[1].toLongLong();
        m_pids << pid;
        AutomationObject server(AutomationRef(created[0], QStringLiteral("/AutoTest")),
                                test::kTestInterface);
        ASSERT_EQ(server.invoke(QStringLiteral("SetVisible"), true).status(), S_OK);
        endHelper(m_helpers.size() - 1);
        QThread::msleep(300);
        EXPECT_EQ(server.invoke(QStringLiteral("Answer"), uint(S_OK)).status(), S_OK);
        EXPECT_FALSE(processHasEnded(pid));
        EXPECT_EQ(server.invoke(QStringLiteral("SetVisible"), false).status(), S_OK);
        EXPECT_TRUE(waitUntil([&] { return processHasEnded(pid); }));
    }
    // Without a creator (started by hand), the first caller is its client.
    {
        QProcess direct;
        direct.start(binary(QStringLiteral("automation_testserver")),
                     {QStringLiteral("--automation")});
        ASSERT_TRUE(direct.waitForStarted());
        const QString name =
            QStringLiteral("org.vantre.Lumora.AutoTest.p%1").arg(direct.processId());
        ASSERT_TRUE(waitUntil([&] { return nameOwned(name); }));
        ASSERT_EQ(startHelper({QStringLiteral("--call"), name}), QStringLiteral("S_OK"));
        // Later callers are not clients: this call does not keep it.
        AutomationObject server(AutomationRef(name, QStringLiteral("/AutoTest")),
                                test::kTestInterface);
        EXPECT_EQ(server.call(QStringLiteral("Activate")).status(), S_OK);
        endHelper(m_helpers.size() - 1);
        EXPECT_TRUE(direct.waitForFinished(10000)) << "the server outlived its first caller";
        EXPECT_EQ(direct.exitCode(), 0);
    }
}

TEST_F(Automation, AServerEndsWithItsBus)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(daemon.readLine()).trimmed();
    const QString connName = QStringLiteral("automation-private-bus");
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connName);
        ASSERT_TRUE(bus.isConnected());
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        server.setProcessEnvironment(env);
        server.start(binary(QStringLiteral("automation_testserver")),
                     {QStringLiteral("--automation")});
        ASSERT_TRUE(server.waitForStarted());
        const QString name =
            QStringLiteral("org.vantre.Lumora.AutoTest.p%1").arg(server.processId());
        EXPECT_TRUE(waitUntil([&] { return nameOwned(name, bus); }));
        daemon.terminate();
        daemon.waitForFinished(5000);
        EXPECT_TRUE(server.waitForFinished(10000)) << "the server outlived its bus";
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished();
        }
    }
    QDBusConnection::disconnectFromBus(connName);
}

TEST_F(Automation, AnEndAskedForBeforeTheMainLoopRunsIsKept)
{
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("AUTOTEST_END_BEFORE_EXEC"), QStringLiteral("1"));
    server.setProcessEnvironment(env);
    server.start(binary(QStringLiteral("automation_testserver")), {QStringLiteral("--automation")});
    ASSERT_TRUE(server.waitForStarted());
    EXPECT_TRUE(server.waitForFinished(10000));
    EXPECT_EQ(server.exitCode(), 5);
    if (server.state() != QProcess::NotRunning) {
        server.kill();
        server.waitForFinished();
    }
}

TEST_F(Automation, ASingleInstanceIsStartedOnceAndASecondStartActivatesIt)
{
    // No service file for this name: the client starts the program itself.
    const CreateResult started = createObject(test::singleClassActivatable());
    ASSERT_EQ(started.status, S_OK) << statusName(started.status);
    ASSERT_GT(started.pid, 0);
    m_pids << started.pid;
    EXPECT_EQ(started.ref, AutomationRef(QStringLiteral("org.vantre.Lumora.AutoTestSingle"),
                                         QStringLiteral("/AutoTest")));
    const AutomationObject single(started.ref, test::kTestInterface);
    EXPECT_FALSE(single.property(QStringLiteral("Activated")).value(0).toBool());

    // Creating it again finds the running one.
    const CreateResult again = createObject(test::singleClass());
    EXPECT_EQ(again.status, S_OK);
    EXPECT_EQ(again.pid, 0);
    EXPECT_EQ(again.ref, started.ref);

    // A single instance serves every caller: calling makes us one of its clients, so the
    // second start below, which calls it too, does not take it along when it ends.
    EXPECT_EQ(single.invoke(QStringLiteral("Answer"), uint(S_OK)).status(), S_OK);

    // A second start cannot claim the name, asks the first to Activate and ends.
    QProcess second;
    second.start(binary(QStringLiteral("automation_testsingle")), {QStringLiteral("--automation")});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardOutput()).trimmed(),
              QStringLiteral("already running"));
    EXPECT_EQ(single.property(QStringLiteral("ActivateCount")).value(0).toInt(), 1);
    EXPECT_EQ(single.property(QStringLiteral("Pid")).value(0).toLongLong(), started.pid);
}

TEST_F(Automation, AnActivatableClassIsStartedByTheBus)
{
    const QString services =
        qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/dbus-1/services");
    ASSERT_TRUE(QDir().mkpath(services));
    QFile file(services + QStringLiteral("/org.vantre.Lumora.AutoTestActivated.service"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[D-BUS Service]\nName=org.vantre.Lumora.AutoTestActivated\nExec=\"" +
               binary(QStringLiteral("automation_testsingle")).toUtf8() +
               "\" --automation --activated\n");
    file.close();
    ASSERT_TRUE(callBusDaemon(QStringLiteral("ReloadConfig")).delivered());

    const CreateResult r = createObject(test::activatedClass());
    ASSERT_EQ(r.status, S_OK) << statusName(r.status);
    EXPECT_EQ(r.pid, 0);
    const AutomationObject server(r.ref, test::kTestInterface);
    EXPECT_TRUE(server.property(QStringLiteral("Activated")).value(0).toBool());
    pidOf(server);
    server.call(QStringLiteral("Close"));
}

TEST_F(Automation, PublishingChecksTheNameAndKnowsItsOwnObjects)
{
    AutomationClass cls = test::perObjectClass();
    cls.busName = QStringLiteral("org.vantre.Lumora.AutoTestLocal");
    cls.activeBusName.clear();
    QObject object;
    {
        AutomationServer server(cls);
        // A creator may only name a process of this class.
        EXPECT_EQ(server.publish(&object, QStringLiteral("org.vantre.Lumora.Library")),
                  E_INVALIDARG);
        EXPECT_EQ(
            server.publish(&object, QStringLiteral("org.vantre.Lumora.AutoTestLocal.bad name")),
            E_INVALIDARG);
        EXPECT_TRUE(server.busName().isEmpty());
    }
    AutomationServer server(cls);
    // Waiting for the claim runs the event loop, where a creator that saw the name appear is
    // already served: what it is handed then must name the object.
    bool publishing = true, fired = false, firedWhilePublishing = false;
    AutomationRef handedOut;
    QTimer::singleShot(0, &server, [&] {
        fired = true;
        firedWhilePublishing = publishing;
        handedOut = server.reference();
    });
    ASSERT_EQ(server.publish(&object), S_OK);
    publishing = false;
    ASSERT_TRUE(waitUntil([&] { return fired; }));
    if (firedWhilePublishing) {
        EXPECT_EQ(handedOut, server.reference()) << "a reference handed out during the claim";
    }
    EXPECT_EQ(server.busName(), QStringLiteral("org.vantre.Lumora.AutoTestLocal.p%1")
                                    .arg(QCoreApplication::applicationPid()));
    EXPECT_TRUE(nameOwned(server.busName()));
    EXPECT_EQ(server.localObject(server.reference()), &object);
    EXPECT_EQ(server.localObject(AutomationRef(QDBusConnection::sessionBus().baseService(),
                                               QStringLiteral("/AutoTest"))),
              &object);
    EXPECT_EQ(server.localObject(AutomationRef(QStringLiteral("org.vantre.Lumora.Portfolio.p1"),
                                               QStringLiteral("/AutoTest"))),
              nullptr);
    // A controller that is ourselves does not count as a client.
    server.setController(server.reference());
    EXPECT_TRUE(server.clients().isEmpty());
}

TEST_F(Automation, AWithdrawnServerLetsItsNamesGoThenItsObjects)
{
    AutomationClass cls = test::perObjectClass();
    cls.busName = QStringLiteral("org.vantre.Lumora.AutoTestLocal");
    cls.activeBusName = QStringLiteral("org.vantre.Lumora.AutoTestLocalActive");
    QObject first, second;
    QDBusConnection other =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("withdrawing"));
    ASSERT_TRUE(other.isConnected());
    {
        AutomationServer ending(cls);
        AutomationServer next(cls, nullptr, other);
        ASSERT_EQ(ending.publish(&first), S_OK);
        ASSERT_EQ(next.publish(&second, cls.busName + QStringLiteral(".next")), S_OK);
        ASSERT_TRUE(ending.ownsActiveName());
        int withdrawn = 0, gone = 0;
        QObject::connect(&ending, &AutomationServer::withdrawn, [&] { ++withdrawn; });
        QObject::connect(&ending, &AutomationServer::lastClientGone, [&] { ++gone; });
        ending.noteCaller(other.baseService());

        ending.withdraw();
        EXPECT_TRUE(ending.isWithdrawn());
        EXPECT_TRUE(ending.clients().isEmpty());
        // Calls already sent to the name still find the object, which refuses them.
        EXPECT_EQ(QDBusConnection::sessionBus().objectRegisteredAt(cls.objectPath), &first);
        ASSERT_TRUE(waitUntil([&] { return withdrawn == 1; }));
        EXPECT_FALSE(nameOwned(ending.busName()));
        EXPECT_EQ(QDBusConnection::sessionBus().objectRegisteredAt(cls.objectPath), nullptr);
        EXPECT_TRUE(next.ownsActiveName()) << "the active name passes on at once";
        EXPECT_FALSE(ending.exportObject(QStringLiteral("/More"), &first));

        // Nothing brings it back, and its leaving clients no longer end anything.
        ending.withdraw();
        ending.reconsider();
        QDBusConnection::disconnectFromBus(QStringLiteral("withdrawing"));
        EXPECT_FALSE(waitUntil([&] { return withdrawn > 1 || gone > 0; }, 300));
    }
}

} // namespace

#include "automation_test.moc"
