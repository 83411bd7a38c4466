// The file search on real folders: real picture files, links, pipes, excluded folders and a real
// picture database file behind the add step.
#include "filesearch_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include "acquire/filesearch.h"
#include "app/progressdialog.h"
#include "database/database.h"
#include "dialogs/filesearchwindow.h"
#include "dialogs/loadpicturedialog.h"
#include "platform/statuscodes.h"
#include "platform/stringtable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// The progress window of a search shown in a search window.
lumora::ProgressDialog *progressOf(const lumora::FileSearch &search)
{
    auto *window = static_cast<lumora::FileSearchWindow *>(search.feedback());
    return window ? window->progressDialog() : nullptr;
}

} // namespace

namespace {

QString joined(const std::vector<MessageCapture::Box> &boxes)
{
    QStringList texts;
    for (const auto &b : boxes)
        texts << b.text;
    return texts.join(QStringLiteral("\n----\n"));
}

QString addedMessage(int count)
{
    return str(16007).arg(count);
}

// Answers every question with Yes and counts them.
struct Answers
{
    QList<LoadPictureAnswer> script; // answers in order; Yes once it runs out
    QStringList asked;
    std::function<void(const QString &)> onAsk;

    FileSearch::AskLoadPicture asker()
    {
        return [this](const QString &path, QWidget *) {
            asked << path;
            if (onAsk)
                onAsk(path);
            return script.isEmpty() ? LoadPictureAnswer::Yes : script.takeFirst();
        };
    }
};

// The tree most tests search:
//   a.jpg b.png c.bmp (24-bit) E.JPG   pictures
//   d16.bmp d32.bmp                    16 and 32-bit bitmaps (skipped)
//   noext (JPEG bytes) notes.txt fake.jpg (text) pipe.jpg (a pipe)
//   sub/f.jpeg  sub/back -> ..  sub/self -> .  sub/toExcluded -> ../excluded
//   excluded/x.jpg  slashed/y.jpg  (both excluded; the second given with a trailing "/")
//   empty/
class SearchTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = QDir(dir.path()).filePath(QStringLiteral("tree"));
        ASSERT_TRUE(writePicture(file("a.jpg"), "JPEG"));
        ASSERT_TRUE(writePicture(file("b.png"), "PNG"));
        ASSERT_TRUE(writePicture(file("c.bmp"), "BMP"));
        ASSERT_TRUE(writePicture(file("E.JPG"), "JPEG"));
        ASSERT_TRUE(writeDeepBitmap(file("d16.bmp"), 16));
        ASSERT_TRUE(writeDeepBitmap(file("d32.bmp"), 32));
        ASSERT_TRUE(writePicture(file("noext"), "JPEG"));
        ASSERT_TRUE(writeText(file("notes.txt"), "not a picture"));
        ASSERT_TRUE(writeText(file("fake.jpg"), "not a picture either"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.jpg")).constData(), 0600), 0);
        ASSERT_TRUE(writePicture(file("sub/f.jpeg"), "JPEG"));
        ASSERT_TRUE(QFile::link(QStringLiteral(".."), file("sub/back")));
        ASSERT_TRUE(QFile::link(QStringLiteral("."), file("sub/self")));
        ASSERT_TRUE(QFile::link(QStringLiteral("../excluded"), file("sub/toExcluded")));
        ASSERT_TRUE(writePicture(file("excluded/x.jpg"), "JPEG"));
        ASSERT_TRUE(writePicture(file("slashed/y.jpg"), "JPEG"));
        ASSERT_TRUE(QDir().mkpath(file("empty")));
    }

    QString file(const QString &relative) const { return root + QLatin1Char('/') + relative; }

    FileSearchRequest request(bool subfolders = true) const
    {
        FileSearchRequest r;
        r.folder = root;
        r.includeSubfolders = subfolders;
        r.excludedFolders = {file("excluded"), file("slashed") + QStringLiteral("/")};
        return r;
    }

    QStringList expectedPictures(bool subfolders = true) const
    {
        QStringList expected = {file("a.jpg"), file("b.png"), file("c.bmp"), file("E.JPG")};
        if (subfolders)
            expected << file("sub/f.jpeg");
        expected.sort();
        return expected;
    }

    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    QTemporaryDir dir;
    QString root;
    SearchDatabase store;
    MessageCapture messages;
};

TEST_F(SearchTree, FindsThePicturesOnceAndSkipsEverythingElse)
{
    struct Case
    {
        bool subfolders;
        int files;       // file entries met
        int directories; // folders entered
    };
    // With subfolders: the nine files and the pipe of the top folder and f.jpeg; the top
    // folder, sub and empty (the links lead to folders already seen or excluded).
    for (const Case c : {Case{true, 11, 3}, Case{false, 10, 1}}) {
        SCOPED_TRACE(c.subfolders ? "with subfolders" : "without subfolders");
        SearchDatabase db;
        Answers answers;
        FileSearch search(request(c.subfolders), db.addStep());
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        search.setAskLoadPicture(answers.asker());
        EXPECT_EQ(search.run(), S_OK);

        EXPECT_EQ(sorted(db.sources()), expectedPictures(c.subfolders));
        EXPECT_EQ(sorted(answers.asked), expectedPictures(c.subfolders));
        const FileSearchCounters &n = search.counters();
        EXPECT_EQ(n.filesScanned, c.files);
        EXPECT_EQ(n.directoriesScanned, c.directories);
        EXPECT_EQ(n.pictureFilesFound, int(expectedPictures(c.subfolders).size()));
        EXPECT_EQ(n.picturesAdded, int(expectedPictures(c.subfolders).size()));
        EXPECT_EQ(joined(messages.take()), addedMessage(n.picturesAdded));
    }
}

TEST_F(SearchTree, PictureRecordsReferToTheFilesOrHoldCopies)
{
    struct Case
    {
        bool referToFiles;
        bool thumbnails;
    };
    for (const Case c :
         {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        SCOPED_TRACE(QStringLiteral("refer %1 thumbnails %2")
                         .arg(c.referToFiles)
                         .arg(c.thumbnails)
                         .toStdString());
        SearchDatabase db;
        FileSearchRequest r = request();
        r.referToFiles = c.referToFiles;
        r.storeThumbnails = c.thumbnails;
        r.confirmEachPicture = false;
        FileSearch search(r, db.addStep());
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        EXPECT_EQ(search.run(), S_OK);
        EXPECT_EQ(db.rowCount(QStringLiteral("VT_PICINFO")), 5);
        EXPECT_EQ(db.storedImages(0), 5);
        EXPECT_EQ(db.storedImages(2), c.thumbnails ? 5 : 0);
        const QStringList records = rowsOf(db.path(),
                                           QStringLiteral("SELECT NAME, SOURCETYPE FROM VT_PICINFO "
                                                          "WHERE SOURCE = ?"),
                                           {file("sub/f.jpeg")});
        EXPECT_EQ(records, QStringList{QStringLiteral("f\t1")});
        messages.take();
    }
}

TEST_F(SearchTree, FilesAreDecodedWhileEventsAreHandled)
{
    QDir(root).removeRecursively();
    // Large enough that decoding its thumbnail takes many turns of the event loop.
    ASSERT_TRUE(writePicture(file("large.jpg"), "JPEG", 4000, 3000));
    int turns = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++turns; });
    probe.start();

