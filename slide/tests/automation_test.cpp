// Real slide processes on the test's private bus, started and driven as the album window and
// the library drive them: the settings object, the active object, ShowAlbum, the end of a
// show, and the launcher the other programs start a show with.

#include "slidetest.h"

#include "dialogs/slideshowlauncher.h"
#include "platform/automation.h"
#include "platform/automationserver.h"
#include "platform/settings.h"
#include "platform/statuscodes.h"
#include "slide/slidedoc.h"
#include "slide/slideframe.h"
#include "slide/slideshowobject.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kSlideTitle = QStringLiteral("Lumora Slide Show");

// The show's profile, as another program reads it.
QVariant profileValue(const char *key)
{
    return Settings::valueOf(kSlideTitle, QStringLiteral("Settings"), QLatin1String(key));
}

qint64 pidOf(const QString &busName)
{
    return callBusDaemon(QStringLiteral("GetConnectionUnixProcessID"), {busName})
        .value(0)
        .toLongLong();
}

class SlideProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setProgramFolder(binDir());
        // Each test starts from the show's defaults.
        QSettings(QCoreApplication::organizationName(), kSlideTitle)
            .remove(QStringLiteral("Settings"));
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        addJpegPicture(m_dbPath, m_albumId, makeJpeg(320, 240, Qt::red));
        addJpegPicture(m_dbPath, m_albumId, makeJpeg(320, 240, Qt::blue));
    }
    void TearDown() override
    {
        SlideShowLauncher::setOptionsRunner({});
        for (const qint64 pid : m_pids) {
            if (!processHasEnded(pid))
                ::kill(pid_t(pid), SIGTERM);
            EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "slide " << pid;
        }
        setProgramFolder({});
        m_messages.take();
    }

    AutomationObject create()
    {
        const CreateResult created = createObject(AutomationClasses::slideShow());
        EXPECT_EQ(created.status, S_OK) << statusName(created.status);
        m_pids << created.pid;
        return AutomationObject(created.ref, AutomationClasses::slideShow());
    }
    static AutomationObject settingsOf(const AutomationObject &show)
    {
        const AutomationReply reply = show.property(QStringLiteral("Properties"));
        EXPECT_TRUE(reply.delivered()) << statusName(reply.status());
        return AutomationObject(reply.reference(0), QString(kSlideShowPropertiesInterface));
    }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    QList<qint64> m_pids;
};

TEST_F(SlideProcesses, SettingsReachTheProfileOnlyThroughAPutOfTheShowsOwnObject)
{
    const AutomationObject show = create();
    const AutomationObject other = create();
    ASSERT_FALSE(show.isNull());
    EXPECT_TRUE(show.property(QStringLiteral("AlbumID")).text(0).isEmpty());
    const AutomationObject settings = settingsOf(show);
    EXPECT_EQ(settings.reference(),
              AutomationRef(show.reference().busName, QString(kSlideShowPropertiesPath)));
    EXPECT_EQ(settings.property(QStringLiteral("Delay")).value(0).toInt(), 5000);
    EXPECT_TRUE(settings.property(QStringLiteral("AutoShow")).value(0).toBool());
    EXPECT_FALSE(settings.property(QStringLiteral("AutoRepeat")).value(0).toBool());

    EXPECT_EQ(settings.setProperty(QStringLiteral("Delay"), 7000), S_OK);
    EXPECT_EQ(settings.setProperty(QStringLiteral("AutoRepeat"), true), S_OK);
    EXPECT_EQ(settings.property(QStringLiteral("Delay")).value(0).toInt(), 7000);
    EXPECT_FALSE(profileValue("Delay").isValid()) << "a write reached the profile by itself";

    // Objects that are not this show's settings object change nothing.
    const AutomationRef foreign[] = {
        show.reference(),              // the show itself
        settingsOf(other).reference(), // another show's settings
        AutomationRef(),               // none
        AutomationRef(show.reference().busName, QStringLiteral("/SlideShow/Nothing")),
    };
    for (const AutomationRef &ref : foreign) {
        EXPECT_EQ(show.setProperty(QStringLiteral("Properties"), QVariant::fromValue(ref)), S_OK);
        EXPECT_FALSE(profileValue("Delay").isValid()) << qPrintable(ref.busName + ref.path());
    }

    ASSERT_EQ(
        show.setProperty(QStringLiteral("Properties"), QVariant::fromValue(settings.reference())),
        S_OK);
    EXPECT_EQ(profileValue("Delay").toInt(), 7000);
    EXPECT_EQ(profileValue("AutoRepeat").toInt(), 1);
    EXPECT_EQ(profileValue("AutoShow").toInt(), 1);
    // A show started afterwards begins with what was kept.
    const AutomationObject later = create();
    EXPECT_EQ(settingsOf(later).property(QStringLiteral("Delay")).value(0).toInt(), 7000);
    for (const AutomationObject &o : {show, other, later})
        o.call(QStringLiteral("Close"));
}

TEST_F(SlideProcesses, TheFirstShowIsTheActiveObjectUntilItEnds)
{
    const AutomationObject first = create();
    const AutomationObject second = create();
    ASSERT_FALSE(second.isNull());
    FindResult active = activeObject(AutomationClasses::slideShow());
    ASSERT_EQ(active.status, S_OK);
    EXPECT_EQ(pidOf(active.ref.busName), m_pids[0]);
    first.call(QStringLiteral("Close"));
    ASSERT_TRUE(waitUntil([&] { return processHasEnded(m_pids[0]); }));
    ASSERT_TRUE(waitUntil([&] {
        active = activeObject(AutomationClasses::slideShow());
        return active.status == S_OK && pidOf(active.ref.busName) == m_pids[1];
    })) << "the active name did not pass to the next show";
    second.call(QStringLiteral("Close"));
}

