// The album window's "Slide Show..." with real slide processes on the test's private bus: the
// show is started, the next command reuses it, and a show that was killed is replaced.

#include "albumtest.h"

#include "album/mainframe.h"
#include "album/slideshowcommand.h"
#include "database/database.h"
#include "dialogs/slideshowlauncher.h"
#include "platform/automation.h"
#include "store/picturestore.h"
#include "testsupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

qint64 pidOf(const QString &busName)
{
    return callBusDaemon(QStringLiteral("GetConnectionUnixProcessID"), {busName})
        .value(0)
        .toLongLong();
}

// The slide processes serving the class now.
QSet<qint64> showProcesses()
{
    QSet<qint64> pids;
    for (const AutomationRef &ref : runningObjects(AutomationClasses::slideShow()).objects)
        pids.insert(pidOf(ref.busName));
    return pids;
}

class AlbumSlideShow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useAlbumStrings();
        setProgramFolder(binDir());
        QSettings(QCoreApplication::organizationName(), QStringLiteral("Lumora Slide Show"))
            .remove(QStringLiteral("Settings"));
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        Database db;
        db.open(m_dbPath);
        AddFileOptions copy;
        copy.copy = true;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(addPictureFile(db, m_albumId, photographPath(), copy), AddFileResult::Added);
        db.close();
        m_frame = CMainFrame::create({m_dbPath, m_albumId});
        // The user picks a show that moves on only when clicked, so it stays while the test runs.
        SlideShowLauncher::setOptionsRunner([this](QWidget *, SlideShowSettings &settings) {
            ++m_asked;
            m_offered = settings;
            settings.autoShow = false;
            return true;
        });
    }
    void TearDown() override
    {
        SlideShowLauncher::setOptionsRunner({});
        if (m_frame)
            SlideShowLauncher::closeShow(m_frame->document()->slideShow());
        for (const qint64 pid : showProcesses())
            EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "slide " << pid;
        m_frame.reset();
        setProgramFolder({});
        m_messages.take();
    }

    AutomationObject &connection() const { return m_frame->document()->slideShow(); }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    std::unique_ptr<CMainFrame> m_frame;
    int m_asked = 0;
    SlideShowSettings m_offered;
};

TEST_F(AlbumSlideShow, StartsAShowReusesItAndReplacesOneThatWasKilled)
{
    QAction *command = m_frame->command(Command::SlideShow);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->objectName(), QStringLiteral("command32793"));
    ASSERT_TRUE(m_frame->runCommand(Command::SlideShow));
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(m_offered, SlideShowSettings()) << "the options did not come from the show";
    ASSERT_FALSE(connection().isNull());
    EXPECT_EQ(connection().property(QStringLiteral("AlbumID")).text(0), m_albumId);
    const qint64 first = pidOf(connection().reference().busName);
    ASSERT_GT(first, 0);
    EXPECT_EQ(showProcesses(), QSet<qint64>{first});

    // The second command goes to the running show, with the options the first one kept.
    ASSERT_TRUE(m_frame->runCommand(Command::SlideShow));
    EXPECT_EQ(m_asked, 2);
    EXPECT_FALSE(m_offered.autoShow) << "the show did not keep the options it was given";
    EXPECT_EQ(pidOf(connection().reference().busName), first);
    EXPECT_EQ(showProcesses(), QSet<qint64>{first}) << "a second slide was started";
    EXPECT_TRUE(m_messages.take().empty());

    // The show is killed: the next command starts a new one without a word.
    ASSERT_EQ(::kill(pid_t(first), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([first] { return processHasEnded(first); }));
    ASSERT_TRUE(m_frame->runCommand(Command::SlideShow));
    ASSERT_FALSE(connection().isNull());
    const qint64 second = pidOf(connection().reference().busName);
    EXPECT_NE(second, first);
    EXPECT_GT(second, 0);
    EXPECT_EQ(connection().property(QStringLiteral("AlbumID")).text(0), m_albumId);
    EXPECT_TRUE(m_messages.take().empty()) << "the recovery was reported as a failure";
}

TEST_F(AlbumSlideShow, CancelSaysNothingAndAShowThatCannotStartIsReported)
{
    SlideShowLauncher::setOptionsRunner([](QWidget *, SlideShowSettings &) { return false; });
    EXPECT_EQ(SlideShowCommand::run(*m_frame->document(), m_frame.get()), E_CANCELLED);
    EXPECT_TRUE(m_messages.take().empty()) << "the cancel was reported";

    // No slide program where the programs are: the class is unknown.
    QTemporaryDir empty;
    setProgramFolder(empty.path());
    const qint64 hidden = pidOf(connection().reference().busName);
    SlideShowLauncher::closeShow(connection());
    EXPECT_TRUE(connection().isNull());
    EXPECT_TRUE(waitUntil([hidden] { return processHasEnded(hidden); })) << "Close did not end it";
    SlideShowLauncher::setOptionsRunner([](QWidget *, SlideShowSettings &) { return true; });
    EXPECT_EQ(SlideShowCommand::run(*m_frame->document(), m_frame.get()), CO_E_CLASSSTRING);
    const auto boxes = m_messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to start the slide show"));
    EXPECT_EQ(boxes[0].severity, Severity::Warning);
    setProgramFolder(binDir());

    // An album without pictures has no show.
    const QString emptyAlbum = addAlbum(m_dbPath, QStringLiteral("Empty"));
    auto frame = CMainFrame::create({m_dbPath, emptyAlbum});
    ASSERT_NE(frame->command(Command::SlideShow), nullptr);
    EXPECT_FALSE(frame->command(Command::SlideShow)->isEnabled());
    EXPECT_FALSE(frame->runCommand(Command::SlideShow));
    EXPECT_EQ(SlideShowCommand::run(*frame->document(), frame.get()), E_UNEXPECTED);
    EXPECT_TRUE(m_messages.take().empty());
}

} // namespace
