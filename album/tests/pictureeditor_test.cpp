// "Open Picture" end to end on the test's private bus: the album window served by this test
// opens a stored picture in a real retouch process and brings the same one forward the next
// time; an editor that saves the picture back (served here on a bus connection of its own, so
// that the test can make it rotate and save) calls the album's Notify 3 with the CRCs of what it
// stored, and the album refreshes the picture; a picture that cannot be opened shows message
// 105; a picture that leaves the album closes its editor.

#include "albumtest.h"

#include "album/albumbaseview.h"
#include "album/mainframe.h"
#include "album/pictureeditor.h"
#include "album/portfolio.h"
#include "database/database.h"
#include "platform/automationserver.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "retouch/picture.h"
#include "store/picturestore.h"
#include "store/vtpicset.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <zlib.h>

using namespace lumora;
using namespace lumora::test;

namespace {

template <class Condition> bool waitFor(Condition condition, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

quint32 crcOf(const QByteArray &bytes)
{
    return bytes.isEmpty() ? 0
                           : quint32(crc32_z(crc32(0L, Z_NULL, 0),
                                             reinterpret_cast<const Bytef *>(bytes.constData()),
                                             size_t(bytes.size())));
}

class OpenPictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useAlbumStrings();
        setProgramFolder(binDir());
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        {
            Database db;
            db.open(m_dbPath);
            AddFileOptions options;
            options.copy = true;
            options.thumbnail = true;
            StoredPicture stored;
            ASSERT_EQ(addPictureFile(db, m_albumId, photographPath(), options, &stored),
                      AddFileResult::Added);
            m_picId = stored.picId;
        }

        m_frame = CMainFrame::create();
        serveAlbum();
        ASSERT_FALSE(m_albumRef.isNull());
        ASSERT_EQ(doc()->openAlbum(m_dbPath, m_albumId), DocResult::Done);
        ASSERT_EQ(doc()->count(), 1);
        view()->selectIndex(0);
    }
    void TearDown() override
    {
        // Editors this test started end with their album connection, or when told to close.
        if (CPicItem *item = doc()->findItem(m_picId))
            item->closePictureWindow();
        for (const AutomationRef &ref : editors())
            AutomationObject(ref, AutomationClasses::picture()).call(QStringLiteral("Close"));
        EXPECT_TRUE(waitFor([this] { return editors().isEmpty(); }));
        m_portfolio.reset();
        m_server.reset();
        m_frame.reset();
        setProgramFolder({});
    }

    // As another program drives an album: its object published under the class's name.
    virtual void serveAlbum()
    {
        m_server = std::make_unique<AutomationServer>(AutomationClasses::portfolio());
        m_server->setLastClientGoneAction([] {});
        m_portfolio = std::make_unique<CPortfolio>(m_frame->document(), m_server.get());
        ASSERT_EQ(m_server->publish(m_portfolio.get()), S_OK);
        PictureEditor::setControllerReference(doc(), m_server->reference());
        m_albumRef = m_server->reference();
    }

    // An editor that saves the picture makes the album refresh it.
    void expectSavedPictureRefreshesTheAlbum();

    CAlbumDoc *doc() const { return m_frame->document(); }
    CAlbumBaseView *view() const { return qobject_cast<CAlbumBaseView *>(m_frame->view()); }
    static QList<AutomationRef> editors()
    {
        return runningObjects(AutomationClasses::picture()).objects;
    }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath, m_albumId, m_picId;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<AutomationServer> m_server;
    std::unique_ptr<CPortfolio> m_portfolio;
    AutomationRef m_albumRef; // where editors reach the album
};

// An album window the user opened: served on its own connection under no name, as the album
// program serves one it was not asked for.
class UserOpenedAlbumTest : public OpenPictureTest
{
protected:
    void serveAlbum() override
    {
        AutomationServer *server = serveForEditors(doc(), m_frame.get());
        ASSERT_NE(server, nullptr);
        m_albumRef = server->reference();
    }
};

TEST_F(OpenPictureTest, OpensTheStoredPictureInAnEditorAndBringsTheSameOneForward)
{
    ASSERT_TRUE(editors().isEmpty());
    ASSERT_TRUE(m_frame->runCommand(Command::OpenPicture));
    CPicItem *item = doc()->findItem(m_picId);
    ASSERT_NE(item, nullptr);
    ASSERT_FALSE(item->pictureWindow().isNull());
    const QList<AutomationRef> running = editors();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(item->pictureWindow().reference(), running[0]);
    const AutomationReply picId = item->pictureWindow().property(QStringLiteral("PicID"));
    EXPECT_EQ(picId.text(0), m_picId);
    EXPECT_TRUE(m_messages.take().empty());

    // Again: the item's connection brings the same editor forward, no second one starts.
    ASSERT_TRUE(m_frame->runCommand(Command::OpenPicture));
    EXPECT_EQ(editors(), running);
    EXPECT_EQ(item->pictureWindow().reference(), running[0]);

    // An item without its connection (Enter in the view) finds the running editor by the
    // picture's identifier.
    item->setPictureWindow(AutomationObject());
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_EQ(editors(), running);
    EXPECT_EQ(item->pictureWindow().reference(), running[0]);

    // The picture leaves the album: its editor is closed.
    doc()->removePicture(item, true, true);
    EXPECT_TRUE(waitFor([] { return editors().isEmpty(); }));
}

