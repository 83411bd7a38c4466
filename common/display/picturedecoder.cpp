#include "display/picturedecoder.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace lumora {

namespace {

std::atomic<int> g_threads{0};

// Pictures waiting for each worker: enough that it goes on decoding while the window's thread
// paints (a page's background and captions take a few milliseconds), few enough that what is
// in flight stays small beside the cache.
constexpr int kQueuedPerThread = 16;

} // namespace

void CPictureDecoder::setThreadCount(int threads)
{
    g_threads.store(std::max(0, threads));
}

int CPictureDecoder::threadCount()
{
    if (const int set = g_threads.load(); set > 0)
        return set;
    // One core stays for the window's thread.
    return std::clamp(QThread::idealThreadCount() - 1, 1, 4);
}

CPictureDecoder::CPictureDecoder(CPictureCache *cache, QObject *parent)
    : QObject(parent), m_cache(cache)
{
    const int threads = threadCount();
    m_pool.setMaxThreadCount(threads);
    m_capacity = threads * kQueuedPerThread;
}

CPictureDecoder::~CPictureDecoder()
{
    m_pool.clear();
    m_pool.waitForDone();
}

CPictureDecoder::Request CPictureDecoder::request(const QString &picId)
{
    if (m_requested.contains(picId))
        return Request::Queued;
    if (!m_cache || m_cache->contains(picId))
        return Request::LookUp;
    if (int(m_requested.size()) >= m_capacity)
        return Request::Full;
    CPictureCache::PendingLoad load;
    if (!m_cache->beginLoad(picId, load))
        return Request::LookUp;
    if (load.needsThisThread() || !load.readable) {
        // Nothing a worker could do better: finished and cached here.
        CPictureCache::finishLoad(load);
        m_cache->completeLoad(load);
        return Request::LookUp;
    }
    m_requested.insert(picId);
    auto job = std::make_shared<CPictureCache::PendingLoad>(std::move(load));
    m_pool.start([this, job] {
        CPictureCache::finishLoad(*job);
        QMutexLocker locker(&m_lock);
        m_done.push_back(std::move(*job));
        if (!m_deliveryPosted) {
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &CPictureDecoder::deliver, Qt::QueuedConnection);
        }
    });
    return Request::Queued;
}

void CPictureDecoder::finishAll()
{
    m_pool.waitForDone();
    deliver();
}

void CPictureDecoder::deliver()
{
    std::vector<CPictureCache::PendingLoad> done;
    {
        QMutexLocker locker(&m_lock);
        done.swap(m_done);
        m_deliveryPosted = false;
    }
    for (CPictureCache::PendingLoad &load : done) {
        m_requested.remove(load.picId);
        if (m_cache)
            m_cache->completeLoad(load);
        // At once: the next picture cached may evict this one.
        emit decoded(load.picId);
    }
}

} // namespace lumora
