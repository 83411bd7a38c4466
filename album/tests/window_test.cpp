// The album window's parts on the offscreen platform: the progress dialog, the Delete All
// dialog and the frame.

#include "albumtest.h"

#include "album/deletealldialog.h"
#include "album/filesearchcommand.h"
#include "album/mainframe.h"
#include "app/progressdialog.h"
#include "dialogs/filesearchwindow.h"
#include "store/picturestore.h"
#include "testsupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>

using namespace lumora;
using namespace lumora::test;

namespace {

template <class Condition> bool waitFor(Condition condition, int ms = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(5);
    return condition();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Progress dialog

TEST(ProgressDialog, DisablesItsOwnerStaysResponsiveAndStopOnlySetsAFlag)
{
    QWidget owner;
    owner.show();
    {
        ProgressDialog progress(&owner, QStringLiteral("Delete All Pictures"),
                                ProgressDialog::kAnimationDelete);
        EXPECT_TRUE(progress.isVisible());
        EXPECT_FALSE(progress.isModal());
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(progress.isEnabled());
        EXPECT_EQ(progress.text(), QStringLiteral("Busy.  Please wait."));
        EXPECT_EQ(progress.animationFrameCount(), 20);
        EXPECT_TRUE(progress.isAnimationPlaying());
        progress.setRange(0, 3);
        progress.setStep(1);
        progress.stepIt();
        progress.stepIt();
        EXPECT_EQ(progress.position(), 2);
        EXPECT_FALSE(progress.checkCancelButton());
        // A click waiting in the queue is handled by the next question.
        QPushButton *stop = progress.findChild<QPushButton *>(QStringLiteral("stop"));
        ASSERT_NE(stop, nullptr);
        QMetaObject::invokeMethod(stop, &QPushButton::click, Qt::QueuedConnection);
        EXPECT_FALSE(progress.isCancelled());
        EXPECT_TRUE(progress.checkCancelButton());
        EXPECT_TRUE(progress.isVisible()); // Stop does not close it
        saveScreenshot(&progress, QStringLiteral("progress-dialog"));
    }
    EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressDialog, AnimationsComeFromTheProgramsResources)
{
    // Deleting, moving to Deleted Pictures, searching: each strip with its frames, at twice the
    // size for dense screens, and moving.
    struct Case
    {
        int id;
        int frames;
    };
    for (const Case c :
         {Case{ProgressDialog::kAnimationDelete, 20}, Case{ProgressDialog::kAnimationMove, 20},
          Case{FileSearchWindow::kProgressAnimation, 32}}) {
        SCOPED_TRACE(c.id);
        const QString path = ProgressDialog::animationResource(c.id);
        EXPECT_TRUE(path.startsWith(QStringLiteral(":/progress/%1-").arg(c.id)))
            << path.toStdString();
        ProgressDialog progress(nullptr, QStringLiteral("x"), c.id);
        EXPECT_EQ(progress.animationFrameCount(), c.frames);
        EXPECT_TRUE(progress.isAnimationPlaying());

        const QImage strip(path);
        QString densePath = path;
        densePath.insert(densePath.size() - 4, QStringLiteral("@2x"));
        const QImage dense(densePath);
        ASSERT_FALSE(strip.isNull());
        EXPECT_EQ(dense.size(), strip.size() * 2);
        // A few frames may hold still (a pause at the start or the end of a loop).
        const int width = strip.width() / c.frames;
        int moves = 0;
        for (int f = 0; f < c.frames; ++f) {
            const QImage frame = strip.copy(f * width, 0, width, strip.height());
            const QImage next = strip.copy((f + 1) % c.frames * width, 0, width, strip.height());
            moves += frame == next ? 0 : 1;
        }
        EXPECT_GE(moves, c.frames * 3 / 4);
    }
    EXPECT_TRUE(ProgressDialog::animationResource(10009).isEmpty());
    ProgressDialog still(nullptr, QStringLiteral("x"), 10007, false);
    EXPECT_EQ(still.animationFrameCount(), 20);
    EXPECT_FALSE(still.isAnimationPlaying());
    ProgressDialog none(nullptr, QStringLiteral("x"), 0);
    EXPECT_EQ(none.animationFrameCount(), 0);
    EXPECT_FALSE(none.isAnimationPlaying());
}

class SearchProgressTest : public AlbumFixture
{
};

// The album's file search shows its progress window with the search animation playing.
TEST_F(SearchProgressTest, TheFileSearchShowsItsAnimation)
{
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(photographPath(), folder + QStringLiteral("/photo.jpg")));
    QWidget owner;
    owner.show();
    QString caption;
    int frames = -1;
    bool playing = false;
    FileSearchCommand::setAskLoadPicture([&](const QString &, QWidget *) {
        if (auto *progress = owner.findChild<ProgressDialog *>()) {
            caption = progress->windowTitle();
            frames = progress->animationFrameCount();
            playing = progress->isAnimationPlaying() && progress->isVisible();
            saveScreenshot(progress, QStringLiteral("progress-dialog-search"));
        }
        return LoadPictureAnswer::No;
    });
    const quint32 status = statusOf(FileSearchCommand::runSearch(
        *m_doc, FileSearchRequest::fromAutomation(folder, false, true, false, true, false),
        &owner));
    FileSearchCommand::setAskLoadPicture({});
    EXPECT_EQ(status, S_FALSE); // the picture was declined
    EXPECT_EQ(caption, QStringLiteral("Searching for pictures"));
    EXPECT_EQ(frames, 32);
    EXPECT_TRUE(playing);
}

// Stop in the album's search: every worker finishes the file it is on and none starts another,
// and nothing is stored after Stop.
TEST_F(SearchProgressTest, StopEndsTheSearchWithinOnePicturePerWorker)
{
    const int workers = PicturePipeline::defaultWorkers();
    const QString folder = m_dir.filePath(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 3 * workers + 4; ++i)
        ASSERT_TRUE(QFile::copy(photographPath(), folder + QStringLiteral("/photo%1.jpg").arg(i)));
    // The walk meets first the first file the folder lists; every other file waits at a gate,
    // so that when the first picture arrives in the album every worker is in the middle of a
    // file. Stop is pressed then, and the gate opens.
    const QString first =
        folder + QLatin1Char('/') + QDir(folder).entryList(QDir::Files, QDir::Unsorted).value(0);
    QSemaphore gate(0);
    std::atomic<bool> stopped{false};
    QMutex lock;
    std::map<Qt::HANDLE, int> endedAfterStop; // by worker
    int startedAfterStop = 0;
    FileSearchCommand::setPrepareStep(
        [&](const QString &path, const AddFileOptions &options, PreparedPictureFile &prepared) {
            // A worker may have taken its file just before Stop and come here just after;
            // what must not happen is a worker that finished a file after Stop beginning
            // another.
            {
                QMutexLocker locker(&lock);
                startedAfterStop += endedAfterStop.count(QThread::currentThreadId()) ? 1 : 0;
            }
            const bool gated = path != first;
            if (gated)
                gate.acquire();
            preparePictureFile(path, options, prepared);
            if (gated)
                gate.release(); // passed on to the next worker
            QMutexLocker locker(&lock);
            if (stopped.load())
                ++endedAfterStop[QThread::currentThreadId()];
        });
    QWidget owner;
    owner.show();
    int added = 0;
    QObject::connect(m_doc.get(), &CAlbumDoc::pictureAdded, &owner, [&] {
        if (++added > 1)
            return;
        auto *progress = owner.findChild<ProgressDialog *>();
        QPushButton *stop = progress ? progress->findChild<QPushButton *>("stop") : nullptr;
        ASSERT_NE(stop, nullptr);
        QTest::mouseClick(stop, Qt::LeftButton);
        stopped = true;
        // Opened before this thread handles another event: the workers must know already.
        gate.release();
    });
    FileSearchRequest request =
        FileSearchRequest::fromAutomation(folder, false, false, true, true, false);
    request.confirmEachPicture = false;
    const DocResult result = FileSearchCommand::runSearch(*m_doc, request, &owner);
    FileSearchCommand::setPrepareStep({});
    EXPECT_EQ(result, DocResult::Stopped);
    EXPECT_EQ(added, 1);
    EXPECT_EQ(m_doc->items().size(), 1);
    EXPECT_EQ(startedAfterStop, 0);
    EXPECT_LE(int(endedAfterStop.size()), workers);
    for (const auto &[thread, ended] : endedAfterStop)
        EXPECT_EQ(ended, 1);
}

// ---------------------------------------------------------------------------------------------
// Delete All dialog

TEST(DeleteAllDialog, FirstChoiceIsMoveExceptInDeletedPictures)
{
    DeleteAllDialog normal(false);
    EXPECT_TRUE(normal.moveButton()->isEnabled());
    EXPECT_TRUE(normal.moveButton()->isChecked());
    EXPECT_TRUE(normal.moveChosen());
    EXPECT_EQ(normal.moveButton()->text(),
              QStringLiteral("&Move all the pictures to the \"Deleted Pictures\" album?"));
    EXPECT_EQ(normal.deleteButton()->text(),
              QStringLiteral("&Delete all the pictures in the album?"));
    normal.show();
    saveScreenshot(&normal, QStringLiteral("delete-all-dialog"));

    DeleteAllDialog deleted(true);
    EXPECT_FALSE(deleted.moveButton()->isEnabled());
    EXPECT_TRUE(deleted.deleteButton()->isChecked());
    EXPECT_FALSE(deleted.moveChosen());
}

TEST(DeleteAllDialog, YesAcceptsNoRejects)
{
    struct Case
    {
        const char *button;
        int result;
    };
    for (const Case &c : {Case{"yes", QDialog::Accepted}, Case{"no", QDialog::Rejected}}) {
        DeleteAllDialog dialog(false);
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(dialog.findChild<QPushButton *>(QString::fromLatin1(c.button)),
                              Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.button;
    }
}

// ---------------------------------------------------------------------------------------------
// Frame

class FrameTest : public AlbumFixture
{
};

TEST_F(FrameTest, TitleFollowsTheDocumentAndLoadShowsTheWindow)
{
    m_doc->newDocument();
    CMainFrame frame(m_doc.get());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("(none)"));
    EXPECT_EQ(m_doc->mainWindow(), &frame);
    EXPECT_FALSE(frame.isVisible());
    ASSERT_EQ(statusOf(m_doc->openAlbum(m_dbPath, m_albumId)), S_OK);
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Holidays"));
    m_doc->notify(0, QStringLiteral("Summer"), 0, 0);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Summer"));
    // An unknown album leaves "(none)".
    MessageCapture messages;
    EXPECT_EQ(statusOf(m_doc->openAlbum(m_dbPath, QStringLiteral("zzzz"))), E_FAIL);
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("(none)"));
}

