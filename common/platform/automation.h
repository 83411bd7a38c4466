#pragma once

// The suite's object automation over the session bus: object references, the automation
// classes, client calls with time-outs, the running object table and object creation.
//
// Every call below that waits (call, property, createObject, findRunningObject, ...) runs a
// local event loop that leaves out user input but keeps timers, painting and incoming bus calls
// going. The calling program may therefore be re-entered: an automation handler of its own can
// run, or a timer can fire, while it waits. Never hold iterators, raw pointers into lists or
// half-done state across such a call, and guard handlers that must not nest (ReentrancyGuard).
// None of these calls ever blocks the thread with QDBus::Block, so a call-back from the callee
// into the waiting caller is served instead of deadlocking both.

#include "platform/statuscodes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QLatin1String>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <utility>

namespace lumora {

// A reference to an automation object ("dispatch interface"): the bus name that serves it and
// its object path. On the bus it is the struct (so). The null reference (no bus name) travels
// as ("", "/") and clears what it is given to.
struct AutomationRef
{
    QString busName;
    QDBusObjectPath objectPath{QStringLiteral("/")};

    AutomationRef() = default;
    AutomationRef(const QString &name, const QString &path)
        : busName(name), objectPath(path.isEmpty() ? QStringLiteral("/") : path)
    {}
    bool isNull() const { return busName.isEmpty(); }
    QString path() const { return objectPath.path(); }
    bool operator==(const AutomationRef &other) const
    {
        return busName == other.busName && objectPath.path() == other.objectPath.path();
    }
};

QDBusArgument &operator<<(QDBusArgument &argument, const AutomationRef &ref);
const QDBusArgument &operator>>(const QDBusArgument &argument, AutomationRef &ref);

// Registers AutomationRef and QDBusObjectPath with the meta-type system and Qt D-Bus. Must run
// before an object whose members use them is exported (or they drop out of introspection) and
// before they are sent; every function of this layer calls it itself, so programs rarely need to.
void registerAutomationTypes();

enum class Instancing
{
    SingleInstance, // one process serves every client under the class's bus name
    PerObject,      // each created object is a process of its own
};

// An automation class as the bus sees it.
struct AutomationClass
{
    QString className;     // "Lumora.Portfolio": how clients name it
    QString busName;       // "org.vantre.Lumora.Portfolio": the name, or the prefix of instances
    QString objectPath;    // "/Portfolio"
    QString interfaceName; // "org.vantre.Lumora.Portfolio"
    QString binaryName;    // "album": the program that serves it, in the programs' folder
    Instancing instancing = Instancing::PerObject;
    QString activeBusName;        // the name of the class's active object, empty when it has none
    bool dbusActivatable = false; // started by the bus (StartServiceByName)
};

namespace AutomationClasses {
const AutomationClass &library();   // shelf
const AutomationClass &portfolio(); // album
const AutomationClass &picture();   // retouch
const AutomationClass &slideShow(); // slide
const AutomationClass &grabber();   // grabber
const QList<AutomationClass> &all();
// The interface of the class whose program serves the reference (its main object), known by
// its bus name; empty for a name no class has.
QString interfaceServing(const AutomationRef &ref);
} // namespace AutomationClasses

// Interfaces and paths of the objects that the classes hand out besides their main one.
inline constexpr QLatin1String kSlideShowPropertiesPath("/SlideShow/Properties");
inline constexpr QLatin1String
    kSlideShowPropertiesInterface("org.vantre.Lumora.SlideShowProperties");
inline constexpr QLatin1String kGrabberCameraInterface("org.vantre.Grabber.App.Camera");
inline constexpr QLatin1String kGrabberPictureInterface("org.vantre.Grabber.App.Picture");

// Class lookup by name, ignoring letter case; nullptr when no class has the name.
const AutomationClass *findAutomationClass(const QString &className);

// The outcome of a client call: the transport's verdict and the values the object returned.
class AutomationReply
{
public:
    AutomationReply() = default;
    // A reply message, or an error message turned into a failure status. statusFirst: the
    // member answers a status code as its first value (every automation method but those
    // without result).
    static AutomationReply fromMessage(const QDBusMessage &message, bool statusFirst);
    static AutomationReply failure(quint32 status, const QString &errorName = {},
                                   const QString &errorMessage = {});