TEST_F(OpenPictureTest, APictureThatCannotBeOpenedShowsMessage105)
{
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("DELETE FROM VT_BLOB WHERE BLOB_PERSON_ID = ?"), {m_picId});
    }
    ASSERT_TRUE(m_frame->runCommand(Command::OpenPicture));
    const auto boxes = m_messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to open the picture"));
    EXPECT_TRUE(doc()->findItem(m_picId)->pictureWindow().isNull());
    // The editor that could not load it was closed again.
    EXPECT_TRUE(waitFor([] { return editors().isEmpty(); }));

    // No editor program at all: the same message.
    setProgramFolder(m_dir.filePath(QStringLiteral("no programs here")));
    EXPECT_EQ(PictureEditor::openPicture(*doc(), doc()->findItem(m_picId)), DocResult::Failed);
    EXPECT_EQ(m_messages.take().size(), 1u);
}

// An editor served by this test on a bus connection of its own, found by the album through the
// running object table.
class ServedEditor
{
public:
    explicit ServedEditor(const QString &connectionName)
        : m_name(connectionName),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
          m_frame(CPicFrame::create()), m_server(std::make_unique<AutomationServer>(
                                            AutomationClasses::picture(), nullptr, m_bus)),
          m_picture(std::make_unique<CPicture>(m_frame->document(), m_server.get()))
    {
        m_server->setLastClientGoneAction([] {});
    }
    ~ServedEditor()
    {
        m_picture.reset();
        m_server.reset();
        m_frame.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }
    bool publish() { return m_server->publish(m_picture.get()) == S_OK; }
    CPicDoc *doc() const { return m_frame->document(); }

private:
    QString m_name;
    QDBusConnection m_bus;
    std::unique_ptr<CPicFrame> m_frame;
    std::unique_ptr<AutomationServer> m_server;
    std::unique_ptr<CPicture> m_picture;
};

void OpenPictureTest::expectSavedPictureRefreshesTheAlbum()
{
    ServedEditor editor(QStringLiteral("editor-connection"));
    ASSERT_TRUE(editor.publish());
    ASSERT_EQ(editor.doc()->loadPicture(m_dbPath, m_picId), PicLoadResult::Loaded);

    // Open Picture finds it by PicID and makes the album its controller.
    ASSERT_EQ(PictureEditor::openPicture(*doc(), doc()->findItem(m_picId)), DocResult::Done);
    ASSERT_EQ(editors().size(), 1);
    ASSERT_FALSE(editor.doc()->controller().isNull());
    EXPECT_EQ(editor.doc()->controller().reference(), m_albumRef);

    // The album shows the stored thumbnail, 200 x 125 for the 2560 x 1600 photograph.
    CPicItem *item = doc()->findItem(m_picId);
    QSignalSpy changed(doc(), &CAlbumDoc::pictureChanged);
    QSignalSpy saved(editor.doc(), &CPicDoc::savedToDatabase);
    ASSERT_TRUE(editor.doc()->rotate(90));
    ASSERT_TRUE(editor.doc()->save());
    ASSERT_EQ(saved.count(), 1);

    // Notify 3 arrives, the refresh waits for the stored bytes with those CRCs, and the album
    // shows the rotated picture.
    ASSERT_TRUE(waitFor([&] { return changed.count() > 0 && doc()->pendingRefreshCount() == 0; }));
    EXPECT_EQ(changed.at(0).at(0).value<CPicItem *>(), item);
    CPicData stored0, stored2;
    ASSERT_TRUE(doc()->vtPicSet()->read(m_picId, CVTPicSet::ImagePicture, stored0));
    ASSERT_TRUE(doc()->vtPicSet()->read(m_picId, CVTPicSet::ImageThumbnail, stored2));
    EXPECT_EQ(saved.at(0).at(0).toUInt(), crcOf(stored0.memory()));
    EXPECT_EQ(saved.at(0).at(1).toUInt(), crcOf(stored2.memory()));
    CPicData *shown = doc()->getCachedPicture(m_picId);
    ASSERT_NE(shown, nullptr);
    EXPECT_GT(shown->height(), shown->width()); // upright now
}

TEST_F(OpenPictureTest, AnEditorThatSavesThePictureMakesTheAlbumRefreshIt)
{
    expectSavedPictureRefreshesTheAlbum();
}

TEST_F(UserOpenedAlbumTest, AnEditorTellsAnAlbumTheUserOpenedToo)
{
    // No program finds it by its class: the reference names this connection itself.
    EXPECT_EQ(m_albumRef.busName, QDBusConnection::sessionBus().baseService());
    for (const AutomationRef &found : runningObjects(AutomationClasses::portfolio()).objects)
        EXPECT_NE(found.busName, m_albumRef.busName);
    expectSavedPictureRefreshesTheAlbum();
}

} // namespace