TEST_F(FrameTest, SetViewReplacesAndDeletesTheOldView)
{
    CMainFrame frame(m_doc.get());
    QPointer<QWidget> first = new QLabel(QStringLiteral("one"));
    frame.setView(first);
    EXPECT_EQ(frame.view(), first.data());
    QPointer<QWidget> second = new QLabel(QStringLiteral("two"));
    frame.setView(second);
    EXPECT_EQ(frame.view(), second.data());
    EXPECT_TRUE(first.isNull());
    QWidget *taken = frame.takeView();
    EXPECT_EQ(taken, second.data());
    EXPECT_EQ(frame.view(), nullptr);
    delete taken;
}

TEST_F(FrameTest, MenusAndCommandsTheDocumentNeeds)
{
    CMainFrame frame(m_doc.get());
    QStringList titles;
    for (QAction *a : frame.menuBar()->actions())
        titles << a->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Edit"),
                                   QStringLiteral("&View"), QStringLiteral("&Picture"),
                                   QStringLiteral("&Help")}));
    QAction *deleteAll = frame.command(Command::DeleteAll);
    ASSERT_NE(deleteAll, nullptr);
    EXPECT_FALSE(deleteAll->isEnabled()); // the album is empty
    addNew(QStringLiteral("a"));
    EXPECT_TRUE(deleteAll->isEnabled());
    for (Command id : {Command::LoadDeveloperAlbum1, Command::LoadDeveloperAlbum2,
                       Command::LoadDeveloperAlbum3, Command::RepairKeys}) {
        QAction *a = frame.command(id);
        ASSERT_NE(a, nullptr) << commandNumber(id);
        EXPECT_TRUE(frame.actions().contains(a)); // an accelerator of the window, no menu entry
    }
    EXPECT_EQ(frame.command(Command::LoadDeveloperAlbum2)->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_2));
    EXPECT_EQ(frame.command(Command::RepairKeys)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
}

