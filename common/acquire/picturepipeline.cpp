#include "acquire/picturepipeline.h"

#include "imaging/usermessage.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <new>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace lumora {

namespace {

constexpr int kMessageReadError = 16005; // "Error reading image file %1"
constexpr int kMessageOutOfMemory = 61475;

// Decoding on many threads makes large buffers (pictures, a progressive JPEG's coefficients) on
// each of them. glibc raises its threshold for handing such buffers straight to the system as
// they are freed, after which they stay in each thread's arena: a run on every core would keep
// one decode's peak per thread. A fixed threshold gives them back as they are freed.
void returnLargeBuffersToTheSystem()
{
#ifdef __GLIBC__
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024); });
#endif
}

} // namespace

int PicturePipeline::defaultWorkers()
{
    // LUMORA_IMPORT_THREADS limits the workers (a machine shared with other work, measurements
    // of one thread).
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("LUMORA_IMPORT_THREADS", &ok);
    if (ok && limit > 0)
        return limit;
    return std::max(1, QThread::idealThreadCount());
}

PicturePipeline::PicturePipeline(int workers, int inFlight, qint64 bytesInFlight)
    : m_workers(workers > 0 ? workers : defaultWorkers()),
      m_capacity(inFlight > 0 ? inFlight : 2 * m_workers),
      m_byteBudget(bytesInFlight > 0 ? bytesInFlight : kDefaultBytesInFlight),
      m_prepare([](const QString &path, const AddFileOptions &options,
                   PreparedPictureFile &prepared) { preparePictureFile(path, options, prepared); })
{
    m_capacity = std::max(m_capacity, 1);
    if (m_workers > 1)
        returnLargeBuffersToTheSystem();
    m_pool.setMaxThreadCount(m_workers);
    // Workers stay between two files of a long run instead of being made again for each.
    m_pool.setExpiryTimeout(-1);
}

PicturePipeline::~PicturePipeline()
{
    clear();
}

void PicturePipeline::work(File *file) const
{
    if (m_cancelled.load()) {
        file->skipped = true;
        return;
    }
    PreparedPictureFile &prepared = file->prepared;
    try {
        m_prepare(file->path, file->options, prepared);
    } catch (const std::bad_alloc &) {
        // A worker out of memory fails its own file; the messages wait in the file's hold
        // for the writer, like every other report of a worker.
        prepared.path = file->path;
        prepared.copy = file->options.copy;
        prepared.thumbnail = file->options.thumbnail;
        prepared.result = AddFileResult::Unreadable;
        prepared.image.empty();
        prepared.small.empty();
        prepared.haveThumbnail = false;
        UserMessage::Hold::Scope held(prepared.messages);
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
        UserMessage::post(kMessageReadError, file->path, Severity::Warning);
    }
}

void PicturePipeline::push(const QString &path, const AddFileOptions &options, bool known,
                           qint64 since)
{
    auto file = std::make_unique<File>();
    file->path = path;
    file->options = options;
    file->options.prepared = nullptr;
    file->known = known;
    file->since = since;
    file->bytes = std::max<qint64>(0, QFileInfo(path).size());
    m_bytes += file->bytes;
    File *job = file.get();
    file->done = QtConcurrent::run(&m_pool, [this, job] { work(job); });
    m_files.push_back(std::move(file));
}

bool PicturePipeline::frontReady() const
{
    return !m_files.empty() && m_files.front()->done.isFinished();
}

std::unique_ptr<PicturePipeline::File> PicturePipeline::popFront()
{
    if (m_files.empty())
        return nullptr;
    std::unique_ptr<File> file = std::move(m_files.front());
    m_files.pop_front();
    m_bytes -= file->bytes;
    return file;
}

std::unique_ptr<PicturePipeline::File> PicturePipeline::takeFront()
{
    std::unique_ptr<File> file = popFront();
    if (file)
        file->done.waitForFinished();
    return file;
}

void PicturePipeline::clear()
{
    cancel();
    // Their preparation refers to them: it ends before they go.
    for (const std::unique_ptr<File> &file : m_files)
        file->done.waitForFinished();
    m_files.clear();
    m_bytes = 0;
    m_pool.waitForDone();
    m_cancelled.store(false);
}

int addFilesInOrder(PicturePipeline &pipeline, const QStringList &files,
                    const AddFileOptions &options, const StorePreparedFile &store)
{
    int handed = 0;
    bool going = true;
    auto settle = [&] {
        std::unique_ptr<PicturePipeline::File> file = pipeline.takeFront();
        ++handed;
        if (!store(*file)) {
            going = false;
            pipeline.clear();
        }
    };
    for (const QString &path : files) {
        while (going && pipeline.isFull())
            settle();
        if (!going)
            break;
        pipeline.push(path, options);
    }
    while (going && !pipeline.isEmpty())
        settle();
    return handed;
}

} // namespace lumora
