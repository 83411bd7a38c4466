// The slide show in this program: the document over a real database, the view that runs the
// show, the frame's full screen and commands, and the automation object's answers to input it
// cannot show.

#include "slidetest.h"

#include "display/picturecache.h"
#include "platform/settings.h"
#include "platform/statuscodes.h"
#include "slide/slidedoc.h"
#include "slide/slideframe.h"
#include "slide/slideshowobject.h"
#include "slide/slideview.h"
#include "store/picdata.h"
#include "store/vtpicset.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

// Runs the event loop as the program does (idle work runs when it is about to sleep) until the
// condition holds or the time is up.
template <class Condition> bool waitFor(Condition condition, int ms = 10000)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

const QSize kScreen(320, 240);

class ShowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useSlideStrings();
        ASSERT_TRUE(m_dir.isValid());
        m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        createDatabase(m_dbPath);
        m_albumId = addAlbum(m_dbPath, QStringLiteral("Holidays"));
        // Settings of earlier tests must not carry over.
        for (const char *key : {"Delay", "AutoShow", "AutoRepeat"})
            Settings::setValue(QStringLiteral("Settings"), QLatin1String(key), QVariant());
    }
    void TearDown() override
    {
        CSlideDoc::setOptionsRunner({});
        m_frame.reset();
        m_messages.take();
    }

    QString addColour(const QColor &colour)
    {
        return addJpegPicture(m_dbPath, m_albumId, makeJpeg(640, 480, colour), colour.name());
    }
    // A new window, its show clock at m_now, with the settings given.
    void makeFrame(const SlideShowSettings &settings = {})
    {
        m_frame = std::make_unique<CSlideFrame>();
        QObject::connect(m_frame.get(), &CSlideFrame::closed, [this] { ++m_closed; });
        view()->setClock([this] { return m_now; });
        doc()->properties()->setValues(settings);
        doc()->properties()->save();
    }
    // Shows the album as ShowAlbum does, on a small screen.
    CSlideDoc::ShowResult show(const QString &albumId)
    {
        const CSlideDoc::ShowResult result =
            doc()->showAlbum(m_dbPath, albumId, QStringLiteral("Holidays"), kScreen);
        // The keys go to the active window.
        if (view()->isRunning()) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
        }
        return result;
    }
    // The posted close has been carried out, if one was posted.
    void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The timer's tick once the delay has passed.
    void tickAfter(qint64 ms)
    {
        m_now += ms;
        view()->tick();
        settle();
    }

    CSlideDoc *doc() const { return m_frame->document(); }
    CSlideView *view() const { return m_frame->view(); }

    MessageCapture m_messages;
    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    std::unique_ptr<CSlideFrame> m_frame;
    qint64 m_now = 1000;
    int m_closed = 0;
};

TEST_F(ShowFixture, PassingTheLastPictureEndsTheShowUnlessItRepeats)
{
    for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        addColour(c);
    for (const bool repeat : {false, true}) {
        SCOPED_TRACE(repeat ? "repeating" : "not repeating");
        m_closed = 0;
        makeFrame({5000, repeat, true});
        ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
        EXPECT_TRUE(m_frame->isVisible());
        EXPECT_TRUE(m_frame->isFullScreenShow());
        EXPECT_TRUE(view()->isRunning());
        EXPECT_EQ(view()->currentIndex(), 0);
        tickAfter(4999);
        EXPECT_EQ(view()->currentIndex(), 0) << "moved on before the delay";
        tickAfter(1);
        EXPECT_EQ(view()->currentIndex(), 1);
        tickAfter(5000);
        EXPECT_EQ(view()->currentIndex(), 2);
        tickAfter(5000);
        if (repeat) {
            EXPECT_EQ(view()->currentIndex(), 0) << "a repeating show goes on at the first";
            EXPECT_TRUE(view()->isRunning());
            EXPECT_EQ(m_closed, 0);
        } else {
            EXPECT_FALSE(view()->isRunning());
            EXPECT_EQ(m_closed, 1) << "the program did not end with the show";
        }
    }
}

