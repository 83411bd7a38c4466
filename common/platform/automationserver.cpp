#include "platform/automationserver.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QRegularExpression>
#include <QTimer>

namespace lumora {

namespace {

// RequestName flags and answers of the bus.
constexpr quint32 kDoNotQueue = 4;
constexpr quint32 kPrimaryOwner = 1;
constexpr quint32 kInQueue = 2;
constexpr quint32 kExists = 3;
constexpr quint32 kAlreadyOwner = 4;

// A second start that asks the running instance to come forward does not wait long for it.
constexpr int kActivateTimeoutMs = 5000;

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '-';
}

} // namespace

// Receives the bus's own "connection ended" signal; Qt D-Bus connects signals to slots only.
class BusEndReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void busEnded() { endApplication(0); }
};

bool isValidBusName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255 || name.startsWith(QLatin1Char(':')))
        return false;
    const QStringList parts = name.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.front().isDigit())
            return false;
        for (QChar c : part) {
            if (!isNameCharacter(c))
                return false;
        }
    }
    return true;
}

QString instanceBusName(const QString &classBusName, const QString &givenName, qint64 pid)
{
    if (givenName.isEmpty())
        return QStringLiteral("%1.p%2")
            .arg(classBusName)
            .arg(pid > 0 ? pid : QCoreApplication::applicationPid());
    // A creator names a process of this class only; never another class's or program's name.
    if (!isValidBusName(givenName) || !givenName.startsWith(classBusName + QLatin1Char('.')))
        return {};
    return givenName;
}

QString instanceBusName(const AutomationClass &cls, const QString &givenName, qint64 pid)
{
    if (cls.instancing == Instancing::SingleInstance)
        return cls.busName;
    return instanceBusName(cls.busName, givenName, pid);
}

qint64 creatorPidOf(const QString &classBusName, const QString &busName)
{
    const QRegularExpression re(QStringLiteral("^%1\\.c([0-9]{1,10})_[0-9]+$")
                                    .arg(QRegularExpression::escape(classBusName)));
    const QRegularExpressionMatch m = re.match(busName);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const qint64 pid = m.captured(1).toLongLong(&ok);
    return ok && pid > 0 && pid <= 0x7fffffff ? pid : 0;
}

ClaimResult claimBusName(const QString &name, bool queue, const QDBusConnection &bus)
{
    if (!bus.isConnected() || !isValidBusName(name))
        return ClaimResult::Failed;
    const AutomationReply reply =
        callBusDaemon(QStringLiteral("RequestName"), {name, queue ? 0u : kDoNotQueue}, bus);
    if (!reply.delivered())
        return ClaimResult::Failed;
    switch (reply.value(0).toUInt()) {
    case kPrimaryOwner:
    case kAlreadyOwner:
        return ClaimResult::Claimed;
    case kInQueue:
        return ClaimResult::Queued;
    case kExists:
        return ClaimResult::Taken;
    default:
        return ClaimResult::Failed;
    }
}

void quitWhenBusEnds(const QDBusConnection &bus)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    auto *receiver = new BusEndReceiver(app);
    QDBusConnection(bus).connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                 QStringLiteral("org.freedesktop.DBus.Local"),
                                 QStringLiteral("Disconnected"), receiver, SLOT(busEnded()));
}

void endApplication(int exitCode)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    static bool mainLoopEnded = false;
    static bool watching = false;
    if (!watching) {
        watching = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { mainLoopEnded = true; });
    }
    // Ends every loop that runs now, the main one and any local loop of a waiting call.
    QCoreApplication::exit(exitCode);
    // An exit before exec() has started (while start-up waits on the bus) is forgotten by
    // exec(): say it again once the main loop runs.
    QTimer::singleShot(50, app, [exitCode] {
        if (!mainLoopEnded)
            endApplication(exitCode);
    });
}

// ---------------------------------------------------------------------------------------------
// AutomationServer

