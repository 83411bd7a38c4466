// The album's automation object Lumora.Portfolio, called over the session bus: first served by
// this test program (so the document can be looked at), then by real album processes started
// as other programs start them.

#include "albumtest.h"

#include "album/filesearchcommand.h"
#include "album/mainframe.h"
#include "album/portfolio.h"
#include "database/database.h"
#include "platform/automationserver.h"
#include "store/picturestore.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <memory>
#include <string_view>

using namespace lumora;
using namespace lumora::test;

namespace {

// A folder of real photographs (copies of one desktop background under distinct names) and a
// file that only looks like one by its contents.
QString makePictureFolder(const QString &parent, int count)
{
    const QString folder = parent + QStringLiteral("/pictures");
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i)
        QFile::copy(photographPath(), folder + QStringLiteral("/photo%1.JPG").arg(i));
    QFile text(folder + QStringLiteral("/notes.txt"));
    text.open(QIODevice::WriteOnly);
    text.write("not a picture");
    return folder;
}

QString storePictureFile(const QString &dbPath, const QString &albumId)
{
    Database db;
    db.open(dbPath);
    StoredPicture stored;
    EXPECT_EQ(addPictureFile(db, albumId, photographPath(), {}, &stored), AddFileResult::Added);
    return stored.picId;
}

// ---------------------------------------------------------------------------------------------
// Served by this program, called through a connection of its own

class PortfolioServed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useAlbumStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));

        m_frame = CMainFrame::create();
        m_server = std::make_unique<AutomationServer>(AutomationClasses::portfolio());
        m_server->setLastClientGoneAction([] {}); // the test program stays
        m_portfolio = std::make_unique<CPortfolio>(m_frame->document(), m_server.get());
        ASSERT_EQ(m_server->publish(m_portfolio.get()), S_OK);

        m_client = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                 QStringLiteral("portfolio-client"));
        ASSERT_TRUE(m_client.isConnected());
        m_object =
            AutomationObject(m_server->reference(), AutomationClasses::portfolio(), m_client);
    }
    void TearDown() override
    {
        FileSearchCommand::setAskLoadPicture({});
        FileSearchCommand::setDialogRunner({});
        m_object.release();
        QDBusConnection::disconnectFromBus(QStringLiteral("portfolio-client"));
        m_portfolio.reset();
        m_server.reset();
        m_frame.reset();
    }

    CAlbumDoc *doc() const { return m_frame->document(); }
    quint32 loadAlbum(const QString &db, const QString &id) const
    {
        return m_object.invoke(QStringLiteral("LoadAlbum"), db, id).status();
    }
    quint32 searchAddFiles(const QString &folder) const
    {
        return m_object
            .call(QStringLiteral("SearchAddFiles"), {folder, false, true, true, true, false})
            .status();
    }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<AutomationServer> m_server;
    std::unique_ptr<CPortfolio> m_portfolio;
    QDBusConnection m_client{QString()};
    AutomationObject m_object;
};