TEST_F(ShowFixture, ClicksAndKeysStepWhileTheTimerWaitsInManualMode)
{
    for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        addColour(c);
    makeFrame({5000, false, false});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    tickAfter(60000);
    EXPECT_EQ(view()->currentIndex(), 0) << "a manual show moved on by itself";
    QTest::mouseClick(view(), Qt::LeftButton);
    EXPECT_EQ(view()->currentIndex(), 1);
    QTest::keyClick(view(), Qt::Key_Space);
    EXPECT_EQ(view()->currentIndex(), 2);
    QTest::mouseClick(view(), Qt::RightButton);
    EXPECT_EQ(view()->currentIndex(), 1);
    QTest::keyClick(view(), Qt::Key_Backspace);
    EXPECT_EQ(view()->currentIndex(), 0);
    // First and Last have nowhere to go at their ends.
    m_frame->updateCommands();
    EXPECT_FALSE(m_frame->command(SlideCommand::FirstPicture)->isEnabled());
    EXPECT_FALSE(m_frame->command(SlideCommand::PreviousPicture)->isEnabled());
    EXPECT_TRUE(m_frame->runCommand(SlideCommand::LastPicture));
    EXPECT_EQ(view()->currentIndex(), 2);
    EXPECT_FALSE(m_frame->command(SlideCommand::LastPicture)->isEnabled());
    EXPECT_TRUE(m_frame->runCommand(SlideCommand::FirstPicture));
    EXPECT_EQ(view()->currentIndex(), 0);
    EXPECT_FALSE(m_frame->command(SlideCommand::StartShow)->isEnabled());
    EXPECT_TRUE(m_frame->command(SlideCommand::StopShow)->isEnabled());
    EXPECT_EQ(m_closed, 0);
}

TEST_F(ShowFixture, DelayZeroMovesOnAtEveryTick)
{
    for (int i = 0; i < 4; ++i)
        addColour(QColor::fromHsv(i * 80, 200, 200));
    makeFrame({0, true, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    for (int expected : {1, 2, 3, 0, 1}) {
        view()->tick(); // the clock stands still
        EXPECT_EQ(view()->currentIndex(), expected);
    }
}

TEST_F(ShowFixture, UnreadablePicturesArePassedOverSilently)
{
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::NoImage);
    addColour(Qt::red);
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::DamagedBytes);
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::NoImage);
    addColour(Qt::blue);
    makeFrame({5000, false, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    EXPECT_EQ(view()->currentIndex(), 1);
    tickAfter(5000);
    EXPECT_EQ(view()->currentIndex(), 4);
    EXPECT_TRUE(view()->advance(false));
    EXPECT_EQ(view()->currentIndex(), 1);
    EXPECT_FALSE(view()->advance(false)) << "nothing readable before the first readable one";
    EXPECT_EQ(view()->currentIndex(), 1);
    EXPECT_EQ(m_closed, 0);
    EXPECT_TRUE(m_messages.take().empty()) << "an unreadable picture was reported";
}

TEST_F(ShowFixture, AlbumWithoutReadablePicturesEndsAtOnce)
{
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::NoImage);
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::DamagedBytes);
    const QString empty = addAlbum(m_dbPath, QStringLiteral("Empty"));
    for (const QString &album : {m_albumId, empty}) {
        m_closed = 0;
        makeFrame();
        EXPECT_EQ(show(album), CSlideDoc::ShowResult::Shown);
        settle();
        EXPECT_EQ(view()->currentIndex(), -1);
        EXPECT_FALSE(view()->isRunning());
        EXPECT_EQ(m_closed, 1) << "the program stayed without anything to show";
    }
    EXPECT_TRUE(m_messages.take().empty());
}

