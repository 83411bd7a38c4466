// The album window's "in Albums...": present only for a window the library opened, it hands the
// search to the library (here a stand-in served on the test's bus) with the chosen album.

#include "albumtest.h"

#include "album/albumsearchcommand.h"
#include "album/mainframe.h"
#include "platform/automationserver.h"

#include <QAction>
#include <QDBusConnection>
#include <QMenu>

using namespace lumora;
using namespace lumora::test;

namespace {

// What the library is asked, in order.
class FakeLibrary : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.Library")
public:
    QStringList calls;
public slots:
    quint32 SearchAlbums(const QString &keywords, bool matchAll, const QString &albumName)
    {
        calls << QStringLiteral("SearchAlbums %1 %2 %3")
                     .arg(keywords, matchAll ? QStringLiteral("all") : QStringLiteral("any"),
                          albumName);
        return S_OK;
    }
    quint32 Activate()
    {
        calls << QStringLiteral("Activate");
        return S_OK;
    }
};

class AlbumSearchCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useAlbumStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        addAlbum(m_dbPath, QStringLiteral("Garden"));
        m_server = std::make_unique<AutomationServer>(AutomationClasses::library());
        m_server->setLastClientGoneAction([] {});
        ASSERT_EQ(m_server->publish(&m_library), S_OK);
        m_frame = CMainFrame::create({m_dbPath, m_albumId});
    }
    void TearDown() override
    {
        AlbumSearchCommand::setDialogRunner({});
        m_frame.reset();
        m_server.reset();
    }
    QAction *action() const { return m_frame->command(AlbumSearchCommand::kCommandId); }
    void refreshMenu() const { emit m_frame->pictureMenu()->aboutToShow(); }

    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    FakeLibrary m_library;
    std::unique_ptr<AutomationServer> m_server;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace

TEST_F(AlbumSearchCommandTest, OnlyAWindowTheLibraryOpenedForwardsTheSearch)
{
    ASSERT_NE(action(), nullptr);
    refreshMenu();
    EXPECT_FALSE(action()->isVisible()) << "opened without the library";
    EXPECT_EQ(AlbumSearchCommand::runCommand(*m_frame->document(), m_frame.get()), E_UNEXPECTED);

    m_frame->document()->setController(
        AutomationObject(m_server->reference(), AutomationClasses::library()));
    refreshMenu();
    EXPECT_TRUE(action()->isVisible());

    QStringList shownNames;
    QString shownCurrent;
    AlbumSearchCommand::setDialogRunner([&](QWidget *, const QStringList &names,
                                            const QString &current,
                                            AlbumSearchCommand::Choice &choice) {
        shownNames = names;
        shownCurrent = current;
        choice.keywords = QStringLiteral("red \"old car\"");
        choice.matchAll = true;
        choice.albumName = QStringLiteral("Garden");
        return true;
    });
    action()->trigger();
    EXPECT_EQ(shownNames, (QStringList{QStringLiteral("Deleted Pictures"),
                                       QStringLiteral("Holidays"), QStringLiteral("Garden")}));
    EXPECT_EQ(shownCurrent, QStringLiteral("Holidays"));
    EXPECT_EQ(m_library.calls, (QStringList{QStringLiteral("Activate"),
                                            QStringLiteral("SearchAlbums red \"old car\" all "
                                                           "Garden")}));
    // Cancelled: nothing is asked of the library.
    m_library.calls.clear();
    AlbumSearchCommand::setDialogRunner([](QWidget *, const QStringList &, const QString &,
                                           AlbumSearchCommand::Choice &) { return false; });
    EXPECT_EQ(AlbumSearchCommand::runCommand(*m_frame->document(), m_frame.get()), S_FALSE);
    EXPECT_TRUE(m_library.calls.isEmpty());
}

#include "albumsearch_command_test.moc"