    FileSearchRequest r = request();
    r.storeThumbnails = true;
    r.confirmEachPicture = false;
    auto store = this->store.addStep();
    int turnsBeforeAdd = -1;
    bool handedReady = false;
    FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
        turnsBeforeAdd = turns;
        handedReady = options.prepared && options.prepared->matches(path, options) &&
                      options.prepared->result == AddFileResult::Added &&
                      options.prepared->haveThumbnail;
        return store(path, options);
    });
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    EXPECT_EQ(search.run(), S_OK);
    EXPECT_GT(turnsBeforeAdd, 0);
    EXPECT_TRUE(handedReady);
    EXPECT_EQ(this->store.storedImages(2), 1);
    EXPECT_EQ(joined(messages.take()), addedMessage(1));
}

TEST_F(SearchTree, EachPictureIsStoredWhileTheNextOneIsDecodedOrSoonAfter)
{
    QDir(root).removeRecursively();
    for (const char *name : {"one.jpg", "two.jpg", "three.jpg"})
        ASSERT_TRUE(writePicture(file(QLatin1String(name)), "JPEG"));
    struct Case
    {
        qint64 clockStep; // ms the clock moves on at every reading
        QList<int> scannedAtAdd;
    };
    // One worker with two files in flight. A still clock: a picture is stored while the next
    // file is decoded, the last at the end. A fast one: the picture has waited too long by the
    // time the walk moves on.
    for (const Case &c : {Case{0, {2, 3, 3}}, Case{1000, {1, 2, 3}}}) {
        SCOPED_TRACE(c.clockStep);
        SearchDatabase db;
        auto add = db.addStep();
        FileSearchRequest r = request();
        r.confirmEachPicture = false;
        QList<int> scanned;
        FileSearch *running = nullptr;
        FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
            scanned << running->counters().filesScanned;
            return add(path, options);
        });
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        search.setWorkers(1, 2);
        running = &search;
        qint64 t = 0;
        search.setClock([&] { return t += c.clockStep; });
        EXPECT_EQ(search.run(), S_OK);
        EXPECT_EQ(scanned, c.scannedAtAdd);
        EXPECT_EQ(db.sources().size(), 3);
        messages.take();
    }
}