TEST_F(ShowFixture, EnterLeavesFullScreenAndTheShowGoesOn)
{
    addColour(Qt::red);
    addColour(Qt::green);
    makeFrame({5000, false, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    ASSERT_TRUE(m_frame->isFullScreenShow());
    EXPECT_EQ(view()->cursor().shape(), Qt::BlankCursor) << "the pointer shows over the show";
    EXPECT_FALSE(m_frame->menuBar()->isVisible());
    EXPECT_FALSE(m_frame->toolBar()->isVisible());
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_FALSE(m_frame->isFullScreenShow());
    EXPECT_TRUE(m_frame->menuBar()->isVisible());
    EXPECT_TRUE(m_frame->toolBar()->isVisible());
    EXPECT_TRUE(view()->isRunning());
    tickAfter(5000);
    EXPECT_EQ(view()->currentIndex(), 1) << "the show stopped with full screen";
    // Stopping leaves full screen too; starting again does not end the program at the end.
    m_frame->enterFullScreen();
    EXPECT_TRUE(m_frame->runCommand(SlideCommand::StopShow));
    EXPECT_FALSE(m_frame->isFullScreenShow());
    EXPECT_FALSE(view()->isRunning());
    EXPECT_NE(view()->cursor().shape(), Qt::BlankCursor);
    EXPECT_TRUE(m_frame->runCommand(SlideCommand::StartShow));
    tickAfter(5000);
    EXPECT_FALSE(view()->isRunning());
    EXPECT_EQ(m_closed, 0) << "a show started from the menu ended the program";
}

TEST_F(ShowFixture, OptionsStopTheShowAndItStaysStopped)
{
    for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        addColour(c);
    makeFrame({5000, false, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    int asked = 0;
    bool runningWhileAsked = true;
    CSlideDoc::setOptionsRunner([&](QWidget *, SlideShowSettings &settings) {
        ++asked;
        runningWhileAsked = view()->isRunning();
        settings = {0, true, true};
        return true;
    });
    EXPECT_TRUE(m_frame->runCommand(SlideCommand::Options));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(runningWhileAsked) << "the show ran on behind the dialog";
    EXPECT_FALSE(view()->isRunning());
    EXPECT_FALSE(m_frame->isFullScreenShow());
    EXPECT_EQ(doc()->settings(), (SlideShowSettings{0, true, true}));
    EXPECT_EQ(Settings::value(QStringLiteral("Settings"), QStringLiteral("Delay")).toInt(), 0);
    EXPECT_EQ(Settings::value(QStringLiteral("Settings"), QStringLiteral("AutoRepeat")).toInt(), 1);
    const int shown = view()->currentIndex();
    tickAfter(10000);
    view()->tick();
    EXPECT_EQ(view()->currentIndex(), shown) << "the show started again after the options";
}

TEST_F(ShowFixture, NextPictureIsReadAheadSoThatAStepOnlyDraws)
{
    addColour(Qt::red);
    addUnreadablePicture(m_dbPath, m_albumId, Unreadable::NoImage);
    addColour(Qt::green);
    addColour(Qt::blue);
    makeFrame({5000, false, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    ASSERT_EQ(view()->currentIndex(), 0);
    // Idle work reads ahead past the unreadable picture, decoded at the screen's size.
    ASSERT_TRUE(waitFor([&] { return doc()->isLoaded(2); })) << "nothing was read ahead";
    EXPECT_TRUE(doc()->isCached(1));
    EXPECT_FALSE(doc()->isLoaded(1));
    EXPECT_FALSE(doc()->isCached(3)) << "read further ahead than the next picture";
    PictureCache *cache = doc()->pictureSource().cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->displayMode(), (DisplayMode{42, kScreen.width(), kScreen.height()}));
    // The step neither reads nor decodes: the database is not asked for anything.
    int reads = 0;
    cache->setImageReader([&](const QString &, int, CPicData &) {
        ++reads;
        return PictureCache::ReadResult::Failed;
    });
    tickAfter(5000);
    EXPECT_EQ(view()->currentIndex(), 2);
    EXPECT_EQ(reads, 0) << "the step waited for the picture to be read";
    CPicData *picture = doc()->picture(2);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->size(), QSize(320, 240)) << "not shrunk to the screen";
    // The one shown stays cached while the next is read ahead.
    EXPECT_TRUE(doc()->isLoaded(0));
    saveScreenshot(m_frame.get(), QStringLiteral("slide-show-frame"));
}

TEST_F(ShowFixture, StepToAPictureStillBeingDecodedWaitsForItInsteadOfReadingItAgain)
{
    for (const QColor &c : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)})
        addColour(c);
    makeFrame({5000, false, true});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    PictureCache *cache = doc()->pictureSource().cache();
    CVTPicSet *images = doc()->pictureSource().vtPicSet();
    QStringList read;
    cache->setImageReader([&](const QString &picId, int image, CPicData &out) {
        read << picId;
        images->doRead(picId, image, out);
        return PictureCache::ReadResult::Read;
    });
    // The step comes while the read ahead of its picture is still on a decoder thread.
    ASSERT_EQ(doc()->prefetch(1), PictureDecoder::Prefetch::Started);
    ASSERT_TRUE(doc()->pictureSource().isPictureRequested(doc()->pictures()[1]));
    EXPECT_TRUE(view()->advance(true));
    EXPECT_EQ(view()->currentIndex(), 1);
    EXPECT_EQ(read, QStringList{doc()->pictures()[1]}) << "the picture was read twice";
    EXPECT_TRUE(doc()->isLoaded(1));
}

TEST_F(ShowFixture, PhotographIsShrunkToTheScreenAndCentredOnBlack)
{
    QFile photo(QStringLiteral("/usr/share/backgrounds/mate/nature/Aqua.jpg"));
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    addJpegPicture(m_dbPath, m_albumId, photo.readAll(), QStringLiteral("Aqua"));
    makeFrame({5000, false, false});
    // The screen's own size, as ShowAlbum asks for it.
    ASSERT_EQ(doc()->showAlbum(m_dbPath, m_albumId, QStringLiteral("Holidays")),
              CSlideDoc::ShowResult::Shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
    const QSize screen = doc()->screenSize();
    CPicData *picture = doc()->picture(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->width() == screen.width() || picture->height() == screen.height())
        << "not fitted to the screen";
    EXPECT_LE(picture->width(), screen.width());
    EXPECT_LE(picture->height(), screen.height());

    const QImage shot = m_frame->grab().toImage();
    const QSize shown = picture->size() / m_frame->devicePixelRatioF();
    const QRect target(
        QPoint((shot.width() - shown.width()) / 2, (shot.height() - shown.height()) / 2), shown);
    ASSERT_TRUE(QRect(QPoint(0, 0), shot.size()).contains(target));
    EXPECT_EQ(shot.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(shot.pixel(shot.width() - 1, shot.height() - 1), qRgb(0, 0, 0));
    if (target.top() > 0) {
        EXPECT_EQ(shot.pixel(shot.width() / 2, target.top() - 1), qRgb(0, 0, 0));
    }
    EXPECT_NE(shot.pixel(target.center()), qRgb(0, 0, 0)) << "the photograph is not drawn";
    saveScreenshot(m_frame.get(), QStringLiteral("slide-show-photograph"));
    // Out of full screen, the show's menu and toolbar.
    QTest::keyClick(view(), Qt::Key_Return);
    EXPECT_TRUE(view()->isRunning());
    m_frame->resize(900, 640);
    QTest::qWait(50);
    saveScreenshot(m_frame.get(), QStringLiteral("slide-show-window"));
}

TEST_F(ShowFixture, ClickThatActivatesTheWindowIsNotAStep)
{
    addColour(Qt::red);
    addColour(Qt::green);
    makeFrame({5000, false, false});
    ASSERT_EQ(show(m_albumId), CSlideDoc::ShowResult::Shown);
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    QTest::mouseClick(view(), Qt::LeftButton);
    EXPECT_EQ(view()->currentIndex(), 0) << "the activating click moved the show on";
    QApplication::setActiveWindow(m_frame.get());
    QTest::mouseClick(view(), Qt::LeftButton);
    EXPECT_EQ(view()->currentIndex(), 1);
}

TEST_F(ShowFixture, ShowAlbumFailsWithoutAWindowForWhatCannotBeRead)
{
    addColour(Qt::red);
    const QString notADatabase = m_dir.filePath(QStringLiteral("notes.mdb"));
    {
        QFile file(notADatabase);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    struct Case
    {
        const char *what;
        QString db, id;
    };
    const Case cases[] = {
        {"missing database", m_dir.filePath(QStringLiteral("nowhere/Mnemo.mdb")), m_albumId},
        {"not a database", notADatabase, m_albumId},
        {"empty path", QString(), m_albumId},
        {"unknown album", m_dbPath, QStringLiteral("nosuch")},
        {"empty album identifier", m_dbPath, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        makeFrame();
        SlideShowObject object(doc(), nullptr);
        EXPECT_EQ(object.ShowAlbum(c.db, c.id, QStringLiteral("Holidays")), E_FAIL);
        settle();
        EXPECT_FALSE(m_frame->isVisible()) << "a window was left behind";
        EXPECT_TRUE(object.albumId().isEmpty());
        EXPECT_EQ(doc()->title(), QStringLiteral("(none)"));
        EXPECT_FALSE(doc()->isDatabaseOpen());
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(w->isVisible()) << qPrintable(w->objectName());
        m_messages.take();
    }
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("nowhere/Mnemo.mdb"))));
    // The same object then shows a good album.
    makeFrame();
    SlideShowObject object(doc(), nullptr);
    EXPECT_EQ(object.ShowAlbum(m_dbPath, m_albumId.toUpper(), QString()), S_OK);
    EXPECT_EQ(object.albumId(), m_albumId) << "the album's own spelling";
    EXPECT_EQ(doc()->title(), QStringLiteral("(none)")) << "an album without name";
    EXPECT_TRUE(m_frame->isVisible());
}

} // namespace