// The command numbers are the window's documented identifiers: its actions are found under
// them, and those with an object name are named after them.
TEST_F(FrameTest, CommandsKeepTheirDocumentedNumbers)
{
    std::unique_ptr<CMainFrame> frame = CMainFrame::create();
    const struct
    {
        int number;
        bool named;
    } commands[] = {
        {32771, true},  {32772, true},  {32773, true},  {32775, true},  {32776, true},
        {32779, true},  {32777, false}, {32778, false}, {32787, false}, {57632, false},
        {57634, false}, {57635, false}, {57637, false},
    };
    for (const auto &c : commands) {
        QAction *action = frame->command(Command(c.number));
        ASSERT_NE(action, nullptr) << c.number;
        if (c.named) {
            EXPECT_EQ(frame->findChild<QAction *>(QStringLiteral("command%1").arg(c.number)),
                      action)
                << c.number;
        }
    }
}

TEST_F(FrameTest, DeferredRequestsGoThroughTheMainWindowAndPrintRunsItsCommand)
{
    CMainFrame frame(m_doc.get());
    int searches = 0;
    m_doc->setRequestHandler(DeferredRequestKind::FileSearch,
                             [&](CAlbumDoc &, const QVariantMap &) {
                                 ++searches;
                                 return DocResult::Done;
                             });
    int prints = 0;
    auto *print = new QAction(QStringLiteral("&Print Album..."), &frame);
    QObject::connect(print, &QAction::triggered, [&] { ++prints; });
    frame.addCommand(Command::PrintAlbum, print);
    m_doc->postDeferredRequest(DeferredRequestKind::FileSearch);
    m_doc->postDeferredRequest(DeferredRequestKind::PrintAlbum);
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(waitFor([&] { return prints == 1; }));
    EXPECT_EQ(searches, 1);
}