TEST_F(SearchTree, AFileThatDoesNotDecodeIsReportedByName)
{
    QDir(root).removeRecursively();
    ASSERT_TRUE(writePicture(file("whole.jpg"), "JPEG", 400, 300));
    QFile whole(file("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeText(file("cut.jpg"), whole.read(whole.size() / 2)));
    whole.close();
    ASSERT_TRUE(QFile::remove(file("whole.jpg")));

    FileSearchRequest r = request();
    r.referToFiles = false;
    r.storeThumbnails = true;
    r.confirmEachPicture = false;
    FileSearch search(r, store.addStep());
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    EXPECT_EQ(search.run(), E_FAIL);
    EXPECT_EQ(store.rowCount(QStringLiteral("VT_PICINFO")), 0);
    // The decoding's report, made away from this thread, is shown here, once.
    const QString shown = joined(messages.take());
    EXPECT_EQ(shown.count(str(16005).arg(file("cut.jpg"))), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(addedMessage(0))) << shown.toStdString();
}

TEST_F(SearchTree, AnswersToTheLoadPictureQuestion)
{
    struct Case
    {
        const char *name;
        QList<LoadPictureAnswer> script;
        int asked;
        int added;
        quint32 result;
        bool cancelled;
    };
    using A = LoadPictureAnswer;
    const Case cases[] = {
        {"yes to all stops the questions", {A::Yes, A::YesToAll}, 2, 5, S_OK, false},
        {"no to every picture", {A::No, A::No, A::No, A::No, A::No}, 5, 0, S_FALSE, false},
        {"quit on the second", {A::Yes, A::Quit}, 2, 1, E_ABORT, true},
        {"quit on the last", {A::No, A::No, A::No, A::No, A::Quit}, 5, 0, E_ABORT, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SearchDatabase db;
        FileSearchRequest r = request();
        r.showResultSummary = true;
        Answers answers;
        answers.script = c.script;
        FileSearch search(r, db.addStep());
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        search.setAskLoadPicture(answers.asker());
        const quint32 result = search.run();
        EXPECT_EQ(result, c.result) << statusName(result);
        EXPECT_EQ(answers.asked.size(), c.asked);
        EXPECT_EQ(db.sources().size(), c.added);
        EXPECT_EQ(search.counters().picturesAdded, c.added);
        EXPECT_EQ(search.isCancelled(), c.cancelled);

        const QString summary = search.resultSummary();
        EXPECT_EQ(summary.startsWith(QStringLiteral("Cancelled by user\nResult: ")), c.cancelled)
            << summary.toStdString();
        const QString shown = joined(messages.take());
        EXPECT_TRUE(shown.contains(addedMessage(c.added))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(summary)) << shown.toStdString();
    }
}

TEST(FileSearchSummaryTest, ResultSummaryText)
{
    FileSearchCounters n;
    n.picturesAdded = 3;
    n.pictureFilesFound = 4;
    n.filesScanned = 12;
    n.directoriesScanned = 2;
    n.elapsedMs = 1234;
    EXPECT_EQ(FileSearch::resultSummary(S_OK, n, false),
              QStringLiteral("Result: 0x00000000\n3 pictures added\n4 picture files found\n"
                             "12 files scanned\n2 directories scanned\n1.234 s elapsed time"));
    EXPECT_EQ(FileSearch::resultSummary(E_ABORT, n, true),
              QStringLiteral("Cancelled by user\nResult: 0x80004004\n3 pictures added\n"
                             "4 picture files found\n12 files scanned\n2 directories scanned\n"
                             "1.234 s elapsed time"));
}

TEST_F(SearchTree, CountingOnlyAddsNothing)
{
    FileSearchRequest r = request();
    r.addToAlbum = false;
    r.confirmEachPicture = false;
    FileSearch search(r, store.addStep());
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    EXPECT_EQ(search.run(), S_FALSE);
    EXPECT_EQ(search.counters().pictureFilesFound, 5);
    EXPECT_EQ(search.counters().picturesAdded, 0);
    EXPECT_EQ(store.rowCount(QStringLiteral("VT_PICINFO")), 0);
    EXPECT_EQ(joined(messages.take()), addedMessage(0));
}

TEST_F(SearchTree, EmptyAndMissingFoldersReportNoPictures)
{
    for (const QString &folder : {file("empty"), file("missing"), QString()}) {
        SCOPED_TRACE(folder.toStdString());
        FileSearchRequest r = request();
        r.folder = folder;
        FileSearch search(r, store.addStep());
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        EXPECT_EQ(search.run(), S_FALSE);
        EXPECT_EQ(search.counters().filesScanned, 0);
        EXPECT_EQ(search.counters().directoriesScanned, 1);
        EXPECT_EQ(joined(messages.take()), addedMessage(0));
    }
}

TEST_F(SearchTree, SecondSearchWhileOneRunsIsRefused)
{
    BusyFlag busy;
    Answers answers;
    quint32 second = S_OK;
    int rowsBefore = -1, rowsAfter = -1;
    FileSearch first(request(), store.addStep(), BusyHooks::of(busy));
    first.setFeedback(FileSearchWindow::forWindow(nullptr));
    answers.onAsk = [&](const QString &) {
        if (rowsBefore >= 0)
            return;
        rowsBefore = store.rowCount(QStringLiteral("VT_PICINFO"));
        Answers yes;
        FileSearch other(request(), store.addStep(), BusyHooks::of(busy));
        other.setFeedback(FileSearchWindow::forWindow(nullptr));
        other.setAskLoadPicture(yes.asker());
        second = other.run();
        rowsAfter = store.rowCount(QStringLiteral("VT_PICINFO"));
        EXPECT_TRUE(yes.asked.isEmpty());
        EXPECT_EQ(progressOf(other), nullptr);
        // The running search itself cannot be started again either.
        EXPECT_EQ(first.run(), E_BUSY);
        EXPECT_TRUE(busy.isSet());
    };
    first.setAskLoadPicture(answers.asker());
    EXPECT_EQ(first.run(), S_OK);
    EXPECT_EQ(second, E_BUSY);
    EXPECT_EQ(rowsAfter, rowsBefore);
    EXPECT_FALSE(busy.isSet());
    // Only the first search reported.
    EXPECT_EQ(joined(messages.take()), addedMessage(5));

    FileSearch third(request(), store.addStep(), BusyHooks::of(busy));
    third.setFeedback(FileSearchWindow::forWindow(nullptr));
    third.setAskLoadPicture([](const QString &, QWidget *) { return LoadPictureAnswer::No; });
    EXPECT_EQ(third.run(), S_FALSE);
}

TEST_F(SearchTree, FilesVanishingDuringTheSearchArePassedOver)
{
    QDir(root).removeRecursively();
    for (const char *name : {"one.jpg", "two.jpg", "three.jpg", "four.jpg"})
        ASSERT_TRUE(writePicture(file(QLatin1String(name)), "JPEG"));

    // One file goes away after the folder was listed, before the search reads it; another
    // while its picture is being stored.
    QString deletedEarly, deletedWhileStoring;
    Answers answers;
    answers.onAsk = [&](const QString &path) {
        if (!deletedEarly.isEmpty())
            return;
        for (const char *name : {"one.jpg", "two.jpg", "three.jpg", "four.jpg"}) {
            if (file(QLatin1String(name)) != path) {
                deletedEarly = file(QLatin1String(name));
                break;
            }
        }
        ASSERT_TRUE(QFile::remove(deletedEarly));
    };
    auto store = this->store.addStep();
    int calls = 0;
    FileSearch search(request(), [&](const QString &path, const AddFileOptions &options) {
        if (++calls == 2) {
            deletedWhileStoring = path;
            QFile::remove(path);
            return E_FAIL;
        }
        return store(path, options);
    });
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    search.setAskLoadPicture(answers.asker());
    EXPECT_EQ(search.run(), S_OK);
    EXPECT_EQ(answers.asked.size(), 3);
    EXPECT_FALSE(answers.asked.contains(deletedEarly));
    const QStringList added = this->store.sources();
    EXPECT_EQ(added.size(), 2);
    EXPECT_FALSE(added.contains(deletedEarly));
    EXPECT_FALSE(added.contains(deletedWhileStoring));
    EXPECT_EQ(joined(messages.take()), addedMessage(2));
}

TEST_F(SearchTree, AFailedAddEndsTheSearchAndKeepsWhatWasAdded)
{
    // Another program holds the write lock after the first picture.
    Database other;
    other.open(store.path());
    std::unique_ptr<Transaction> lock;
    store.db().setBusyTimeout(50);
    auto add = store.addStep();
    FileSearchRequest r = request();
    r.confirmEachPicture = false;
    int calls = 0;
    FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
        const quint32 rc = add(path, options);
        if (++calls == 1)
            lock = std::make_unique<Transaction>(other);
        return rc;
    });
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    const quint32 result = search.run();
    EXPECT_EQ(result, E_FAIL) << statusName(result);
    EXPECT_EQ(calls, 2);
    lock.reset();
    EXPECT_EQ(store.sources().size(), 1);
    EXPECT_EQ(search.counters().picturesAdded, 1);
    const QString shown = joined(messages.take());
    EXPECT_TRUE(shown.contains(addedMessage(1))) << shown.toStdString();
}

TEST_F(SearchTree, BrowserCachesAreNeverEntered)
{
    // The user's cache folder (private to this test run) holds a browser cache and the
    // thumbnail cache; the search starts above them and meets them also through a link.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    ASSERT_FALSE(cache.isEmpty());
    ASSERT_TRUE(writePicture(cache + QStringLiteral("/mozilla/firefox/cache2/p.jpg"), "JPEG"));
    ASSERT_TRUE(writePicture(cache + QStringLiteral("/thumbnails/normal/t.png"), "PNG"));
    ASSERT_TRUE(writePicture(cache + QStringLiteral("/other/kept.jpg"), "JPEG"));
    ASSERT_TRUE(QFile::link(cache + QStringLiteral("/mozilla"), file("sub/browser")));
    EXPECT_EQ(browserCacheFolders(), (QStringList{cache + QStringLiteral("/mozilla"),
                                                  cache + QStringLiteral("/thumbnails")}));

    for (const QString &start : {cache, root}) {
        SearchDatabase db;
        FileSearchRequest r = request();
        r.folder = start;
        r.confirmEachPicture = false;
        FileSearch search(r, db.addStep());
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        search.run();
        const QStringList added = db.sources();
        EXPECT_FALSE(added.filter(QStringLiteral("/mozilla/")).size() ||
                     added.filter(QStringLiteral("/browser/")).size() ||
                     added.filter(QStringLiteral("/thumbnails/")).size())
            << added.join(QLatin1Char(' ')).toStdString();
        if (start == cache) {
            EXPECT_EQ(added, QStringList{cache + QStringLiteral("/other/kept.jpg")});
        }
        EXPECT_TRUE(search.excludedFolders().contains(cache + QStringLiteral("/mozilla")));
    }
    messages.take();
}

TEST_F(SearchTree, ProgressTextAtMostOnceASecond)
{
    struct Case
    {
        bool subfolders;
        int textId;
    };
    for (const Case c : {Case{true, 16047}, Case{false, 16048}}) {
        SCOPED_TRACE(c.textId);
        SearchDatabase db;
        // Each stored picture takes 300 ms on this clock, 1.5 s for the five of them: the
        // counters can be shown twice at most (at the start and a second later).
        qint64 clock = 5000;
        FileSearchRequest r = request(c.subfolders);
        r.confirmEachPicture = false;
        auto add = db.addStep();
        FileSearch *running = nullptr;
        QString initial;
        QStringList texts;
        FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
            clock += 300;
            const QString text = progressOf(*running)->text();
            if (text != initial && (texts.isEmpty() || texts.last() != text))
                texts << text;
            return add(path, options);
        });
        search.setFeedback(FileSearchWindow::forWindow(nullptr));
        running = &search;
        search.setClock([&] { return clock; });
        {
            ProgressDialog probe(nullptr, QString());
            initial = probe.text();
        }
        EXPECT_EQ(search.run(), S_OK);
        ASSERT_GE(texts.size(), 1);
        EXPECT_LE(texts.size(), 2) << texts.join(QStringLiteral(" | ")).toStdString();
        QString pattern = QRegularExpression::escape(
            str(c.textId).arg(QStringLiteral("NUMBER"), QStringLiteral("NUMBER")));
        pattern.replace(QStringLiteral("NUMBER"), QStringLiteral("[0-9]+"));
        const QRegularExpression format(QRegularExpression::anchoredPattern(pattern));
        for (const QString &text : std::as_const(texts))
            EXPECT_TRUE(format.match(text).hasMatch()) << text.toStdString();
        EXPECT_EQ(progressOf(search), nullptr);
        messages.take();
    }
}