TEST_F(PortfolioServed, LoadAlbumOpensTheAlbumOrAnswersEFail)
{
    const QString missingDb = m_dir.filePath(QStringLiteral("nowhere/Mnemo.mdb"));
    const QString enormous(1 << 20, QLatin1Char('x'));
    struct Case
    {
        const char *what;
        QString db, id;
        quint32 status;
    };
    const Case cases[] = {
        {"unknown album", m_dbPath, QStringLiteral("nosuch"), E_FAIL},
        {"missing database", missingDb, m_albumId, E_FAIL},
        {"empty arguments", QString(), QString(), E_FAIL},
        {"enormous path", enormous, m_albumId, E_FAIL},
        {"enormous album", m_dbPath, enormous, E_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Loaded first, so that the failure visibly clears the previous album.
        ASSERT_EQ(loadAlbum(m_dbPath, m_albumId), S_OK);
        EXPECT_EQ(loadAlbum(c.db, c.id), c.status);
        EXPECT_EQ(doc()->title(), QStringLiteral("(none)"));
        EXPECT_TRUE(m_object.property(QStringLiteral("AlbumID")).text(0).isEmpty());
    }
    EXPECT_FALSE(QFile::exists(missingDb)) << "a database was made where none was";

    ASSERT_EQ(loadAlbum(m_dbPath, m_albumId), S_OK);
    EXPECT_EQ(m_object.property(QStringLiteral("AlbumID")).text(0), m_albumId);
    EXPECT_EQ(doc()->title(), QStringLiteral("Holidays"));
    EXPECT_TRUE(m_frame->isVisible());
    // The database compares the identifier ignoring case; the window then answers with the
    // album's own spelling.
    ASSERT_EQ(loadAlbum(m_dbPath, m_albumId.toUpper()), S_OK);
    EXPECT_EQ(m_object.property(QStringLiteral("AlbumID")).text(0), m_albumId);
    EXPECT_EQ(doc()->title(), QStringLiteral("Holidays"));
    m_messages.take();
}

TEST_F(PortfolioServed, WithoutAnAlbumTheMembersFailAndShowNothing)
{
    const QString folder = makePictureFolder(m_dir.path(), 1);
    int asked = 0;
    FileSearchCommand::setAskLoadPicture([&](const QString &, QWidget *) {
        ++asked;
        return LoadPictureAnswer::No;
    });
    struct Case
    {
        const char *method;
        QVariantList args;
    };
    const Case cases[] = {
        {"SearchAddFiles", {folder, false, true, true, true, false}},
        {"Notify", {QVariant::fromValue(qint16(0)), QStringLiteral("Summer"), 0u, 0u}},
        {"Notify", {QVariant::fromValue(qint16(1)), QStringLiteral("abcde"), 0u, 0u}},
        {"Notify", {QVariant::fromValue(qint16(2)), QStringLiteral("abcde"), 0u, 0u}},
        {"Notify", {QVariant::fromValue(qint16(3)), QStringLiteral("abcde"), 0u, 0u}},
        {"SelectPicture", {QStringLiteral("abcde")}},
    };
    // A new server, and one whose album could not be found.
    for (const char *state : {"new", "unknown album"}) {
        SCOPED_TRACE(state);
        if (std::string_view(state) == "unknown album") {
            ASSERT_EQ(loadAlbum(m_dbPath, QStringLiteral("nosuch")), E_FAIL);
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.method);
            EXPECT_EQ(m_object.call(QLatin1String(c.method), c.args).status(), E_FAIL);
        }
        // Whatever was posted has run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(doc()->isBusy());
        EXPECT_EQ(asked, 0) << "a search ran";
        EXPECT_EQ(doc()->title(), QStringLiteral("(none)"));
        EXPECT_TRUE(doc()->isEmpty());
        EXPECT_EQ(doc()->pendingRefreshCount(), 0);
        EXPECT_FALSE(m_frame->isVisible());
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << qPrintable(w->metaObject()->className());
    }
    m_messages.take();
}