    // The transport's failure if the call did not get through; else the member's own status
    // (its first value, for methods that answer one); else S_OK.
    quint32 status() const;
    bool succeeded() const { return lumora::succeeded(status()); }
    // S_OK when a reply came back, else why not (time-out, program gone, no such member, ...).
    quint32 transportStatus() const { return m_transport; }
    bool delivered() const { return m_transport == S_OK; }

    // Every value of the reply in order; for a method with a status, values()[0] is the status
    // and the out-values follow. A (so) value is already a AutomationRef.
    const QVariantList &values() const { return m_values; }
    QVariant value(int index) const { return m_values.value(index); }
    template <typename T> T valueAs(int index) const
    {
        return m_values.value(index).template value<T>();
    }
    QString text(int index) const { return valueAs<QString>(index); }
    AutomationRef reference(int index) const { return valueAs<AutomationRef>(index); }

    QString errorName() const { return m_errorName; }
    QString errorMessage() const { return m_errorMessage; }

private:
    quint32 m_transport = E_UNEXPECTED;
    bool m_statusFirst = false;
    QVariantList m_values;
    QString m_errorName;
    QString m_errorMessage;
};

// The status a bus error stands for: time-out, program gone, unknown member, bad arguments, ...
quint32 statusFromDBusError(const QString &errorName);

// The time-out of a client call that does not set its own (30 s unless changed).
int defaultAutomationTimeout();
void setDefaultAutomationTimeout(int ms);

// A client's connection to one automation object: a reference plus the interface to speak.
// Copyable and cheap; a default-constructed one is null and every call on it answers E_POINTER.
class AutomationObject
{
public:
    AutomationObject();
    AutomationObject(const AutomationRef &ref, const QString &interfaceName,
                     const QDBusConnection &bus = QDBusConnection::sessionBus());
    // The class's main object under the given reference.
    AutomationObject(const AutomationRef &ref, const AutomationClass &cls,
                     const QDBusConnection &bus = QDBusConnection::sessionBus());

    bool isNull() const { return m_ref.isNull(); }
    const AutomationRef &reference() const { return m_ref; }
    const QString &interfaceName() const { return m_interface; }
    void release(); // becomes null

    // Time-out of each call in milliseconds; 0 means the default.
    int timeout() const;
    void setTimeout(int ms) { m_timeout = ms; }

    // Calls a method and waits for the answer (local event loop, see above). The first value
    // of a method's answer is its status; members that answer nothing give S_OK.
    AutomationReply call(const QString &method, const QVariantList &args = {}) const;
    template <typename... Args> AutomationReply invoke(const QString &method, Args &&...args) const
    {
        return call(method, QVariantList{QVariant::fromValue(std::forward<Args>(args))...});
    }
    // The same without waiting: wait on the pending call with replyOf() or a watcher.
    QDBusPendingCall asyncCall(const QString &method, const QVariantList &args = {}) const;
    static AutomationReply replyOf(const QDBusPendingCall &call, bool statusFirst = true);

    // Property read: values()[0] is the value. Write: the transport's status.
    AutomationReply property(const QString &name) const;
    QDBusPendingCall asyncProperty(const QString &name) const;
    static AutomationReply propertyReplyOf(const QDBusPendingCall &call);
    quint32 setProperty(const QString &name, const QVariant &value) const;

private:
    QDBusMessage methodCall(const QString &method, const QVariantList &args) const;
    QDBusMessage propertyGet(const QString &name) const;

