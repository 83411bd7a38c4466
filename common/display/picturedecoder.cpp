#include "display/picturedecoder.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace lumora {

namespace {

std::atomic<int> g_threads{0};

// Pictures waiting for each worker: enough that it goes on decoding while the window's thread
// paints (a page's background and captions take a few milliseconds), few enough that what is
// in flight stays small beside the cache.
constexpr int kQueuedPerThread = 16;

// The wanted pictures are read (and file references decoded) on the window's thread for at most
// this long before the loop, and with it the paint of what has arrived, gets a turn.
constexpr int kPumpSliceMs = 12;

} // namespace

void PictureDecoder::setThreadCount(int threads)
{
    g_threads.store(std::max(0, threads));
}

int PictureDecoder::threadCount()
{
    if (const int set = g_threads.load(); set > 0)
        return set;
    // One core stays for the window's thread.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

PictureDecoder::PictureDecoder(PictureCache *cache, QObject *parent)
    : QObject(parent), m_cache(cache)
{
    const int threads = threadCount();
    m_pool.setMaxThreadCount(threads);
    m_capacity = threads * kQueuedPerThread;
}

PictureDecoder::~PictureDecoder()
{
    m_pool.clear();
    m_pool.waitForDone();
}

PictureDecoder::Request PictureDecoder::request(const QString &picId)
{
    if (m_requested.contains(picId))
        return Request::Queued;
    switch (start(picId)) {
    case Start::Queued:
        return Request::Queued;
    case Start::Full:
        return Request::Full;
    case Start::Here:
    case Start::Refused:
        break;
    }
    return Request::LookUp;
}

PictureDecoder::Start PictureDecoder::start(const QString &picId)
{
    if (!m_cache || m_cache->contains(picId))
        return Start::Refused;
    if (int(m_requested.size()) >= m_capacity)
        return Start::Full;
    PictureCache::PendingLoad load;
    if (!m_cache->beginLoad(picId, load))
        return Start::Refused;
    if (load.needsThisThread() || !load.readable) {
        // Nothing a worker could do better: finished and cached here.
        PictureCache::finishLoad(load);
        m_cache->completeLoad(load);
        return Start::Here;
    }
    m_requested.insert(picId);
    auto job = std::make_shared<PictureCache::PendingLoad>(std::move(load));
    m_pool.start([this, job] {
        PictureCache::finishLoad(*job);
        QMutexLocker locker(&m_lock);
        m_done.push_back(std::move(*job));
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &PictureDecoder::deliver, Qt::QueuedConnection);
        }
    });
    return Start::Queued;
}

void PictureDecoder::want(const QStringList &picIds)
{
    m_waiting.clear();
    m_wanted.clear();
    for (const QString &picId : picIds) {
        if (picId.isEmpty() || m_wanted.contains(picId))
            continue;
        m_wanted.insert(picId);
        m_waiting.push_back(picId);
    }
    if (!m_waiting.empty())
        schedulePump();
}

PictureDecoder::Prefetch PictureDecoder::prefetch(const QString &picId)
{
    // What a page waits for goes first; one prefetch at a time keeps what it adds beyond the
    // cache's budget to one picture.
    if (!m_waiting.empty() || !m_prefetching.isEmpty() || m_requested.contains(picId))
        return Prefetch::Busy;
    switch (start(picId)) {
    case Start::Queued:
        m_prefetching.insert(picId);
        return Prefetch::Started;
    case Start::Here:
        return Prefetch::Started;
    case Start::Full:
        return Prefetch::Busy;
    case Start::Refused:
        break;
    }
    return Prefetch::Stopped;
}

void PictureDecoder::finishAll()
{
    for (;;) {
        pump(false);
        if (m_requested.isEmpty())
            break;
        m_pool.waitForDone();
        deliver();
    }
}

void PictureDecoder::schedulePump()
{
    if (m_pumpPosted)
        return;
    m_pumpPosted = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pumpPosted = false;
            pump();
        },
        Qt::QueuedConnection);
}

void PictureDecoder::resumeLater()
{
    if (m_resumePosted)
        return;
    m_resumePosted = true;
    // A timer, not a posted call: the paints waiting at a lower priority come first.
    QTimer::singleShot(0, this, [this] {
        m_resumePosted = false;
        pump();
    });
}

void PictureDecoder::pump(bool sliced)
{
    // Reading on this thread may show a message and run the loop, and an arrival may want
    // other pictures: the queue is read afresh at every step.
    if (m_pumping)
        return;
    m_pumping = true;
    QElapsedTimer clock;
    clock.start();
    while (!m_waiting.empty()) {
        if (sliced && clock.elapsed() >= kPumpSliceMs) {
            resumeLater();
            break;
        }
        const QString picId = m_waiting.front();
        m_waiting.pop_front();
        if (!m_wanted.contains(picId) || m_requested.contains(picId))
            continue; // in flight already: it arrives with its delivery
        const Start started = start(picId);
        if (started == Start::Full) {
            if (m_wanted.contains(picId))
                m_waiting.push_front(picId);
            break; // asked again when a worker delivers
        }
        if (started != Start::Queued)
            arrive(picId);
    }
    m_pumping = false;
}

void PictureDecoder::arrive(const QString &picId)
{
    if (m_wanted.remove(picId))
        emit arrived(picId);
}

void PictureDecoder::deliver()
{
    std::vector<PictureCache::PendingLoad> done;
    {
        QMutexLocker locker(&m_lock);
        done.swap(m_done);
        m_deliveryPosted = false;
    }
    for (PictureCache::PendingLoad &load : done) {
        const QString picId = load.picId;
        m_requested.remove(picId);
        m_prefetching.remove(picId);
        if (m_cache)
            m_cache->completeLoad(load);
        // At once: the next picture cached may evict this one.
        emit decoded(picId);
        if (m_wanted.contains(picId)) {
            if (m_cache && m_cache->contains(picId))
                arrive(picId);
            else
                m_waiting.push_front(picId); // the cache changed while it was decoded
        }
    }
    // Room on the workers again.
    if (!m_waiting.empty())
        pump();
}

} // namespace lumora