TEST_F(PortfolioServed, SearchAddFilesQueuesOneSearchAndRefusesOthersWhileItRuns)
{
    const QString folder = makePictureFolder(m_dir.path(), 3);
    ASSERT_EQ(loadAlbum(m_dbPath, m_albumId), S_OK);
    HintLog hints(doc());

    // While the search asks about its first picture, it has started: another search and a
    // new album are refused.
    int asked = 0;
    quint32 duringSearch = S_OK;
    quint32 loadDuringSearch = S_OK;
    FileSearchCommand::setAskLoadPicture([&](const QString &, QWidget *) {
        if (++asked == 1) {
            duringSearch = searchAddFiles(folder);
            loadDuringSearch = loadAlbum(m_dbPath, m_albumId);
        }
        return LoadPictureAnswer::Yes;
    });

    // Two calls sent together: one is queued, the other refused, whichever comes first.
    const QVariantList args{folder, false, true, true, true, false};
    QDBusPendingCall first = m_object.asyncCall(QStringLiteral("SearchAddFiles"), args);
    QDBusPendingCall second = m_object.asyncCall(QStringLiteral("SearchAddFiles"), args);
    waitForReplies({first, second});
    const quint32 a = AutomationObject::replyOf(first).status();
    const quint32 b = AutomationObject::replyOf(second).status();
    EXPECT_TRUE((a == S_OK && b == E_BUSY) || (a == E_BUSY && b == S_OK))
        << statusName(a) << " " << statusName(b);

    ASSERT_TRUE(waitUntil([&] { return !doc()->isBusy() && asked == 3; }));
    EXPECT_EQ(duringSearch, E_BUSY);
    EXPECT_EQ(loadDuringSearch, E_UNEXPECTED);
    EXPECT_EQ(doc()->count(), 3);
    EXPECT_EQ(countRows(m_dbPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMPICS WHERE ALBUMID = ?"),
                        {m_albumId}),
              3);
    EXPECT_EQ(countRows(m_dbPath, QStringLiteral("SELECT COUNT(DISTINCT BLOB_PERSON_ID) FROM "
                                                 "VT_BLOB WHERE BLOB_IMAGE_ID = '2'")),
              3)
        << "every picture has its thumbnail";
    // The first picture added is selected, once.
    int selects = 0;
    for (const auto &[hint, item] : hints.hints)
        if (hint == UpdateHint::Select) {
            ++selects;
            EXPECT_EQ(item, doc()->itemAt(0));
        }
    EXPECT_EQ(selects, 1);

    const auto boxes = m_messages.take();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, QStringLiteral("3 pictures have been added to the album"));
    // The flag is free again: a new search is queued.
    FileSearchCommand::setAskLoadPicture(
        [](const QString &, QWidget *) { return LoadPictureAnswer::No; });
    EXPECT_EQ(searchAddFiles(folder), S_OK);
    ASSERT_TRUE(waitUntil([&] { return !doc()->isBusy(); }));
    EXPECT_EQ(doc()->count(), 3);
    m_messages.take();
}

// Activate brings the window forward as it is: hidden, shown or minimized by the user.
TEST_F(PortfolioServed, ActivateShowsTheWindowAndRestoresItWhenMinimized)
{
    ASSERT_EQ(loadAlbum(m_dbPath, m_albumId), S_OK);
    for (const bool minimized : {false, true}) {
        SCOPED_TRACE(minimized ? "minimized" : "hidden");
        m_frame->hide();
        if (minimized)
            m_frame->showMinimized();
        EXPECT_EQ(m_object.call(QStringLiteral("Activate")).status(), S_OK);
        EXPECT_TRUE(waitUntil([&] { return m_frame->isVisible() && !m_frame->isMinimized(); }));
    }
}

TEST_F(PortfolioServed, ControllerIsKeptAndCleared)
{
    const AutomationRef ref(QStringLiteral("org.vantre.Lumora.Library"),
                            QStringLiteral("/Library"));
    EXPECT_EQ(m_object.invoke(QStringLiteral("SetController"), ref).status(), S_OK);
    EXPECT_EQ(m_server->controller(), ref);
    EXPECT_EQ(doc()->controller().reference(), ref);
    EXPECT_EQ(doc()->controller().interfaceName(), QStringLiteral("org.vantre.Lumora.Library"));
    EXPECT_EQ(m_object.invoke(QStringLiteral("SetController"), AutomationRef()).status(), S_OK);
    EXPECT_TRUE(m_server->controller().isNull());
    EXPECT_TRUE(doc()->controller().isNull());
}