TEST_F(SlideProcesses, ShowAlbumAnswersAndTheEndOfTheShowEndsTheProgram)
{
    const AutomationObject show = create();
    const qint64 pid = m_pids.back();
    auto showAlbum = [&](const QString &db, const QString &id) {
        return show.invoke(QStringLiteral("ShowAlbum"), db, id, QStringLiteral("Holidays"))
            .status();
    };
    EXPECT_EQ(showAlbum(m_dir.filePath(QStringLiteral("missing.mdb")), m_albumId), E_FAIL);
    EXPECT_EQ(showAlbum(m_dbPath, QStringLiteral("nosuch")), E_FAIL);
    EXPECT_TRUE(show.property(QStringLiteral("AlbumID")).text(0).isEmpty());
    EXPECT_FALSE(processHasEnded(pid));

    // Every tick moves on; past the second picture the show, and the program, end.
    const AutomationObject settings = settingsOf(show);
    ASSERT_EQ(settings.setProperty(QStringLiteral("Delay"), 0), S_OK);
    ASSERT_EQ(settings.setProperty(QStringLiteral("AutoRepeat"), false), S_OK);
    ASSERT_EQ(
        show.setProperty(QStringLiteral("Properties"), QVariant::fromValue(settings.reference())),
        S_OK);
    ASSERT_EQ(showAlbum(m_dbPath, m_albumId.toUpper()), S_OK);
    EXPECT_EQ(show.property(QStringLiteral("AlbumID")).text(0), m_albumId);
    EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "the show did not end";

    // An album without a readable picture ends the program at once.
    const QString unreadable = addAlbum(m_dbPath, QStringLiteral("Broken"));
    addUnreadablePicture(m_dbPath, unreadable, Unreadable::NoImage);
    addUnreadablePicture(m_dbPath, unreadable, Unreadable::DamagedBytes);
    const AutomationObject next = create();
    EXPECT_EQ(next.invoke(QStringLiteral("ShowAlbum"), m_dbPath, unreadable, QString()).status(),
              S_OK);
    const qint64 nextPid = m_pids.back();
    EXPECT_TRUE(waitUntil([nextPid] { return processHasEnded(nextPid); }, 5000));
}

TEST_F(SlideProcesses, LauncherCancelIsSilentAndOtherFailuresAreReported)
{
    AutomationObject connection;
    int asked = 0;
    SlideShowLauncher::setOptionsRunner([&](QWidget *, SlideShowSettings &settings) {
        ++asked;
        EXPECT_EQ(settings, SlideShowSettings()) << "not the show's settings";
        return false;
    });
    EXPECT_EQ(SlideShowLauncher::start(connection, m_dbPath, m_albumId, QStringLiteral("Holidays"),
                                       nullptr),
              E_CANCELLED);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_messages.take().empty()) << "the cancel was reported";
    ASSERT_FALSE(connection.isNull()) << "the show started for the options was not kept";
    const qint64 pid = pidOf(connection.reference().busName);
    m_pids << pid;
    EXPECT_TRUE(connection.property(QStringLiteral("AlbumID")).text(0).isEmpty());

    // Accepted, but the album is not there: the show is closed and the failure shown.
    SlideShowLauncher::setOptionsRunner([](QWidget *, SlideShowSettings &) { return true; });
    EXPECT_EQ(SlideShowLauncher::start(connection, m_dbPath, QStringLiteral("nosuch"),
                                       QStringLiteral("Nothing"), nullptr),
              E_FAIL);
    const auto boxes = m_messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to start the slide show"));
    EXPECT_EQ(boxes[0].severity, Severity::Warning);
    EXPECT_TRUE(connection.isNull());
    EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "the failed show stayed";
}

TEST_F(SlideProcesses, LauncherReplacesAShowThatIsClosing)
{
    SlideShowLauncher::setOptionsRunner([](QWidget *, SlideShowSettings &settings) {
        settings.autoShow = false;
        return true;
    });
    // A show served here that has been told to close: it is still on the bus and answers for
    // its album (with none), but hands out no settings any more.
    CSlideFrame frame;
    AutomationServer server(AutomationClasses::slideShow());
    server.setLastClientGoneAction([] {}); // the test program stays
    auto *object = new SlideShowObject(frame.document(), &server, &server);
    ASSERT_EQ(server.publish(object), S_OK);
    ASSERT_TRUE(
        server.exportObject(QString(kSlideShowPropertiesPath), frame.document()->properties()));
    object->Close();
    QDBusConnection client =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("launcher"));
    ASSERT_TRUE(client.isConnected());
    {
        AutomationObject connection(server.reference(), AutomationClasses::slideShow(), client);
        ASSERT_TRUE(connection.property(QStringLiteral("AlbumID")).delivered());
        EXPECT_EQ(SlideShowLauncher::start(connection, m_dbPath, m_albumId,
                                           QStringLiteral("Holidays"), nullptr, client),
                  S_OK);
        ASSERT_FALSE(connection.isNull());
        const qint64 replacement = pidOf(connection.reference().busName);
        EXPECT_NE(replacement, QCoreApplication::applicationPid()) << "kept the closing show";
        if (replacement > 0)
            m_pids << replacement;
        EXPECT_EQ(connection.property(QStringLiteral("AlbumID")).text(0), m_albumId);
        EXPECT_TRUE(m_messages.take().empty());
        connection.call(QStringLiteral("Close"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("launcher"));
}

} // namespace
