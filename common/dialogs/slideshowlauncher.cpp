#include "dialogs/slideshowlauncher.h"

#include "imaging/usermessage.h"
#include "platform/statuscodes.h"

#include <QDBusPendingCall>

namespace lumora::SlideShowLauncher {

namespace {

constexpr int kMessageShowFailed = 16020; // "Failed to start the slide show"

OptionsRunner &optionsOverride()
{
    static OptionsRunner runner;
    return runner;
}

bool runOptions(QWidget *parent, SlideShowSettings &settings)
{
    if (optionsOverride())
        return optionsOverride()(parent, settings);
    SlideShowOptionsDialog dialog(parent, &settings);
    return dialog.exec() == QDialog::Accepted;
}

// A show whose program has ended (or is ending) no longer answers for its album.
bool answers(const AutomationObject &show)
{
    return show.property(QStringLiteral("AlbumID")).delivered();
}

// A new show: started now, for this caller.
quint32 createShow(AutomationObject &connection, const QDBusConnection &bus)
{
    const AutomationClass &cls = AutomationClasses::slideShow();
    const CreateResult created = createObject(cls, kCreateWaitMs, bus);
    if (failed(created.status))
        return created.status;
    connection = AutomationObject(created.ref, cls, bus);
    return S_OK;
}

// The remembered show while it answers; else the class's active object; else a new show.
// `created`: the show was started now.
quint32 connectToShow(AutomationObject &connection, const QDBusConnection &bus, bool &created)
{
    created = false;
    if (!connection.isNull()) {
        if (answers(connection))
            return S_OK;
        connection.release();
    }
    const AutomationClass &cls = AutomationClasses::slideShow();
    const FindResult active = activeObject(cls, bus);
    if (active.status == S_OK) {
        AutomationObject candidate(active.ref, cls, bus);
        if (answers(candidate)) {
            connection = candidate;
            return S_OK;
        }
    }
    created = true;
    return createShow(connection, bus);
}

// The value of a property read, or why it could not be read as that type.
template <typename T> quint32 readValue(const QDBusPendingCall &call, T &out)
{
    const AutomationReply reply = AutomationObject::propertyReplyOf(call);
    if (!reply.delivered())
        return reply.transportStatus();
    const QVariant value = reply.value(0);
    if (!value.canConvert<T>())
        return DISP_E_TYPEMISMATCH;
    out = value.value<T>();
    return S_OK;
}

quint32 launch(AutomationObject &connection, const QString &databasePath, const QString &albumId,
               const QString &albumName, QWidget *parent, const QDBusConnection &bus)
{
    bool created = false;
    if (const quint32 status = connectToShow(connection, bus, created); failed(status))
        return status;

    AutomationReply properties = connection.property(QStringLiteral("Properties"));
    if (!created && (!properties.delivered() || properties.reference(0).isNull())) {
        // A show that is closing still answers for a moment, but hands out no settings: it is
        // replaced by a new one.
        connection.release();
        if (const quint32 status = createShow(connection, bus); failed(status))
            return status;
        properties = connection.property(QStringLiteral("Properties"));
    }
    if (!properties.delivered())
        return properties.transportStatus();
    const AutomationRef settingsRef = properties.reference(0);
    if (settingsRef.isNull())
        return E_FAIL;
    const AutomationObject settingsObject(settingsRef, QString(kSlideShowPropertiesInterface), bus);
    // The three reads go out together: one round trip.
    const QDBusPendingCall delayCall = settingsObject.asyncProperty(QStringLiteral("Delay"));
    const QDBusPendingCall showCall = settingsObject.asyncProperty(QStringLiteral("AutoShow"));
    const QDBusPendingCall repeatCall = settingsObject.asyncProperty(QStringLiteral("AutoRepeat"));
    waitForReplies({delayCall, showCall, repeatCall});
    SlideShowSettings settings;
    for (const quint32 status :
         {readValue(delayCall, settings.delay), readValue(showCall, settings.autoShow),
          readValue(repeatCall, settings.autoRepeat)}) {
        if (failed(status))
            return status;
    }

    if (!runOptions(parent, settings))
        return E_CANCELLED;

    const quint32 writes[] = {
        settingsObject.setProperty(QStringLiteral("Delay"), settings.delay),
        settingsObject.setProperty(QStringLiteral("AutoShow"), settings.autoShow),
        settingsObject.setProperty(QStringLiteral("AutoRepeat"), settings.autoRepeat),
        // The put of the show's own settings object is what makes it keep them.
        connection.setProperty(QStringLiteral("Properties"), QVariant::fromValue(settingsRef)),
    };
    for (const quint32 status : writes) {
        if (failed(status))
            return status;
    }

    const quint32 shown =
        connection.invoke(QStringLiteral("ShowAlbum"), databasePath, albumId, albumName).status();
    if (failed(shown)) {
        // A show that could not show the album is not kept half set up.
        connection.call(QStringLiteral("Close"));
        connection.release();
    }
    return shown;
}

} // namespace

quint32 start(AutomationObject &connection, const QString &databasePath, const QString &albumId,
              const QString &albumName, QWidget *parent, const QDBusConnection &bus)
{
    const quint32 status = launch(connection, databasePath, albumId, albumName, parent, bus);
    if (failed(status) && status != E_CANCELLED) {
        UserMessage::post(kMessageShowFailed, Severity::Warning);
        UserMessage::flush();
    }
    return status;
}

void closeShow(AutomationObject &connection)
{
    if (connection.isNull())
        return;
    // A show that has ended already answers with an error; there is nothing more to do then.
    connection.call(QStringLiteral("Close"));
    connection.release();
}

void setOptionsRunner(OptionsRunner runner)
{
    optionsOverride() = std::move(runner);
}

} // namespace lumora::SlideShowLauncher