    AutomationRef m_ref;
    QString m_interface;
    QDBusConnection m_bus;
    int m_timeout = 0;
};

// Waits for a pending call (local event loop, see above) and returns its reply or error message.
QDBusMessage waitForReply(const QDBusPendingCall &call);
// Waits until every one of the calls has finished, all in one local event loop.
void waitForReplies(const QList<QDBusPendingCall> &calls);

// A call to the bus itself (org.freedesktop.DBus: ListNames, NameHasOwner, RequestName, ...).
AutomationReply callBusDaemon(const QString &method, const QVariantList &args = {},
                              const QDBusConnection &bus = QDBusConnection::sessionBus(),
                              int timeoutMs = 0);

// The running object table: the running objects of a class are the bus names under its prefix.
struct RunningObjects
{
    quint32 status = E_FAIL;
    QList<AutomationRef> objects; // sorted by bus name
};
RunningObjects runningObjects(const AutomationClass &cls,
                              const QDBusConnection &bus = QDBusConnection::sessionBus(),
                              int timeoutMs = 0);

struct FindResult
{
    quint32 status = OLE_E_NOTRUNNING;
    AutomationRef ref;
};
// Finds the running object whose text property (AlbumID, PicID) equals the key ignoring letter
// case. The properties of all running objects are read at once, so the search costs one round
// of calls however many objects run; an object that does not answer within the time-out is
// passed over. OLE_E_NOTRUNNING when none matches.
FindResult findRunningObject(const AutomationClass &cls, const QString &keyProperty,
                             const QString &key,
                             const QDBusConnection &bus = QDBusConnection::sessionBus(),
                             int timeoutMs = 0);

// The class's active object (the process that owns the active name), pinned to that process.
// MK_E_UNAVAILABLE when there is none.
FindResult activeObject(const AutomationClass &cls,
                        const QDBusConnection &bus = QDBusConnection::sessionBus());

// Creating an object by starting (or finding) its program.
inline constexpr int kCreateWaitMs = 10000;
struct CreateResult
{
    quint32 status = E_FAIL;
    AutomationRef ref;
    qint64 pid = 0; // the started program, when this call started one
};
// Per-object class: picks the fresh name <bus name>.c<our PID>_<n>, watches for it, starts the
// class's program from the programs' folder with --automation --busname NAME and waits for
// the name. Single-instance class: the running one if its name is owned; else the bus starts
// it (activatable classes) or we start the program with --automation. CO_E_CLASSSTRING when the
// program does not exist; CO_E_SERVER_EXEC_FAILURE when it ends or does not claim its name in
// time (a program that is late is ended).
CreateResult createObject(const AutomationClass &cls, int waitMs = kCreateWaitMs,
                          const QDBusConnection &bus = QDBusConnection::sessionBus());
// By class name; CO_E_CLASSSTRING for an unknown name.
CreateResult createObject(const QString &className, int waitMs = kCreateWaitMs,
                          const QDBusConnection &bus = QDBusConnection::sessionBus());

// Whether the process has ended (also when it was not reaped yet).
bool processHasEnded(qint64 pid);

// Where the suite's programs are: the folder set here, else $LUMORA_PROGRAM_DIR, else the
// running program's own folder.
QString programFolder();
void setProgramFolder(const QString &folder); // empty: back to the default

// Runs the request on the event loop after the current automation call has returned (the
// deferred requests of long operations). The request is dropped if the context dies first.
void postDeferred(QObject *context, std::function<void()> request);

// Counts how deeply a handler is entered. Handlers are re-entered when they wait on a client
// call (see above); one that must not nest answers E_BUSY or defers its work when isNested().
//     ReentrancyGuard guard(m_depth);
//     if (guard.isNested()) return E_BUSY;
class ReentrancyGuard
{
public:
    explicit ReentrancyGuard(int &depth) : m_depth(depth) { ++m_depth; }
    ~ReentrancyGuard() { --m_depth; }
    ReentrancyGuard(const ReentrancyGuard &) = delete;
    ReentrancyGuard &operator=(const ReentrancyGuard &) = delete;
    bool isNested() const { return m_depth > 1; }

private:
    int &m_depth;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::AutomationRef)