TEST_F(PortfolioServed, FilesCommandSearchesTheOpenAlbum)
{
    const QString folder = makePictureFolder(m_dir.path(), 2);
    QAction *command = m_frame->command(FileSearchCommand::kCommandId);
    ASSERT_NE(command, nullptr);
    EXPECT_FALSE(m_frame->runCommand(FileSearchCommand::kCommandId)) << "no album is open";

    ASSERT_EQ(loadAlbum(m_dbPath, m_albumId), S_OK);
    QString shownFor;
    FileSearchCommand::setDialogRunner(
        [&](QWidget *, FileSearchRequest &request, const QString &albumName) {
            shownFor = albumName;
            EXPECT_EQ(request.folder, QDir::homePath());
            request.folder = folder;
            request.referToFiles = false;
            return true;
        });
    int asked = 0;
    FileSearchCommand::setAskLoadPicture([&](const QString &, QWidget *) {
        ++asked;
        return LoadPictureAnswer::YesToAll;
    });
    EXPECT_TRUE(m_frame->runCommand(FileSearchCommand::kCommandId));
    EXPECT_EQ(shownFor, QStringLiteral("Holidays"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(doc()->count(), 2);
    EXPECT_FALSE(doc()->isBusy());
    // Copies: the picture's own bytes are stored, not a reference to the file.
    EXPECT_GT(countRows(m_dbPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_BLOB WHERE BLOB_IMAGE_ID = '0'")),
              2);
    m_messages.take();
}

// ---------------------------------------------------------------------------------------------
// Real album processes

class PortfolioProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setProgramFolder(binDir());
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_first = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        m_second = addAlbum(m_dbPath, QStringLiteral("Garden"));
    }
    void TearDown() override
    {
        for (const AutomationObject &o : m_objects)
            o.call(QStringLiteral("Close"));
        for (qint64 pid : m_pids)
            EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); })) << "album " << pid;
        setProgramFolder({});
    }

    AutomationObject create(const QDBusConnection &bus = QDBusConnection::sessionBus())
    {
        const CreateResult created =
            createObject(QStringLiteral("Lumora.Portfolio"), kCreateWaitMs, bus);
        EXPECT_EQ(created.status, S_OK) << statusName(created.status);
        m_pids << created.pid;
        AutomationObject object(created.ref, AutomationClasses::portfolio(), bus);
        return object;
    }
    AutomationObject createKept()
    {
        AutomationObject object = create();
        m_objects << object;
        return object;
    }

    QTemporaryDir m_dir;
    QString m_dbPath, m_first, m_second;
    QList<AutomationObject> m_objects;
    QList<qint64> m_pids;
};

TEST_F(PortfolioProcesses, TwoAlbumWindowsAreFoundByKeyInAnyLetterCase)
{
    const AutomationObject a = createKept();
    const AutomationObject b = createKept();
    ASSERT_FALSE(a.isNull());
    ASSERT_FALSE(b.isNull());
    EXPECT_NE(m_pids[0], m_pids[1]) << "every album window is a process of its own";
    EXPECT_TRUE(a.property(QStringLiteral("AlbumID")).text(0).isEmpty());

    EXPECT_EQ(a.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_first).status(), S_OK);
    EXPECT_EQ(b.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_second).status(), S_OK);
    EXPECT_EQ(a.call(QStringLiteral("Activate")).status(), S_OK);

    for (const QString &key : {m_first.toUpper(), m_first}) {
        const FindResult found =
            findRunningObject(AutomationClasses::portfolio(), QStringLiteral("AlbumID"), key);
        EXPECT_EQ(found.status, S_OK);
        EXPECT_EQ(found.ref, a.reference());
    }
    const FindResult second = findRunningObject(AutomationClasses::portfolio(),
                                                QStringLiteral("AlbumID"), m_second.toUpper());
    EXPECT_EQ(second.ref, b.reference());
    EXPECT_EQ(findRunningObject(AutomationClasses::portfolio(), QStringLiteral("AlbumID"),
                                QStringLiteral("nosuch"))
                  .status,
              OLE_E_NOTRUNNING);
}

