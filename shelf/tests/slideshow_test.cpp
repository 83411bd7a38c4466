// The shelf's "Slide Show..." with real slide processes on the test's private bus: the selected
// album is shown, the next command reuses the running show, and clearing the document closes it.

#include "shelftest.h"

#include "dialogs/slideshowlauncher.h"
#include "platform/automation.h"
#include "shelf/albumitem.h"
#include "shelf/shelfframe.h"
#include "shelf/shelfview.h"

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QSet>
#include <QSettings>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

qint64 pidOf(const QString &busName)
{
    return callBusDaemon(QStringLiteral("GetConnectionUnixProcessID"), {busName})
        .value(0)
        .toLongLong();
}

QSet<qint64> showProcesses()
{
    QSet<qint64> pids;
    for (const AutomationRef &ref : runningObjects(AutomationClasses::slideShow()).objects)
        pids.insert(pidOf(ref.busName));
    return pids;
}

class ShelfSlideShow : public ShelfFixture
{
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        setProgramFolder(binDir());
        QSettings(QCoreApplication::organizationName(), QStringLiteral("Lumora Slide Show"))
            .remove(QStringLiteral("Settings"));
        // A show that moves on only when clicked stays while the test runs.
        SlideShowLauncher::setOptionsRunner([this](QWidget *, SlideShowSettings &settings) {
            ++m_asked;
            settings.autoShow = false;
            return !m_cancel;
        });
    }
    void TearDown() override
    {
        SlideShowLauncher::setOptionsRunner({});
        for (const qint64 pid : showProcesses())
            EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "slide " << pid;
        ShelfFixture::TearDown();
    }

    MessageCapture m_messages;
    int m_asked = 0;
    bool m_cancel = false;
};

TEST_F(ShelfSlideShow, ShowsTheSelectedAlbumReusesTheShowAndClosesItWithTheDocument)
{
    CShelfFrame frame;
    ASSERT_TRUE(frame.openDatabase(m_dbPath));
    QAction *command = frame.command(ShelfCommand::SlideShow);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->text(), QStringLiteral("&Slide Show..."));
    CAlbumItem *album = frame.document()->addAlbum([] {
        AlbumRecord r;
        r.name = QStringLiteral("Harbour");
        return r;
    }());
    ASSERT_NE(album, nullptr);
    addPicture(album->id(), QStringLiteral("Boats"), {}, {}, false);
    frame.view()->select(nullptr);
    EXPECT_FALSE(command->isEnabled()) << "enabled without a selected album";
    frame.view()->select(album);
    ASSERT_TRUE(command->isEnabled());

    // Cancel in the options: nothing shown, nothing said.
    m_cancel = true;
    command->trigger();
    EXPECT_EQ(m_asked, 1);
    EXPECT_TRUE(m_messages.take().empty());
    m_cancel = false;

    command->trigger();
    AutomationObject &show = frame.document()->slideShow();
    ASSERT_FALSE(show.isNull());
    EXPECT_EQ(show.property(QStringLiteral("AlbumID")).text(0), album->id());
    const qint64 first = pidOf(show.reference().busName);
    ASSERT_GT(first, 0);

    command->trigger();
    EXPECT_EQ(m_asked, 3);
    EXPECT_EQ(pidOf(show.reference().busName), first);
    EXPECT_EQ(showProcesses(), QSet<qint64>{first}) << "a second slide was started";
    EXPECT_TRUE(m_messages.take().empty());

    // A cleared document tells its show to close.
    frame.document()->clear();
    EXPECT_TRUE(frame.document()->slideShow().isNull());
    EXPECT_TRUE(waitUntil([first] { return processHasEnded(first); }));
}

} // namespace