AutomationServer::AutomationServer(const AutomationClass &cls, QObject *parent,
                                   const QDBusConnection &bus)
    : QObject(parent), m_class(cls), m_bus(bus),
      m_tracking(cls.instancing == Instancing::SingleInstance ? CallerTracking::EveryCaller
                                                              : CallerTracking::FirstCaller)
{
    registerAutomationTypes();
    m_watcher = new QDBusServiceWatcher(this);
    m_watcher->setConnection(m_bus);
    m_watcher->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            &AutomationServer::onServiceGone);
}

AutomationServer::~AutomationServer()
{
    if (m_bus.isConnected()) {
        for (const QString &path : std::as_const(m_exportedPaths))
            m_bus.unregisterObject(path);
    }
}

quint32 AutomationServer::publish(QObject *object, const QString &givenBusName)
{
    registerAutomationTypes();
    if (!object)
        return E_POINTER;
    if (!m_busName.isEmpty() || m_withdrawn)
        return E_UNEXPECTED;
    if (!m_bus.isConnected())
        return RPC_E_DISCONNECTED;
    const QString name = instanceBusName(m_class, givenBusName);
    if (name.isEmpty())
        return E_INVALIDARG;

    // The object must be there before anyone can find the name.
    if (!exportObject(m_class.objectPath, object))
        return E_FAIL;
    m_object = object;

    // The creator is waiting for the name, so it is certainly on the bus now.
    if (m_class.instancing == Instancing::PerObject) {
        if (const qint64 pid = creatorPidOf(m_class.busName, name))
            resolveCreator(pid);
    }

    // Named before the claim: waiting for its answer runs the event loop, and a creator that
    // saw the name appear may already be asking for references to this object.
    m_busName = name;
    switch (claimBusName(name, false, m_bus)) {
    case ClaimResult::Claimed:
        break;
    case ClaimResult::Queued:
    case ClaimResult::Taken:
        m_busName.clear();
        unexportObject(m_class.objectPath);
        m_object = nullptr;
        if (m_class.instancing == Instancing::SingleInstance) {
            // The running one takes over; its answer does not change that this one must end.
            AutomationObject holder(AutomationRef(name, m_class.objectPath), m_class, m_bus);
            holder.setTimeout(kActivateTimeoutMs);
            holder.call(QStringLiteral("Activate"));
            return S_FALSE;
        }
        return E_FAIL;
    case ClaimResult::Failed:
        m_busName.clear();
        unexportObject(m_class.objectPath);
        m_object = nullptr;
        return E_FAIL;
    }

    if (!m_class.activeBusName.isEmpty() && m_class.activeBusName != name) {
        const ClaimResult active = claimBusName(m_class.activeBusName, true, m_bus);
        m_claimedActive = active == ClaimResult::Claimed || active == ClaimResult::Queued;
    }
    // A creator that left before we could watch it.
    postDeferred(this, [this] { reconsider(); });
    return S_OK;
}

quint32 AutomationServer::serveUnnamed(QObject *object)
{
    registerAutomationTypes();
    if (!object)
        return E_POINTER;
    if (!m_busName.isEmpty() || m_withdrawn)
        return E_UNEXPECTED;
    if (!m_bus.isConnected())
        return RPC_E_DISCONNECTED;
    if (!exportObject(m_class.objectPath, object))
        return E_FAIL;
    m_object = object;
    m_busName = m_bus.baseService();
    m_endsWithLastClient = false;
    return S_OK;
}

bool AutomationServer::exportObject(const QString &path, QObject *object,
                                    QDBusConnection::RegisterOptions options)
{
    registerAutomationTypes();
    if (!object || m_withdrawn || !m_bus.registerObject(path, object, options))
        return false;
    if (!m_exportedPaths.contains(path))
        m_exportedPaths << path;
    return true;
}

void AutomationServer::unexportObject(const QString &path)
{
    m_bus.unregisterObject(path);
    m_exportedPaths.removeAll(path);
}

AutomationRef AutomationServer::reference() const
{
    return reference(m_class.objectPath);
}

AutomationRef AutomationServer::reference(const QString &path) const
{
    if (m_busName.isEmpty())
        return {};
    return AutomationRef(m_busName, path);
}

