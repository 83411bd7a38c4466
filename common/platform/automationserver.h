#pragma once

// The serving side of automation: publishing a program's object under its bus name and the
// lifetime of a hidden server, which ends when its last client leaves the bus.
//
// Handlers of exported objects run on the user-interface thread between other events, and may
// be re-entered whenever they (or anything they call) wait on a client call; see automation.h.
// Long work is never done inside a handler: copy the arguments, postDeferred() the work and
// answer at once.

#include "platform/automation.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QDBusMessage;
class QDBusServiceWatcher;
class QTimer;

namespace lumora {

// Whether the text is a well-known bus name (dot-separated elements of letters, digits, '_'
// and '-', none starting with a digit, at most 255 characters).
bool isValidBusName(const QString &name);

// The name a server of a per-object class claims: the name its creator gave (which must lie
// under the class's bus name), else <class bus name>.p<PID>. Empty for a given name that is not
// one of the class's. A single-instance class always claims its own bus name.
QString instanceBusName(const AutomationClass &cls, const QString &givenName,
                        qint64 pid = 0 /* 0: this process */);
QString instanceBusName(const QString &classBusName, const QString &givenName, qint64 pid = 0);

// The creator's PID in a name of the form <class bus name>.c<PID>_<n>; 0 for any other name.
qint64 creatorPidOf(const QString &classBusName, const QString &busName);

enum class ClaimResult
{
    Claimed, // this connection owns the name now
    Queued,  // another process owns it; the name passes to us when it leaves (queue = true)
    Taken,   // another process owns it
    Failed,  // the bus refused (invalid name, no bus)
};
ClaimResult claimBusName(const QString &name, bool queue = false,
                         const QDBusConnection &bus = QDBusConnection::sessionBus());

// Ends the application when the bus connection ends (org.freedesktop.DBus.Local.Disconnected),
// so that no program outlives its session or a test's private bus.
void quitWhenBusEnds(const QDBusConnection &bus = QDBusConnection::sessionBus());

// Ends the application: every event loop running now returns, and an exec() that has not
// started yet ends as soon as it runs.
void endApplication(int exitCode = 0);

// What the exported objects get: their slots and properties, plus any adaptors.
inline constexpr QDBusConnection::RegisterOptions kExportOptions =
    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
    QDBusConnection::ExportAllSignals | QDBusConnection::ExportAdaptors;

// One per program that serves an automation class.
//
//     AutomationServer server(AutomationClasses::portfolio());
//     server.setVisibleWindowCheck([] { return mainWindow->isVisible(); });
//     if (server.publish(doc, options.busName) != S_OK) return false;
//     // in each method handler (the object derives from QDBusContext):
//     server.noteCaller(message());
//     // in SetController((so) ref):
//     server.setController(ref);
//
// Lifetime: the server's clients are the process that created it (found from the creator's PID
// in a .c<PID>_<n> name: every bus connection of that process, or the process itself when it
// has none), else the first process that calls a method (noteCaller) or, with
// CallerTracking::EveryCaller (the default of single-instance classes, which serve everyone),
// every such process; and the current controller. When the last
// client has left and no window the user can see is open, the server ends (the last-client
// action, by default endApplication()). A server that never had a client stays until its bus
// ends.
class AutomationServer : public QObject
{
    Q_OBJECT
public:
    enum class CallerTracking
    {
        FirstCaller, // the first caller is the client (when no creator is known)
        EveryCaller, // every caller is a client (servers shared by all, such as the camera one)
    };

    explicit AutomationServer(const AutomationClass &cls, QObject *parent = nullptr,
                              const QDBusConnection &bus = QDBusConnection::sessionBus());
    ~AutomationServer() override;

    const AutomationClass &automationClass() const { return m_class; }
    QDBusConnection connection() const { return m_bus; }