TEST_F(SearchTree, StopInTheProgressWindowCancels)
{
    QWidget owner;
    owner.show();
    FileSearchRequest r = request();
    r.confirmEachPicture = false;
    r.showResultSummary = true;
    auto add = store.addStep();
    FileSearch *running = nullptr;
    int calls = 0;
    FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
        // The owner is disabled while the progress window is up.
        EXPECT_FALSE(owner.isEnabled());
        const quint32 rc = add(path, options);
        if (++calls == 2) {
            auto *stop = progressOf(*running)->findChild<QPushButton *>("stop");
            EXPECT_TRUE(stop && stop->isEnabled());
            if (stop)
                QTest::mouseClick(stop, Qt::LeftButton);
        }
        return rc;
    });
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    running = &search;
    search.setFeedback(FileSearchWindow::forWindow(&owner));
    EXPECT_EQ(search.run(), E_ABORT);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(store.sources().size(), 2);
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_TRUE(search.resultSummary().startsWith(QStringLiteral("Cancelled by user\n")));
    const QString shown = joined(messages.take());
    EXPECT_TRUE(shown.contains(addedMessage(2)));
    EXPECT_TRUE(shown.contains(search.resultSummary()));
}

TEST_F(SearchTree, TheDefaultQuestionIsADialog)
{
    // A person answers "Yes to All" in the first question the search shows, over the album
    // window that the progress window has disabled.
    QWidget owner;
    owner.show();
    QStringList titles;
    QTimer clicker;
    clicker.setInterval(20);
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<LoadPictureDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        titles << dialog->windowTitle();
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(dialog->isEnabled());
        saveScreenshot(dialog, QStringLiteral("filesearch-load-picture"));
        QTest::mouseClick(dialog->button(LoadPictureAnswer::YesToAll), Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject(); // the click did not reach the button
    });
    clicker.start();
    FileSearch search(request(), store.addStep());
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    search.setFeedback(FileSearchWindow::forWindow(&owner));
    EXPECT_EQ(search.run(), S_OK);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Load Picture")});
    EXPECT_EQ(store.sources().size(), 5);
    messages.take();
}