bool AutomationServer::isOwnName(const QString &name) const
{
    if (name.isEmpty())
        return false;
    return name == m_bus.baseService() || name == m_busName ||
           (m_claimedActive && name == m_class.activeBusName);
}

QObject *AutomationServer::localObject(const AutomationRef &ref) const
{
    if (!isOwnName(ref.busName) || ref.path().isEmpty())
        return nullptr;
    if (ref.busName == m_class.activeBusName && !ownsActiveName())
        return nullptr;
    return m_bus.objectRegisteredAt(ref.path());
}

bool AutomationServer::ownsActiveName() const
{
    if (!m_claimedActive)
        return false;
    const AutomationReply owner =
        callBusDaemon(QStringLiteral("GetNameOwner"), {m_class.activeBusName}, m_bus);
    return owner.delivered() && owner.text(0) == m_bus.baseService();
}

// ---------------------------------------------------------------------------------------------
// Lifetime

void AutomationServer::setEndsWithLastClient(bool ends)
{
    m_endsWithLastClient = ends;
    if (ends)
        postDeferred(this, [this] { reconsider(); });
}

void AutomationServer::noteCaller(const QDBusMessage &message)
{
    noteCaller(message.service());
}

void AutomationServer::noteCaller(const QString &uniqueName)
{
    if (uniqueName.isEmpty() || m_clients.contains(uniqueName))
        return;
    if (m_tracking == CallerTracking::EveryCaller || !m_hadClient)
        addClient(uniqueName, RoleCaller);
}

void AutomationServer::setController(const AutomationRef &ref)
{
    const AutomationRef previous = m_controller;
    m_controller = ref;
    if (!previous.isNull() && previous.busName != ref.busName)
        dropRole(previous.busName, RoleController);
    if (!ref.isNull())
        addClient(ref.busName, RoleController);
    postDeferred(this, [this] { reconsider(); });
}

QStringList AutomationServer::clients() const
{
    QStringList names = m_clients.keys();
    names.sort();
    return names;
}

void AutomationServer::addClient(const QString &name, int role)
{
    // A reference to ourselves must not keep us alive.
    if (name.isEmpty() || isOwnName(name))
        return;
    m_hadClient = true;
    const bool fresh = !m_clients.contains(name);
    m_clients[name] |= role;
    if (!fresh)
        return;
    // Watch first, then ask: a client that leaves in between is still noticed.
    m_watcher->addWatchedService(name);
    const AutomationReply owned = callBusDaemon(QStringLiteral("NameHasOwner"), {name}, m_bus);
    if (owned.delivered() && !owned.value(0).toBool())
        onServiceGone(name);
}

void AutomationServer::dropRole(const QString &name, int role)
{
    auto it = m_clients.find(name);
    if (it == m_clients.end())
        return;
    *it &= ~role;
    if (*it == 0) {
        m_clients.erase(it);
        m_watcher->removeWatchedService(name);
    }
}

void AutomationServer::onServiceGone(const QString &name)
{
    if (!m_clients.remove(name))
        return;
    m_watcher->removeWatchedService(name);
    reconsider();
}

void AutomationServer::resolveCreator(qint64 pid)
{
    // Every connection of the creator's process counts: it has left when all have.
    const AutomationReply names = callBusDaemon(QStringLiteral("ListNames"), {}, m_bus);
    QStringList unique;
    if (names.delivered()) {
        for (const QString &n : names.value(0).toStringList()) {
            if (n.startsWith(QLatin1Char(':')) && n != m_bus.baseService())
                unique << n;
        }
    }
    QList<QDBusPendingCall> pids;
    for (const QString &n : std::as_const(unique)) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
        m.setArguments({n});
        pids << m_bus.asyncCall(m, defaultAutomationTimeout());
    }
    waitForReplies(pids);
    QStringList creator;
    for (qsizetype i = 0; i < pids.size(); ++i) {
        const QDBusMessage reply = pids[i].reply();
        if (reply.type() == QDBusMessage::ReplyMessage &&
            reply.arguments().value(0).toLongLong() == pid)
            creator << unique[i];
    }
    m_hadClient = true;
    if (!creator.isEmpty()) {
        for (const QString &n : std::as_const(creator))
            addClient(n, RoleCreator);
        return;
    }
    if (processHasEnded(pid))
        return; // gone already: the deferred check after publishing ends us
    // A creator without a connection of its own (a script driving a bus tool): watch the
    // process itself.
    m_creatorPid = pid;
    m_creatorPoll = new QTimer(this);
    m_creatorPoll->setInterval(1000);
    connect(m_creatorPoll, &QTimer::timeout, this, &AutomationServer::checkCreatorProcess);
    m_creatorPoll->start();
}