TEST_F(PortfolioProcesses, MembersAnswerTheirStatusCodes)
{
    const AutomationObject album = createKept();
    ASSERT_FALSE(album.isNull());
    auto call = [&](const char *method, const QVariantList &args) {
        return album.call(QLatin1String(method), args).status();
    };
    // No album yet: nothing to search into, rename or refresh.
    EXPECT_EQ(call("SearchAddFiles", {m_dir.path(), false, true, true, true, false}), E_FAIL);
    EXPECT_EQ(call("Notify", {QVariant::fromValue(qint16(0)), QStringLiteral("Summer"), 0u, 0u}),
              E_FAIL);
    EXPECT_EQ(call("LoadAlbum", {m_dbPath, QStringLiteral("nosuch")}), E_FAIL);
    ASSERT_EQ(call("LoadAlbum", {m_dbPath, m_first}), S_OK);

    // A picture another program put into the album.
    const QString added = storePictureFile(m_dbPath, m_first);
    struct Case
    {
        const char *method;
        QVariantList args;
        quint32 status;
    };
    const Case cases[] = {
        {"SelectPicture", {QStringLiteral("nosuch")}, E_FAIL},
        {"SelectPicture", {QString()}, E_FAIL},
        {"Notify", {QVariant::fromValue(qint16(2)), QStringLiteral("nosuch"), 0u, 0u}, S_FALSE},
        {"Notify", {QVariant::fromValue(qint16(4)), added, 0u, 0u}, E_INVALIDARG},
        {"Notify", {QVariant::fromValue(qint16(-1)), added, 0u, 0u}, E_INVALIDARG},
        {"Notify", {QVariant::fromValue(qint16(0)), QStringLiteral("Summer"), 0u, 0u}, S_OK},
        // Added twice, listed once: the second removal finds nothing.
        {"Notify", {QVariant::fromValue(qint16(1)), added, 0u, 0u}, S_OK},
        {"Notify", {QVariant::fromValue(qint16(1)), added, 0u, 0u}, S_OK},
        {"SelectPicture", {added}, S_OK},
        {"Notify", {QVariant::fromValue(qint16(3)), added, 0u, 0u}, S_OK},
        {"Notify", {QVariant::fromValue(qint16(2)), added, 0u, 0u}, S_OK},
        {"Notify", {QVariant::fromValue(qint16(2)), added, 0u, 0u}, S_FALSE},
        {"SelectPicture", {added}, E_FAIL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.args.value(0).toString().toStdString() + " " +
                     c.args.value(1).toString().toStdString());
        EXPECT_EQ(call(c.method, c.args), c.status);
    }

    // Arguments of the wrong kinds are refused by the bus with a failure status; nothing
    // breaks in the album.
    const QString enormous(1 << 20, QLatin1Char('y'));
    const Case wrong[] = {
        {"LoadAlbum", {1, 2}, 0},
        {"LoadAlbum", {m_dbPath}, 0},
        {"Notify", {QStringLiteral("2"), added, 0u, 0u}, 0},
        {"Notify", {int(2), added, 0u, 0u}, 0},
        {"SelectPicture", {}, 0},
        {"SearchAddFiles", {QStringLiteral("/tmp"), 1, 2, 3, 4, 5}, 0},
        {"NoSuchMember", {}, 0},
    };
    for (const Case &c : wrong) {
        SCOPED_TRACE(c.method);
        EXPECT_TRUE(failed(call(c.method, c.args)));
    }
    EXPECT_EQ(call("SelectPicture", {enormous}), E_FAIL);
    EXPECT_EQ(call("Notify", {QVariant::fromValue(qint16(2)), enormous, 0u, 0u}), S_FALSE);
    EXPECT_EQ(album.property(QStringLiteral("AlbumID")).text(0), m_first) << "still serving";
}

TEST_F(PortfolioProcesses, SecondSearchIsRefusedWhileTheFirstRuns)
{
    const QString folder = makePictureFolder(m_dir.path(), 8);
    const AutomationObject album = createKept();
    ASSERT_EQ(album.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_first).status(), S_OK);
    const QVariantList args{folder, true, true, true, true, false};
    EXPECT_EQ(album.call(QStringLiteral("SearchAddFiles"), args).status(), S_OK);
    EXPECT_EQ(album.call(QStringLiteral("SearchAddFiles"), args).status(), E_BUSY);
    // The first search waits for the user's answer about its first picture; still busy, and
    // still answering.
    QTest::qWait(300);
    EXPECT_EQ(album.call(QStringLiteral("SearchAddFiles"), args).status(), E_BUSY);
    EXPECT_EQ(album.call(QStringLiteral("SelectPicture"), {QStringLiteral("nosuch")}).status(),
              E_FAIL);
    // A search of a folder that is not there is queued like any other (and finds nothing).
    const AutomationObject other = createKept();
    ASSERT_EQ(other.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_second).status(), S_OK);
    EXPECT_EQ(other
                  .call(QStringLiteral("SearchAddFiles"),
                        {m_dir.filePath(QStringLiteral("missing")), true, true, false, true, true})
                  .status(),
              S_OK);
    EXPECT_EQ(other.property(QStringLiteral("AlbumID")).text(0), m_second);
}

