#pragma once

// The add step spread over the machine's cores: picture files are prepared for the store (read
// once, checked, decoded, thumbnail made) on a pool of worker threads, while the one thread
// that writes takes them back in the order they were queued and stores each one in its own
// transaction. A fixed number of files is in flight at once, and no more than a fixed number of
// their bytes, which bounds the memory the prepared pictures hold.
//
// Thread rules: everything here is called on the writing thread (the user-interface thread of
// a program, or a tool's main thread). The workers touch only the file they prepare, and a
// file is handed back only once its preparation has ended. Stop (cancel()) lets each worker
// finish the file it is on and prepares nothing more.

#include "store/picturestore.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

namespace lumora {

class PicturePipeline
{
public:
    // What a worker does with one file (tests wrap it); by default preparePictureFile().
    using PrepareStep = std::function<void(const QString &path, const AddFileOptions &options,
                                           PreparedPictureFile &prepared)>;

    struct File
    {
        QString path;
        AddFileOptions options;
        bool known = false; // passed the picture-file test before it was queued
        qint64 since = 0;   // when it was queued (the caller's clock)
        qint64 bytes = 0;   // the file's size when it was queued
        PreparedPictureFile prepared;
        // Never prepared: the pipeline was stopped before a worker took it.
        bool skipped = false;
        QFuture<void> done;
    };

    // Beyond two files in flight, no more files are queued while they hold this many bytes
    // of picture files: a prepared copy holds its file's bytes until it is stored.
    static constexpr qint64 kDefaultBytesInFlight = 24 * 1024 * 1024;

    // workers 0: one per core (QThread::idealThreadCount()); inFlight 0: two per worker, so
    // that every worker finds a file waiting while the writer stores the oldest; bytesInFlight
    // 0: kDefaultBytesInFlight.
    explicit PicturePipeline(int workers = 0, int inFlight = 0, qint64 bytesInFlight = 0);
    ~PicturePipeline();
    PicturePipeline(const PicturePipeline &) = delete;
    PicturePipeline &operator=(const PicturePipeline &) = delete;

    // One per core, or LUMORA_IMPORT_THREADS when it is set.
    static int defaultWorkers();

    void setPrepareStep(PrepareStep step) { m_prepare = std::move(step); }

    int workers() const { return m_workers; }
    int capacity() const { return m_capacity; }
    int size() const { return int(m_files.size()); }
    bool isEmpty() const { return m_files.empty(); }
    // The files queued reach the number in flight, or (two at least) the bytes in flight.
    bool isFull() const { return size() >= m_capacity || (size() >= 2 && m_bytes >= m_byteBudget); }

    // Queues a file for a worker. Call only when the pipeline is not full.
    void push(const QString &path, const AddFileOptions &options, bool known = true,
              qint64 since = 0);
    // The oldest file queued (the pipeline is not empty).
    const File &front() const { return *m_files.front(); }
    bool frontReady() const;
    // The oldest file's preparation, for a caller that waits with an event loop.
    QFuture<void> frontDone() const { return m_files.front()->done; }
    // Hands back the oldest file, waiting plainly for its preparation when it has not ended.
    std::unique_ptr<File> takeFront();
    // Hands back the oldest file at once; the caller waits for `done` before it reads the file
    // or lets it go (an event loop may run meanwhile).
    std::unique_ptr<File> popFront();

    // Files no worker has started are not prepared (they come back skipped); the ones being
    // prepared are finished.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // Stops, waits for the workers and forgets every file queued.
    void clear();

private:
    void work(File *file) const;

    int m_workers = 1;
    int m_capacity = 2;
    qint64 m_byteBudget = kDefaultBytesInFlight;
    qint64 m_bytes = 0; // of the files queued
    PrepareStep m_prepare;
    std::atomic<bool> m_cancelled{false};
    std::deque<std::unique_ptr<File>> m_files;
    // Declared last: it is waited for before the files it works on go.
    QThreadPool m_pool;
};

// The add step of a list of files through a pipeline: each file is prepared on a worker and
// handed, in the order of the list, to `store` on this thread. `store` returns false to end the
// run (the files after it are then not prepared further). Returns the number of files handed
// to `store`.
using StorePreparedFile = std::function<bool(PicturePipeline::File &file)>;
int addFilesInOrder(PicturePipeline &pipeline, const QStringList &files,
                    const AddFileOptions &options, const StorePreparedFile &store);

} // namespace lumora
