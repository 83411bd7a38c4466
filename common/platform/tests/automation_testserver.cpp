// A small automation server (and client) for the automation tests, built as two programs:
// automation_testserver serves one object per process, automation_testsingle (with
// LUMORA_TEST_SINGLE) is a single-instance server.
//
//   --automation [--busname NAME] [--activated]   serve the test class
//   --create                  create an object, print "NAME PID", stay until ended
//   --control NAME            set ourselves as NAME's controller, print the status, stay
//   --call NAME               call NAME once, print the status, stay
// Environment for the server: AUTOTEST_EXIT_AT_START=1 (end before claiming),
// AUTOTEST_NEVER_CLAIM=1 (never claim a name), AUTOTEST_READ_DELAY_MS=N (AlbumID answers late),
// AUTOTEST_END_BEFORE_EXEC=1 (ask to end, with code 5, before the main loop runs).
#include "automation_testclasses.h"
#include "platform/automation.h"
#include "platform/automationserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDBusContext>
#include <QDBusMessage>
#include <QThread>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

class AutoTestObject : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.AutoTest")
    Q_PROPERTY(QString AlbumID READ albumId)
    Q_PROPERTY(int ActivateCount READ activateCount)
    Q_PROPERTY(bool Activated READ activated)
    Q_PROPERTY(qlonglong Pid READ pid)
    Q_PROPERTY(lumora::AutomationRef Partner READ partner WRITE setPartner)

public:
    explicit AutoTestObject(AutomationServer &server) : m_server(server) {}

    QString albumId()
    {
        if (m_firstReadAt == 0)
            m_firstReadAt = QDateTime::currentMSecsSinceEpoch();
        const int delay = qEnvironmentVariableIntValue("AUTOTEST_READ_DELAY_MS");
        if (delay > 0)
            QThread::msleep(static_cast<unsigned long>(delay));
        return m_albumId;
    }
    int activateCount() const { return m_activateCount; }
    bool activated() const { return qEnvironmentVariableIsSet("DBUS_STARTER_BUS_TYPE"); }
    qlonglong pid() const { return QCoreApplication::applicationPid(); }
    lumora::AutomationRef partner() const { return m_partner; }
    void setPartner(const lumora::AutomationRef &ref) { m_partner = ref; }
    bool visible() const { return m_visible; }

public slots:
    void Close()
    {
        note();
        postDeferred(this, [] { endApplication(0); });
    }
    uint Activate()
    {
        note();
        ++m_activateCount;
        return S_OK;
    }
    uint SetAlbumID(const QString &id)
    {
        note();
        m_albumId = id;
        return S_OK;
    }
    void SetController(const lumora::AutomationRef &ref)
    {
        note();
        m_server.setController(ref);
    }
    uint GetController(lumora::AutomationRef &controller)
    {
        note();
        controller = m_server.controller();
        return S_OK;
    }
    uint Echo(const lumora::AutomationRef &in, lumora::AutomationRef &out)
    {
        note();
        out = in;
        return S_OK;
    }
    uint Notify(qint16 code, const QString &text, uint crc0, uint crc2)
    {
        note();
        Q_UNUSED(text);
        Q_UNUSED(crc0);
        Q_UNUSED(crc2);
        return code >= 0 && code <= 3 ? S_OK : E_INVALIDARG;
    }
    uint Sleep(int ms)
    {
        note();
        QThread::msleep(static_cast<unsigned long>(qBound(0, ms, 60000)));
        return S_OK;
    }
    uint Answer(uint code)
    {
        note();
        return code;
    }
    // Calls the given object back while its caller waits for this very call.
    uint CallBack(const lumora::AutomationRef &ref)
    {
        note();
        AutomationObject probe(ref, test::kProbeInterface);
        probe.setTimeout(5000);
        return probe.call(QStringLiteral("Activate")).status();
    }
    uint FirstReadAt(qlonglong &msecs)
    {
        note();
        msecs = m_firstReadAt;
        return S_OK;
    }
    uint SetVisible(bool visible)
    {
        note();
        m_visible = visible;
        postDeferred(&m_server, [this] { m_server.reconsider(); });
        return S_OK;
    }

private:
    void note()
    {
        if (calledFromDBus())
            m_server.noteCaller(message());
    }

    AutomationServer &m_server;
    QString m_albumId;
    int m_activateCount = 0;
    qint64 m_firstReadAt = 0;
    lumora::AutomationRef m_partner;
    bool m_visible = false;
};

int serve(const QString &busName, bool activatedClass)
{
    if (qEnvironmentVariableIntValue("AUTOTEST_EXIT_AT_START"))
        return 3;
    quitWhenBusEnds();
    if (qEnvironmentVariableIntValue("AUTOTEST_NEVER_CLAIM"))
        return QCoreApplication::exec();
#ifdef LUMORA_TEST_SINGLE
    const AutomationClass cls = activatedClass ? test::activatedClass() : test::singleClass();
#else
    Q_UNUSED(activatedClass);
    const AutomationClass cls = test::perObjectClass();
#endif
    AutomationServer server(cls);
    AutoTestObject object(server);
    server.setVisibleWindowCheck([&object] { return object.visible(); });
    const quint32 status = server.publish(&object, busName);
    if (status == S_FALSE) {
        std::printf("already running\n");
        return 0;
    }
    if (status != S_OK) {
        std::fprintf(stderr, "cannot publish: %s\n", statusName(status));
        return 1;
    }
    // As when the bus ends while start-up still waits on it.
    if (qEnvironmentVariableIntValue("AUTOTEST_END_BEFORE_EXEC"))
        endApplication(5);
    return QCoreApplication::exec();
}

// Client modes: do one thing, report it, then stay on the bus until ended.
int client(const QString &mode, const QString &target)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (mode == QLatin1String("create")) {
        const CreateResult r = createObject(test::perObjectClass());
        std::printf("%s %lld %s\n", qPrintable(r.ref.busName), static_cast<long long>(r.pid),
                    statusName(r.status));
    } else {
        AutomationObject object(AutomationRef(target, QStringLiteral("/AutoTest")),
                                test::kTestInterface);
        quint32 status;
        if (mode == QLatin1String("control"))
            status = object
                         .invoke(QStringLiteral("SetController"),
                                 AutomationRef(bus.baseService(), QStringLiteral("/")))
                         .status();
        else
            status = object.invoke(QStringLiteral("Answer"), uint(S_OK)).status();
        std::printf("%s\n", statusName(status));
    }
    std::fflush(stdout);
    quitWhenBusEnds();
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption automation(QStringLiteral("automation"));
    const QCommandLineOption busName(QStringLiteral("busname"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption activated(QStringLiteral("activated"));
    const QCommandLineOption create(QStringLiteral("create"));
    const QCommandLineOption control(QStringLiteral("control"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption call(QStringLiteral("call"), QString(), QStringLiteral("NAME"));
    parser.addOptions({automation, busName, activated, create, control, call});
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n", qPrintable(parser.errorText()));
        return 2;
    }
    if (parser.isSet(automation))
        return serve(parser.value(busName), parser.isSet(activated));
    if (parser.isSet(create))
        return client(QStringLiteral("create"), {});
    if (parser.isSet(control))
        return client(QStringLiteral("control"), parser.value(control));
    if (parser.isSet(call))
        return client(QStringLiteral("call"), parser.value(call));
    std::fprintf(stderr, "nothing to do\n");
    return 2;
}

#include "automation_testserver.moc"
