#include "platform/automation.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <mutex>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace lumora {

namespace {

const QString kDaemonService = QStringLiteral("org.freedesktop.DBus");
const QString kDaemonPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// Our own error for a call made on a null reference; it never travels on the bus.
const QString kNullReferenceError = QStringLiteral("org.vantre.Lumora.Error.NullReference");

std::atomic<int> g_defaultTimeout{30000};
std::atomic<int> g_objectCounter{0};
QString g_programFolder; // user-interface thread only

QDBusMessage daemonCall(const QString &method, const QVariantList &args)
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(kDaemonService, kDaemonPath, kDaemonService, method);
    m.setArguments(args);
    return m;
}

AutomationReply callDaemon(const QDBusConnection &bus, const QString &method,
                           const QVariantList &args, int timeoutMs)
{
    return callBusDaemon(method, args, bus, timeoutMs);
}

// A value as the programs want it: (so) structures become AutomationRef, variants are opened.
QVariant normalized(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return normalized(v.value<QDBusVariant>().variant());
    if (v.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        const QString sig = arg.currentSignature();
        if (sig == QLatin1String("(so)"))
            return QVariant::fromValue(qdbus_cast<AutomationRef>(arg));
        if (sig == QLatin1String("a(so)"))
            return QVariant::fromValue(qdbus_cast<QList<AutomationRef>>(arg));
    }
    return v;
}

AutomationClass makeClass(const char *className, const char *busName, const char *path,
                          const char *binary, Instancing instancing, const char *active = "",
                          bool activatable = false)
{
    AutomationClass c;
    c.className = QLatin1String(className);
    c.busName = QLatin1String(busName);
    c.objectPath = QLatin1String(path);
    c.interfaceName = c.busName;
    c.binaryName = QLatin1String(binary);
    c.instancing = instancing;
    c.activeBusName = QLatin1String(active);
    c.dbusActivatable = activatable;
    return c;
}

// Starts the class's program with the arguments and waits until `name` has an owner.
CreateResult startAndWait(const AutomationClass &cls, const QString &name, const QStringList &args,
                          int waitMs, const QDBusConnection &bus)
{
    CreateResult r;
    const QString binary = programFolder() + QLatin1Char('/') + cls.binaryName;
    const QFileInfo fi(binary);
    if (cls.binaryName.isEmpty() || cls.binaryName.contains(QLatin1Char('/')) || !fi.isFile() ||
        !fi.isExecutable()) {
        r.status = CO_E_CLASSSTRING;
        return r;
    }

    // Watch before starting, so the name cannot appear unseen.
    QDBusServiceWatcher watcher(name, bus, QDBusServiceWatcher::WatchForRegistration);
    QEventLoop loop;
    bool appeared = false;
    bool ended = false;
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, [&] {
        appeared = true;
        loop.quit();
    });

    QProcess process;
    process.setProgram(binary);
    process.setArguments(args);
    // Detached: the new program is not ours to end when this one quits (its window may stay).
    if (!process.startDetached(&r.pid)) {
        r.status = CO_E_SERVER_EXEC_FAILURE;
        return r;
    }

    // Also ask now and then: a lost match rule or a program that dies early must not cost
    // the whole wait.
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (processHasEnded(r.pid)) {
            ended = true;
            loop.quit();
            return;
        }
        QDBusPendingCall c = bus.asyncCall(daemonCall(QStringLiteral("NameHasOwner"), {name}));
        auto *w = new QDBusPendingCallWatcher(c, &poll);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, &loop, [&, w] {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool()) {
                appeared = true;
                loop.quit();
            }
        });
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start();
    deadline.start(waitMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();

    if (!appeared) {
        // A program that came up too late would serve nobody: end it.
        if (!ended && !processHasEnded(r.pid))
            ::kill(static_cast<pid_t>(r.pid), SIGTERM);
        r.status = CO_E_SERVER_EXEC_FAILURE;
        return r;
    }
    r.status = S_OK;
    r.ref = AutomationRef(name, cls.objectPath);
    return r;
}

} // namespace