    // Exports the object at the class's path, then claims the instance name (and, for a class
    // with an active object, queues for the active name: the first process owns it and it passes
    // to the next when that one ends). S_OK: published. S_FALSE: a single-instance class whose
    // name another process holds; that process was asked to Activate and nothing is published.
    // A failure: nothing is published.
    quint32 publish(QObject *object, const QString &givenBusName = {});
    // Exports the object at the class's path and claims no name: it is reached only through
    // reference(), which names this connection itself, so no program finds it by its class. For
    // a window the user opened, which hands its reference to the programs it starts; the
    // program does not end with its last client. S_OK, or a failure with nothing exported.
    quint32 serveUnnamed(QObject *object);
    // Further objects (cameras, pictures, the slide show's properties) under the same name.
    bool exportObject(const QString &path, QObject *object,
                      QDBusConnection::RegisterOptions options = kExportOptions);
    void unexportObject(const QString &path);

    QString busName() const { return m_busName; } // empty until published
    AutomationRef reference() const;              // the main object
    AutomationRef reference(const QString &path) const;
    // The local object a reference points at when it names one of ours (for a put of an object
    // that must be this program's own); nullptr otherwise.
    QObject *localObject(const AutomationRef &ref) const;
    bool ownsActiveName() const;

    // Lifetime.
    void setCallerTracking(CallerTracking tracking) { m_tracking = tracking; }
    void setVisibleWindowCheck(std::function<bool()> check) { m_visibleCheck = std::move(check); }
    void setLastClientGoneAction(std::function<void()> action) { m_endAction = std::move(action); }
    void setEndsWithLastClient(bool ends); // default true; false for a window the user opened
    void noteCaller(const QDBusMessage &message);
    void noteCaller(const QString &uniqueName);
    void setController(const AutomationRef &ref); // a null reference clears it
    AutomationRef controller() const { return m_controller; }
    QStringList clients() const; // bus names being watched
    bool hadClient() const { return m_hadClient; }

    // The program is ending (its window was closed): no client keeps the server any more, the
    // names are released at once and the objects leave the bus once the bus has let the names
    // go; then withdrawn() is emitted and the program may end. Objects refuse the calls that
    // still reach them once isWithdrawn().
    void withdraw();
    bool isWithdrawn() const { return m_withdrawn; }

public slots:
    // Looks again whether the server should end; call it when a window was hidden or closed.
    void reconsider();

signals:
    void lastClientGone();
    void withdrawn(); // the names are free and the objects off the bus

private:
    enum Role
    {
        RoleCreator = 1,
        RoleCaller = 2,
        RoleController = 4,
    };
    bool isOwnName(const QString &name) const;
    void addClient(const QString &name, int role);
    void dropRole(const QString &name, int role);
    void resolveCreator(qint64 pid);
    void onServiceGone(const QString &name);
    void checkCreatorProcess();
    void unexportAll();

    AutomationClass m_class;
    QDBusConnection m_bus;
    QPointer<QObject> m_object;
    QString m_busName;
    QStringList m_exportedPaths;
    bool m_claimedActive = false;

    CallerTracking m_tracking;
    std::function<bool()> m_visibleCheck;
    std::function<void()> m_endAction;
    bool m_endsWithLastClient = true;
    bool m_hadClient = false;
    bool m_ended = false;
    bool m_withdrawn = false;
    QHash<QString, int> m_clients; // bus name -> roles
    AutomationRef m_controller;
    QDBusServiceWatcher *m_watcher = nullptr;
    qint64 m_creatorPid = 0; // watched as a process when it has no bus connection
    QTimer *m_creatorPoll = nullptr;
};

// What every program's bus object has in common: the server it is published on (null in tests
// that call the members directly), noting each caller for the last-client rule, the closing
// state (Close was called, or the server has withdrawn because the user closed the window: a
// closing object refuses every call) and taking on a controller given over the bus.
class ServedObject : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    explicit ServedObject(AutomationServer *server, QObject *parent = nullptr);

    bool isClosing() const;

protected:
    AutomationServer *server() const { return m_server; }
    // Where a member begins: false once the object is closing (the member then does nothing and
    // answers that it is gone); otherwise the caller is noted and true.
    bool answering();
    // The caller of the member now running, when it came over the bus.
    void noteCaller();
    void markClosed() { m_closed = true; }
    // A connection to the controller on the server's bus (the session bus without one), and the
    // server told of it; null for a null reference.
    AutomationObject takeController(const AutomationRef &controller);

private:
    QPointer<AutomationServer> m_server;
    bool m_closed = false;
};

} // namespace lumora