TEST_F(SearchTree, PostScriptIsNeverRunForAFileTheWalkCameAcross)
{
    // A drawing that renders, once with its own extension and once named like a photograph:
    // the walk finds it but must not run it, whether it asks first, adds at once or counts.
    const QByteArray drawing = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 48 32\n"
                               "0 0 moveto 48 0 rlineto 0 32 rlineto -48 0 rlineto closepath "
                               "fill showpage\n%%EOF\n";
    ASSERT_TRUE(writeText(file("drawing.eps"), drawing));
    ASSERT_TRUE(writeText(file("drawing.jpg"), drawing));
    struct Case
    {
        const char *name;
        bool confirm;
        bool add;
    };
    for (const Case c : {Case{"asks first", true, true}, Case{"adds at once", false, true},
                         Case{"counts", false, false}}) {
        SCOPED_TRACE(c.name);
        SearchDatabase db;
        FileSearchRequest r = request();
        r.confirmEachPicture = c.confirm;
        r.addToAlbum = c.add;
        Answers answers;
        FileSearch search(r, db.addStep());
        search.setAskLoadPicture(answers.asker());
        search.run();
        EXPECT_EQ(search.counters().pictureFilesFound, int(expectedPictures().size()));
        EXPECT_EQ(search.counters().picturesAdded, c.add ? int(expectedPictures().size()) : 0);
        EXPECT_FALSE(answers.asked.contains(file("drawing.eps")));
        EXPECT_FALSE(answers.asked.contains(file("drawing.jpg")));
        EXPECT_EQ(sorted(db.sources()), c.add ? expectedPictures() : QStringList());
        messages.take();
    }
}

TEST(FileSearchRequestTest, TravelsAsADeferredRequest)
{
    FileSearchRequest r = FileSearchRequest::fromAutomation(QStringLiteral("/photos"), false, false,
                                                            true, false, true);
    EXPECT_TRUE(r.confirmEachPicture);
    r.excludedFolders = {QStringLiteral("/photos/tmp")};
    const FileSearchRequest back = FileSearchRequest::fromParameters(r.toParameters());
    EXPECT_EQ(back.folder, QStringLiteral("/photos"));
    EXPECT_FALSE(back.includeSubfolders);
    EXPECT_FALSE(back.referToFiles);
    EXPECT_TRUE(back.storeThumbnails);
    EXPECT_FALSE(back.addToAlbum);
    EXPECT_TRUE(back.showResultSummary);
    EXPECT_TRUE(back.confirmEachPicture);
    EXPECT_EQ(back.excludedFolders, r.excludedFolders);
    EXPECT_EQ(FileSearchRequest::forCommand().folder, QDir::homePath());
}

} // namespace