TEST_F(FrameTest, CloseRequestClosesTheMainWindow)
{
    auto *frame = new CMainFrame(m_doc.get());
    frame->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CMainFrame> guard(frame);
    int closed = 0;
    QObject::connect(frame, &CMainFrame::closed, [&] { ++closed; });
    frame->show();
    m_doc->requestClose();
    EXPECT_TRUE(waitFor([&] { return guard.isNull(); }));
    EXPECT_EQ(m_doc->mainWindow(), nullptr);
    EXPECT_EQ(closed, 1) << "what an automated album ends on";
}

TEST_F(FrameTest, WindowStartedWithDatabaseAndAlbumOpensThatAlbum)
{
    addNew(QStringLiteral("a"));
    addNew(QStringLiteral("b"));
    std::unique_ptr<CMainFrame> frame = CMainFrame::create({m_dbPath, m_albumId});
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Holidays"));
    ASSERT_NE(frame->document(), nullptr);
    EXPECT_EQ(frame->document()->count(), 2);
    // The keys work at once: the view is the window's focus widget before the window is first
    // active, and has the focus once it is.
    EXPECT_EQ(frame->focusWidget(), frame->view());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    EXPECT_EQ(QApplication::focusWidget(), frame->view());
    // The album's file search, as in a window another program started.
    QAction *files = frame->command(FileSearchCommand::kCommandId);
    ASSERT_NE(files, nullptr);
    EXPECT_TRUE(files->isEnabled());
    QMenu *search = frame->findChild<QMenu *>(QStringLiteral("menuSearchForPictures"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(frame->pictureMenu()->actions().contains(search->menuAction()));

    std::unique_ptr<CMainFrame> empty = CMainFrame::create();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(empty->windowTitle(), QStringLiteral("(none)"));
    EXPECT_FALSE(empty->document()->isDatabaseOpen());
    EXPECT_EQ(empty->focusWidget(), empty->view()) << "for when LoadAlbum shows it";
    ASSERT_NE(empty->command(FileSearchCommand::kCommandId), nullptr);
    EXPECT_FALSE(empty->command(FileSearchCommand::kCommandId)->isEnabled());
    // Installed once, however often it is asked for.
    FileSearchCommand::install(empty.get());
    EXPECT_EQ(empty->findChildren<QMenu *>(QStringLiteral("menuSearchForPictures")).size(), 1);

    // Each window owns its document: it goes with the window.
    QPointer<CAlbumDoc> opened = frame->document();
    frame.reset();
    EXPECT_TRUE(opened.isNull());
}