const char *statusName(quint32 status)
{
    switch (status) {
    case S_OK:
        return "S_OK";
    case S_FALSE:
        return "S_FALSE";
    case E_NOTIMPL:
        return "E_NOTIMPL";
    case E_POINTER:
        return "E_POINTER";
    case E_ABORT:
        return "E_ABORT";
    case E_FAIL:
        return "E_FAIL";
    case E_UNEXPECTED:
        return "E_UNEXPECTED";
    case E_ACCESSDENIED:
        return "E_ACCESSDENIED";
    case E_OUTOFMEMORY:
        return "E_OUTOFMEMORY";
    case E_INVALIDARG:
        return "E_INVALIDARG";
    case E_CANCELLED:
        return "E_CANCELLED";
    case E_BUSY:
        return "E_BUSY";
    case DISP_E_MEMBERNOTFOUND:
        return "DISP_E_MEMBERNOTFOUND";
    case DISP_E_TYPEMISMATCH:
        return "DISP_E_TYPEMISMATCH";
    case DISP_E_BADINDEX:
        return "DISP_E_BADINDEX";
    case OLE_E_NOTRUNNING:
        return "OLE_E_NOTRUNNING";
    case OLE_E_BLANK:
        return "OLE_E_BLANK";
    case OLE_E_CANT_BINDTOSOURCE:
        return "OLE_E_CANT_BINDTOSOURCE";
    case CO_E_CLASSSTRING:
        return "CO_E_CLASSSTRING";
    case MK_E_UNAVAILABLE:
        return "MK_E_UNAVAILABLE";
    case CO_E_SERVER_EXEC_FAILURE:
        return "CO_E_SERVER_EXEC_FAILURE";
    case RPC_E_DISCONNECTED:
        return "RPC_E_DISCONNECTED";
    case RPC_E_TIMEOUT:
        return "RPC_E_TIMEOUT";
    default:
        return succeeded(status) ? "success" : "failure";
    }
}

QDBusArgument &operator<<(QDBusArgument &argument, const AutomationRef &ref)
{
    argument.beginStructure();
    argument << ref.busName;
    // An object path can never be empty on the bus.
    argument << (ref.objectPath.path().isEmpty() ? QDBusObjectPath(QStringLiteral("/"))
                                                 : ref.objectPath);
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, AutomationRef &ref)
{
    argument.beginStructure();
    argument >> ref.busName >> ref.objectPath;
    argument.endStructure();
    return argument;
}

void registerAutomationTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<QDBusObjectPath>();
        qRegisterMetaType<AutomationRef>();
        qRegisterMetaType<QList<AutomationRef>>();
        qDBusRegisterMetaType<AutomationRef>();
        qDBusRegisterMetaType<QList<AutomationRef>>();
    });
}

namespace AutomationClasses {

const AutomationClass &library()
{
    static const AutomationClass c = makeClass("Lumora.Library", "org.vantre.Lumora.Library",
                                               "/Library", "shelf", Instancing::SingleInstance);
    return c;
}

const AutomationClass &portfolio()
{
    static const AutomationClass c = makeClass("Lumora.Portfolio", "org.vantre.Lumora.Portfolio",
                                               "/Portfolio", "album", Instancing::PerObject);
    return c;
}

const AutomationClass &picture()
{
    static const AutomationClass c = makeClass("Lumora.Picture", "org.vantre.Lumora.Picture",
                                               "/Picture", "retouch", Instancing::PerObject);
    return c;
}

const AutomationClass &slideShow()
{
    static const AutomationClass c =
        makeClass("Lumora.SlideShow", "org.vantre.Lumora.SlideShow", "/SlideShow", "slide",
                  Instancing::PerObject, "org.vantre.Lumora.SlideShow");
    return c;
}

const AutomationClass &grabber()
{
    static const AutomationClass c = makeClass("Grabber.App", "org.vantre.Grabber.App", "/App",
                                               "grabber", Instancing::SingleInstance, "", true);
    return c;
}

QString interfaceServing(const AutomationRef &ref)
{
    for (const AutomationClass &cls : all()) {
        if (ref.busName == cls.busName || ref.busName.startsWith(cls.busName + QLatin1Char('.')))
            return cls.interfaceName;
    }
    return {};
}

const QList<AutomationClass> &all()
{
    static const QList<AutomationClass> list{library(), portfolio(), picture(), slideShow(),
                                             grabber()};
    return list;
}

} // namespace AutomationClasses