TEST_F(PortfolioProcesses, CloseEndsTheProgramWhateverCallsFollowIt)
{
    // Calls still in flight behind Close (a client that does not wait for each answer) must
    // neither show the window again nor keep the program: with or without an album loaded.
    constexpr int kBurst = 60;
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "album loaded" : "hidden, no album");
        const AutomationObject album = create();
        ASSERT_FALSE(album.isNull());
        const qint64 pid = m_pids.back();
        if (loaded) {
            ASSERT_EQ(album.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_first).status(), S_OK);
        }
        QList<QDBusPendingCall> calls{album.asyncCall(QStringLiteral("Close"))};
        for (int i = 0; i < kBurst; ++i)
            calls << album.asyncCall(QStringLiteral("Activate"));
        waitForReplies(calls);
        EXPECT_EQ(AutomationObject::replyOf(calls.front()).status(), S_OK);
        // Each is refused as by a program that has gone: by the closing object itself while
        // the name is still its own, by the bus once it is not.
        int carriedOut = 0, otherwise = 0;
        for (qsizetype i = 1; i < calls.size(); ++i) {
            const quint32 status = AutomationObject::replyOf(calls[i]).status();
            carriedOut += succeeded(status) ? 1 : 0;
            otherwise += status != RPC_E_DISCONNECTED ? 1 : 0;
        }
        EXPECT_EQ(carriedOut, 0) << "Activate calls after Close that were carried out";
        EXPECT_EQ(otherwise, 0) << "Activate calls after Close not answered RPC_E_DISCONNECTED";
        EXPECT_TRUE(waitUntil([pid] { return processHasEnded(pid); }, 30000)) << "album " << pid;
        EXPECT_FALSE(callBusDaemon(QStringLiteral("NameHasOwner"), {album.reference().busName})
                         .value(0)
                         .toBool());
    }
}

TEST_F(PortfolioProcesses, EndsWhenItsClientLeavesUnlessShownAndWhenItsBusEnds)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(daemon.readLine()).trimmed();
    const QByteArray ownAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    qint64 hiddenPid = 0, shownPid = 0;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("private"));
        ASSERT_TRUE(bus.isConnected());
        const AutomationObject hidden = create(bus);
        hiddenPid = m_pids.value(0);
        const AutomationObject shown = create(bus);
        shownPid = m_pids.value(1);
        EXPECT_EQ(shown.invoke(QStringLiteral("LoadAlbum"), m_dbPath, m_first).status(), S_OK);
        EXPECT_EQ(hidden.call(QStringLiteral("Activate")).status(), S_OK);
        EXPECT_EQ(hidden.call(QStringLiteral("Close")).status(), S_OK);
        EXPECT_TRUE(waitUntil([&] { return processHasEnded(hiddenPid); })) << "Close ends it";
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", ownAddress);
    QDBusConnection::disconnectFromBus(QStringLiteral("private"));
    // Its creator has left, but the user can see its window.
    QTest::qWait(500);
    EXPECT_FALSE(processHasEnded(shownPid));
    daemon.terminate();
    daemon.waitForFinished(5000);
    EXPECT_TRUE(waitUntil([&] { return processHasEnded(shownPid); })) << "outlived its bus";
}

TEST_F(PortfolioProcesses, HiddenAlbumEndsWithItsLastClient)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromLatin1(daemon.readLine()).trimmed();
    const QByteArray ownAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("leaving"));
        ASSERT_TRUE(bus.isConnected());
        const AutomationObject hidden = create(bus);
        EXPECT_TRUE(hidden.property(QStringLiteral("AlbumID")).text(0).isEmpty());
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", ownAddress);
    QDBusConnection::disconnectFromBus(QStringLiteral("leaving"));
    EXPECT_TRUE(waitUntil([&] { return processHasEnded(m_pids.value(0)); }));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace
