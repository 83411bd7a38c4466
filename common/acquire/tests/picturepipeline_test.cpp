// The add step on several worker threads: real picture files, a real picture database, and
// workers made to finish out of order.
#include "filesearch_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include "acquire/filesearch.h"
#include "acquire/picturepipeline.h"
#include "app/progressdialog.h"
#include "dialogs/filesearchwindow.h"
#include "platform/statuscodes.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/picinfoset.h"
#include "store/vtpicset.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <set>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

QString joined(const std::vector<MessageCapture::Box> &boxes)
{
    QStringList texts;
    for (const auto &b : boxes)
        texts << b.text;
    return texts.join(QStringLiteral("\n----\n"));
}

// Makes workers finish in the reverse of the order they started, group by group: the file at
// position i waits until the one after it (in its group of `group`) has been prepared. A group
// never holds more files than there are workers, so every file it waits for can start.
class ReversedFinish
{
public:
    ReversedFinish(const QStringList &files, int group)
        : m_files(files), m_group(group), m_done(size_t(files.size()))
    {
        for (auto &d : m_done)
            d = std::make_unique<QSemaphore>(0);
    }

    PicturePipeline::PrepareStep step()
    {
        return [this](const QString &path, const AddFileOptions &options,
                      PreparedPictureFile &prepared) {
            const qsizetype i = m_files.indexOf(path);
            if (i >= 0 && (i + 1) % m_group != 0 && i + 1 < m_files.size())
                m_done[size_t(i + 1)]->acquire(); // the next one has finished
            preparePictureFile(path, options, prepared);
            {
                QMutexLocker locker(&m_lock);
                m_finished << path;
            }
            if (i >= 0)
                m_done[size_t(i)]->release();
        };
    }

    QStringList finished() const
    {
        QMutexLocker locker(&m_lock);
        return m_finished;
    }

private:
    QStringList m_files;
    int m_group;
    std::vector<std::unique_ptr<QSemaphore>> m_done;
    mutable QMutex m_lock;
    QStringList m_finished;
};

class Pipeline : public ::testing::Test
{
protected:
    QString file(const QString &name) const { return dir.filePath(name); }

    // `count` small pictures, JPEG and PNG by turns, named in the order given.
    QStringList pictures(int count)
    {
        QStringList files;
        for (int i = 0; i < count; ++i) {
            const QString path =
                file(QStringLiteral("p%1.%2")
                         .arg(i, 2, 10, QLatin1Char('0'))
                         .arg(i % 2 ? QStringLiteral("png") : QStringLiteral("jpg")));
            EXPECT_TRUE(writePicture(path, i % 2 ? "PNG" : "JPEG", 64 + i, 48));
            files << path;
        }
        return files;
    }

    QTemporaryDir dir;
    SearchDatabase store;
    MessageCapture messages;
};

TEST_F(Pipeline, StoredOrderIsTheGivenOrderWhateverTheWorkersDo)
{
    constexpr int kWorkers = 4;
    QStringList files = pictures(16);
    // Given in an order that is neither the names' nor the folder's.
    std::reverse(files.begin(), files.begin() + 8);
    struct Case
    {
        bool copy;
        bool thumbnail;
    };
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.copy);
        SearchDatabase db;
        ReversedFinish reversed(files, kWorkers);
        PicturePipeline pipeline(kWorkers);
        pipeline.setPrepareStep(reversed.step());
        CPicInfoSet records(&db.db());
        CVTPicSet images(&db.db());
        CAlbumPicSet links(&db.db());
        AddFileOptions options;
        options.copy = c.copy;
        options.thumbnail = c.thumbnail;
        QStringList handed;
        const int n = addFilesInOrder(pipeline, files, options, [&](PicturePipeline::File &f) {
            handed << f.path;
            return storePictureFile({records, images, links}, db.albumId(), f.prepared, {}) ==
                   AddFileResult::Added;
        });
        EXPECT_EQ(n, files.size());
        // The workers did finish out of order...
        EXPECT_NE(reversed.finished(), files);
        EXPECT_EQ(reversed.finished().size(), files.size());
        // ...and the album holds the pictures in the order the files were given.
        EXPECT_EQ(handed, files);
        EXPECT_EQ(db.sources(), files);
        EXPECT_EQ(db.storedImages(2), c.thumbnail ? int(files.size()) : 0);
    }
    messages.take();
}

TEST_F(Pipeline, TheSearchStoresInTheOrderItsWalkFindsTheFiles)
{
    pictures(12);
    // The walk meets the folder's entries in the order the folder lists them.
    QStringList listed;
    for (const QString &name : QDir(dir.path()).entryList(QDir::Files, QDir::Unsorted))
        listed << file(name);
    FileSearchRequest r;
    r.folder = dir.path();
    r.confirmEachPicture = false;
    r.storeThumbnails = true;
    ReversedFinish reversed(listed, 3);
    FileSearch search(r, store.addStep());
    search.setFeedback(FileSearchWindow::forWindow(nullptr));
    search.setWorkers(3);
    search.setPrepareStep(reversed.step());
    // A still clock: no picture is stored early because it waited (its group would not be
    // queued yet).
    search.setClock([] { return qint64(0); });
    EXPECT_EQ(search.run(), S_OK);
    EXPECT_NE(reversed.finished(), listed);
    EXPECT_EQ(store.sources(), listed);
    messages.take();
}

TEST_F(Pipeline, LargeFilesAreFewerInFlight)
{
    // Photographs of a megabyte each against a budget of a megabyte and a half: two in flight
    // (the one being stored and the next), however many the count allows; small ones up to the
    // count.
    QStringList large;
    for (int i = 0; i < 3; ++i) {
        large << file(QStringLiteral("large%1.jpg").arg(i));
        ASSERT_TRUE(writeText(large.last(), QByteArray(1024 * 1024, 'x')));
    }
    const QStringList small = pictures(8);
    struct Case
    {
        const char *name;
        QStringList files;
        int fullAfter;
    };
    for (const Case &c : {Case{"large", large, 2}, Case{"small", small, 8}}) {
        SCOPED_TRACE(c.name);
        PicturePipeline pipeline(2, 8, 1536 * 1024);
        pipeline.setPrepareStep(
            [](const QString &, const AddFileOptions &, PreparedPictureFile &) {});
        int pushed = 0;
        while (!pipeline.isFull() && pushed < c.files.size())
            pipeline.push(c.files[pushed++], {});
        EXPECT_EQ(pushed, c.fullAfter);
        EXPECT_TRUE(pipeline.isFull());
        // Taking the oldest makes room again.
        pipeline.takeFront();
        EXPECT_FALSE(pipeline.isFull());
    }
}

TEST_F(Pipeline, AFileFailingOnAWorkerIsNamedAndSkipped)
{
    const QStringList good = pictures(3);
    // Cut short, not a picture at all, and one whose worker runs out of memory.
    ASSERT_TRUE(writePicture(file("whole.jpg"), "JPEG", 400, 300));
    QFile whole(file("whole.jpg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    ASSERT_TRUE(writeText(file("cut.jpg"), whole.read(whole.size() / 2)));
    ASSERT_TRUE(writeText(file("notes.jpg"), "not a picture"));
    ASSERT_TRUE(QFile::copy(good[1], file("huge.png")));
    const QStringList files = {good[0],           file("cut.jpg"),  good[1],
                               file("notes.jpg"), file("huge.png"), good[2]};

    PicturePipeline pipeline(3);
    pipeline.setPrepareStep(
        [this](const QString &path, const AddFileOptions &options, PreparedPictureFile &prepared) {
            if (path == file("huge.png"))
                throw std::bad_alloc();
            preparePictureFile(path, options, prepared);
        });
    CPicInfoSet records(&store.db());
    CVTPicSet images(&store.db());
    CAlbumPicSet links(&store.db());
    AddFileOptions options;
    options.copy = true;
    options.thumbnail = true;
    std::map<QString, AddFileResult> results;
    addFilesInOrder(pipeline, files, options, [&](PicturePipeline::File &f) {
        results[f.path] =
            storePictureFile({records, images, links}, store.albumId(), f.prepared, {});
        return true; // a file that fails is skipped; the run goes on
    });
    EXPECT_EQ(store.sources(), good);
    EXPECT_EQ(results[file("cut.jpg")], AddFileResult::Unreadable);
    EXPECT_EQ(results[file("notes.jpg")], AddFileResult::NotPicture);
    EXPECT_EQ(results[file("huge.png")], AddFileResult::Unreadable);
    const QString shown = joined(messages.take());
    EXPECT_EQ(shown.count(str(16005).arg(file("cut.jpg"))), 1) << shown.toStdString();
    EXPECT_EQ(shown.count(str(16005).arg(file("huge.png"))), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(str(61475))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(file("notes.jpg"))) << shown.toStdString();
}

TEST_F(Pipeline, StopEndsTheSearchOnceEachWorkerHasFinishedItsFile)
{
    constexpr int kWorkers = 3;
    pictures(24);
    QWidget owner;
    owner.show();
    FileSearchRequest r;
    r.folder = dir.path();
    r.confirmEachPicture = false;

    // The walk meets first the first file the folder lists.
    const QString firstFile =
        file(QDir(dir.path()).entryList(QDir::Files, QDir::Unsorted).value(0));
    // Every file but the first waits at a gate, so that when the first picture is stored every
    // worker is in the middle of a file. Stop is pressed then; the gate opens once the search
    // has heard it.
    QSemaphore gate(0);
    std::atomic<bool> heard{false};
    std::atomic<int> started{0};
    // A worker may have taken its file just before Stop and enter this step just after; what
    // must not happen is a worker that finished a file after Stop beginning another.
    QMutex lock;
    std::set<Qt::HANDLE> finishedAfterStop;
    int startedAfterStop = 0;
    FileSearch *running = nullptr;
    auto add = store.addStep();
    int calls = 0;
    FileSearch search(r, [&](const QString &path, const AddFileOptions &options) {
        const quint32 rc = add(path, options);
        if (++calls == 1) {
            auto *window = static_cast<FileSearchWindow *>(running->feedback());
            QPushButton *stop = window->progressDialog()->findChild<QPushButton *>("stop");
            EXPECT_NE(stop, nullptr);
            if (stop)
                QTest::mouseClick(stop, Qt::LeftButton);
        }
        return rc;
    });
    search.setFeedback(FileSearchWindow::forWindow(&owner));
    search.setWorkers(kWorkers);
    search.setPrepareStep(
        [&](const QString &path, const AddFileOptions &options, PreparedPictureFile &prepared) {
            ++started;
            {
                QMutexLocker locker(&lock);
                startedAfterStop += finishedAfterStop.count(QThread::currentThreadId()) ? 1 : 0;
            }
            const bool gated = path != firstFile;
            if (gated)
                gate.acquire();
            preparePictureFile(path, options, prepared);
            if (gated)
                gate.release(); // passed on to the next worker
            QMutexLocker locker(&lock);
            if (heard.load())
                finishedAfterStop.insert(QThread::currentThreadId());
        });
    running = &search;
    QTimer opener;
    opener.setInterval(1);
    QObject::connect(&opener, &QTimer::timeout, [&] {
        if (search.isCancelled() && !heard.exchange(true))
            gate.release();
    });
    opener.start();

    EXPECT_EQ(search.run(), E_ABORT);
    EXPECT_TRUE(heard.load());
    // The first picture, and nothing stored after Stop.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(store.sources().size(), 1);
    // Each worker finished the file it was on, and none began another.
    EXPECT_EQ(startedAfterStop, 0);
    EXPECT_LE(started.load(), 1 + kWorkers);
    messages.take();
}

} // namespace