void AutomationServer::checkCreatorProcess()
{
    if (m_creatorPid == 0 || !processHasEnded(m_creatorPid))
        return;
    m_creatorPid = 0;
    m_creatorPoll->stop();
    reconsider();
}

void AutomationServer::withdraw()
{
    if (m_withdrawn)
        return;
    m_withdrawn = true;
    m_ended = true;
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it)
        m_watcher->removeWatchedService(it.key());
    m_clients.clear();
    m_creatorPid = 0;
    if (m_creatorPoll)
        m_creatorPoll->stop();

    QStringList names;
    // The connection's own name is not released: it goes with the connection.
    if (!m_busName.isEmpty() && m_busName != m_bus.baseService())
        names << m_busName;
    if (m_claimedActive)
        names << m_class.activeBusName;
    m_claimedActive = false;
    if (!m_bus.isConnected() || names.isEmpty()) {
        unexportAll();
        emit withdrawn();
        return;
    }
    // Not waited for here: a wait would run other calls in the middle of ending. The objects
    // stay until the bus has let the names go, so that every call sent to a name before that is
    // answered by its object (which refuses it), not by "no such object" from a program that
    // has ended meanwhile; the bus answers any later one with "no such name".
    QList<QDBusPendingCall> releases;
    for (const QString &name : std::as_const(names)) {
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReleaseName"));
        m.setArguments({name});
        releases << m_bus.asyncCall(m, defaultAutomationTimeout());
    }
    // The bus answers in order: the last answer comes after every name has gone.
    auto *released = new QDBusPendingCallWatcher(releases.last(), this);
    connect(released, &QDBusPendingCallWatcher::finished, this, [this, released] {
        released->deleteLater();
        unexportAll();
        emit withdrawn();
    });
}

void AutomationServer::unexportAll()
{
    if (m_bus.isConnected()) {
        for (const QString &path : std::as_const(m_exportedPaths))
            m_bus.unregisterObject(path);
    }
    m_exportedPaths.clear();
    m_object = nullptr;
}

void AutomationServer::reconsider()
{
    if (m_ended || !m_endsWithLastClient || !m_hadClient)
        return;
    if (!m_clients.isEmpty() || m_creatorPid != 0)
        return;
    if (m_visibleCheck && m_visibleCheck())
        return;
    m_ended = true;
    emit lastClientGone();
    if (m_endAction)
        m_endAction();
    else
        endApplication(0);
}

ServedObject::ServedObject(AutomationServer *server, QObject *parent)
    : QObject(parent), m_server(server)
{}

bool ServedObject::answering()
{
    if (isClosing())
        return false;
    noteCaller();
    return true;
}

bool ServedObject::isClosing() const
{
    return m_closed || (m_server && m_server->isWithdrawn());
}

void ServedObject::noteCaller()
{
    if (m_server && calledFromDBus())
        m_server->noteCaller(message());
}

AutomationObject ServedObject::takeController(const AutomationRef &controller)
{
    if (m_server)
        m_server->setController(controller);
    if (controller.isNull())
        return AutomationObject();
    const QDBusConnection bus = m_server ? m_server->connection() : QDBusConnection::sessionBus();
    return AutomationObject(controller, AutomationClasses::interfaceServing(controller), bus);
}

} // namespace lumora

#include "automationserver.moc"