const AutomationClass *findAutomationClass(const QString &className)
{
    for (const AutomationClass &c : AutomationClasses::all()) {
        if (c.className.compare(className, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

quint32 statusFromDBusError(const QString &errorName)
{
    static const QHash<QString, quint32> map = [] {
        QHash<QString, quint32> m;
        const QString fd = QStringLiteral("org.freedesktop.DBus.Error.");
        for (const char *n : {"NoReply", "Timeout", "TimedOut"})
            m.insert(fd + QLatin1String(n), RPC_E_TIMEOUT);
        for (const char *n :
             {"ServiceUnknown", "NameHasNoOwner", "Disconnected", "NoServer", "NoNetwork"})
            m.insert(fd + QLatin1String(n), RPC_E_DISCONNECTED);
        for (const char *n : {"UnknownMethod", "UnknownObject", "UnknownInterface",
                              "UnknownProperty", "PropertyReadOnly"})
            m.insert(fd + QLatin1String(n), DISP_E_MEMBERNOTFOUND);
        for (const char *n : {"InvalidArgs", "InvalidSignature"})
            m.insert(fd + QLatin1String(n), DISP_E_TYPEMISMATCH);
        for (const char *n : {"AccessDenied", "AuthFailed"})
            m.insert(fd + QLatin1String(n), E_ACCESSDENIED);
        m.insert(fd + QStringLiteral("NoMemory"), E_OUTOFMEMORY);
        const QString qt = QStringLiteral("org.qtproject.QtDBus.Error.");
        for (const char *n :
             {"InvalidService", "InvalidObjectPath", "InvalidInterface", "InvalidMember"})
            m.insert(qt + QLatin1String(n), E_INVALIDARG);
        m.insert(kNullReferenceError, E_POINTER);
        return m;
    }();
    return map.value(errorName, E_FAIL);
}

int defaultAutomationTimeout()
{
    return g_defaultTimeout.load();
}

void setDefaultAutomationTimeout(int ms)
{
    g_defaultTimeout.store(ms > 0 ? ms : 30000);
}

// ---------------------------------------------------------------------------------------------
// AutomationReply

AutomationReply AutomationReply::fromMessage(const QDBusMessage &message, bool statusFirst)
{
    AutomationReply r;
    r.m_statusFirst = statusFirst;
    switch (message.type()) {
    case QDBusMessage::ReplyMessage:
        r.m_transport = S_OK;
        for (const QVariant &v : message.arguments())
            r.m_values << normalized(v);
        break;
    case QDBusMessage::ErrorMessage:
        r.m_errorName = message.errorName();
        r.m_errorMessage = message.errorMessage();
        r.m_transport = statusFromDBusError(r.m_errorName);
        break;
    default:
        r.m_transport = E_UNEXPECTED;
        break;
    }
    return r;
}

AutomationReply AutomationReply::failure(quint32 status, const QString &errorName,
                                         const QString &errorMessage)
{
    AutomationReply r;
    r.m_transport = lumora::succeeded(status) ? E_FAIL : status;
    r.m_errorName = errorName;
    r.m_errorMessage = errorMessage;
    return r;
}

quint32 AutomationReply::status() const
{
    if (m_transport != S_OK)
        return m_transport;
    if (m_statusFirst && !m_values.isEmpty() && m_values.first().userType() == QMetaType::UInt)
        return m_values.first().toUInt();
    return S_OK;
}

// ---------------------------------------------------------------------------------------------
// AutomationObject

AutomationObject::AutomationObject() : m_bus(QString()) {}

AutomationObject::AutomationObject(const AutomationRef &ref, const QString &interfaceName,
                                   const QDBusConnection &bus)
    : m_ref(ref), m_interface(interfaceName), m_bus(bus)
{
    registerAutomationTypes();
}

AutomationObject::AutomationObject(const AutomationRef &ref, const AutomationClass &cls,
                                   const QDBusConnection &bus)
    : AutomationObject(ref, cls.interfaceName, bus)
{}

void AutomationObject::release()
{
    m_ref = AutomationRef();
}

int AutomationObject::timeout() const
{
    return m_timeout > 0 ? m_timeout : defaultAutomationTimeout();
}

QDBusMessage AutomationObject::methodCall(const QString &method, const QVariantList &args) const
{
    QDBusMessage m =
        QDBusMessage::createMethodCall(m_ref.busName, m_ref.path(), m_interface, method);
    m.setArguments(args);
    return m;
}

QDBusMessage AutomationObject::propertyGet(const QString &name) const
{
    QDBusMessage m = QDBusMessage::createMethodCall(m_ref.busName, m_ref.path(),
                                                    kPropertiesInterface, QStringLiteral("Get"));
    m.setArguments({m_interface, name});
    return m;
}

QDBusPendingCall AutomationObject::asyncCall(const QString &method, const QVariantList &args) const
{
    registerAutomationTypes();
    if (isNull())
        return QDBusPendingCall::fromCompletedCall(QDBusMessage::createError(
            kNullReferenceError, QStringLiteral("call on a null reference")));
    if (m_ref.path().isEmpty())
        return QDBusPendingCall::fromError(
            QDBusError(QDBusError::InvalidObjectPath, QStringLiteral("invalid object path")));
    return m_bus.asyncCall(methodCall(method, args), timeout());
}

AutomationReply AutomationObject::replyOf(const QDBusPendingCall &call, bool statusFirst)
{
    return AutomationReply::fromMessage(waitForReply(call), statusFirst);
}

AutomationReply AutomationObject::call(const QString &method, const QVariantList &args) const
{
    return replyOf(asyncCall(method, args), true);
}

QDBusPendingCall AutomationObject::asyncProperty(const QString &name) const
{
    if (isNull())
        return QDBusPendingCall::fromCompletedCall(QDBusMessage::createError(
            kNullReferenceError, QStringLiteral("property of a null reference")));
    if (m_ref.path().isEmpty())
        return QDBusPendingCall::fromError(
            QDBusError(QDBusError::InvalidObjectPath, QStringLiteral("invalid object path")));
    return m_bus.asyncCall(propertyGet(name), timeout());
}

AutomationReply AutomationObject::propertyReplyOf(const QDBusPendingCall &call)
{
    return AutomationReply::fromMessage(waitForReply(call), false);
}

AutomationReply AutomationObject::property(const QString &name) const
{
    return propertyReplyOf(asyncProperty(name));
}

quint32 AutomationObject::setProperty(const QString &name, const QVariant &value) const
{
    registerAutomationTypes();
    if (isNull())
        return E_POINTER;
    if (m_ref.path().isEmpty())
        return E_INVALIDARG;
    QDBusMessage m = QDBusMessage::createMethodCall(m_ref.busName, m_ref.path(),
                                                    kPropertiesInterface, QStringLiteral("Set"));
    m.setArguments({m_interface, name, QVariant::fromValue(QDBusVariant(value))});
    return AutomationReply::fromMessage(waitForReply(m_bus.asyncCall(m, timeout())), false)
        .transportStatus();
}

QDBusMessage waitForReply(const QDBusPendingCall &call)
{
    if (!call.isFinished()) {
        QDBusPendingCallWatcher watcher(call);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // The watcher announces a call that finishes from here on through the event loop.
        if (!watcher.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return call.reply();
}

void waitForReplies(const QList<QDBusPendingCall> &calls)
{
    QEventLoop loop;
    QObject holder;
    int remaining = 0;
    for (const QDBusPendingCall &c : calls) {
        if (c.isFinished())
            continue;
        ++remaining;
        auto *w = new QDBusPendingCallWatcher(c, &holder);
        QObject::connect(w, &QDBusPendingCallWatcher::finished, &loop, [&remaining, &loop] {
            if (--remaining == 0)
                loop.quit();
        });
    }
    if (remaining > 0)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

AutomationReply callBusDaemon(const QString &method, const QVariantList &args,
                              const QDBusConnection &bus, int timeoutMs)
{
    if (!bus.isConnected())
        return AutomationReply::failure(RPC_E_DISCONNECTED);
    const int timeout = timeoutMs > 0 ? timeoutMs : defaultAutomationTimeout();
    return AutomationReply::fromMessage(
        waitForReply(bus.asyncCall(daemonCall(method, args), timeout)), false);
}

// ---------------------------------------------------------------------------------------------
// Running object table

RunningObjects runningObjects(const AutomationClass &cls, const QDBusConnection &bus, int timeoutMs)
{
    registerAutomationTypes();
    RunningObjects r;
    const int timeout = timeoutMs > 0 ? timeoutMs : defaultAutomationTimeout();
    const AutomationReply names = callDaemon(bus, QStringLiteral("ListNames"), {}, timeout);
    if (!names.delivered()) {
        r.status = names.transportStatus();
        return r;
    }
    const QString prefix = cls.busName + QLatin1Char('.');
    QStringList list = names.value(0).toStringList();
    list.sort();
    for (const QString &name : std::as_const(list)) {
        if (name.startsWith(prefix) && name.size() > prefix.size())
            r.objects << AutomationRef(name, cls.objectPath);
    }
    r.status = S_OK;
    return r;
}

FindResult findRunningObject(const AutomationClass &cls, const QString &keyProperty,
                             const QString &key, const QDBusConnection &bus, int timeoutMs)
{
    FindResult result;
    const RunningObjects running = runningObjects(cls, bus, timeoutMs);
    if (failed(running.status)) {
        result.status = running.status;
        return result;
    }
    // All reads go out before any answer is awaited.
    QList<QDBusPendingCall> reads;
    for (const AutomationRef &ref : running.objects) {
        AutomationObject object(ref, cls, bus);
        if (timeoutMs > 0)
            object.setTimeout(timeoutMs);
        reads << object.asyncProperty(keyProperty);
    }
    waitForReplies(reads);
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const AutomationReply reply = AutomationObject::propertyReplyOf(reads[i]);
        if (!reply.delivered())
            continue;
        const QVariant value = reply.value(0);
        if (value.userType() == QMetaType::QString &&
            value.toString().compare(key, Qt::CaseInsensitive) == 0) {
            result.status = S_OK;
            result.ref = running.objects[i];
            return result;
        }
    }
    result.status = OLE_E_NOTRUNNING;
    return result;
}

FindResult activeObject(const AutomationClass &cls, const QDBusConnection &bus)
{
    FindResult result;
    result.status = MK_E_UNAVAILABLE;
    if (cls.activeBusName.isEmpty())
        return result;
    const AutomationReply owner = callDaemon(bus, QStringLiteral("GetNameOwner"),
                                             {cls.activeBusName}, defaultAutomationTimeout());
    if (!owner.delivered()) {
        if (owner.transportStatus() != RPC_E_DISCONNECTED)
            result.status = owner.transportStatus();
        return result;
    }
    const QString unique = owner.text(0);
    if (unique.isEmpty())
        return result;
    result.status = S_OK;
    result.ref = AutomationRef(unique, cls.objectPath);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Object creation

QString programFolder()
{
    if (!g_programFolder.isEmpty())
        return g_programFolder;
    const QString env = qEnvironmentVariable("LUMORA_PROGRAM_DIR");
    if (!env.isEmpty())
        return env;
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString &folder)
{
    g_programFolder = folder;
}

CreateResult createObject(const AutomationClass &cls, int waitMs, const QDBusConnection &bus)
{
    registerAutomationTypes();
    CreateResult r;
    if (!bus.isConnected()) {
        r.status = RPC_E_DISCONNECTED;
        return r;
    }
    if (waitMs <= 0)
        waitMs = kCreateWaitMs;

    if (cls.instancing == Instancing::SingleInstance) {
        const AutomationRef ref(cls.busName, cls.objectPath);
        const AutomationReply owned =
            callDaemon(bus, QStringLiteral("NameHasOwner"), {cls.busName}, waitMs);
        if (!owned.delivered()) {
            r.status = owned.transportStatus();
            return r;
        }
        if (owned.value(0).toBool()) {
            r.status = S_OK;
            r.ref = ref;
            return r;
        }
        if (cls.dbusActivatable) {
            const AutomationReply started =
                callDaemon(bus, QStringLiteral("StartServiceByName"), {cls.busName, 0u}, waitMs);
            if (started.delivered()) {
                r.status = S_OK;
                r.ref = ref;
                return r;
            }
            // Without a service file (a program not registered yet) we start it ourselves.
            if (started.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) {
                r.status = CO_E_SERVER_EXEC_FAILURE;
                return r;
            }
        }
        return startAndWait(cls, cls.busName, {QStringLiteral("--automation")}, waitMs, bus);
    }

    const QString name = QStringLiteral("%1.c%2_%3")
                             .arg(cls.busName)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++g_objectCounter);
    return startAndWait(cls, name,
                        {QStringLiteral("--automation"), QStringLiteral("--busname"), name}, waitMs,
                        bus);
}

CreateResult createObject(const QString &className, int waitMs, const QDBusConnection &bus)
{
    const AutomationClass *cls = findAutomationClass(className);
    if (!cls) {
        CreateResult r;
        r.status = CO_E_CLASSSTRING;
        return r;
    }
    return createObject(*cls, waitMs, bus);
}

bool processHasEnded(qint64 pid)
{
    if (pid <= 0)
        return true;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // A process that has ended but was not reaped yet still answers kill().
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(") ");
    if (close < 0 || close + 2 >= text.size())
        return false;
    const char state = text.at(close + 2);
    return state == 'Z' || state == 'X';
}

// ---------------------------------------------------------------------------------------------
// Deferred requests

void postDeferred(QObject *context, std::function<void()> request)
{
    if (!context || !request)
        return;
    QMetaObject::invokeMethod(context, std::move(request), Qt::QueuedConnection);
}

} // namespace lumora
