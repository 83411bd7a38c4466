#pragma once

// Decodes pictures for a picture cache on threads of its own, so that the window's thread only
// reads the stored data and draws: the data is read on the user-interface thread, decoded,
// shrunk and prepared on a worker, and cached back on the user-interface thread, where
// decoded() tells of each picture as it arrives. A handful are in flight at a time, so the
// memory they take beyond the cache's budget stays small.

#include "display/picturecache.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>

#include <memory>
#include <vector>

namespace lumora {

class CPictureDecoder : public QObject
{
    Q_OBJECT

public:
    // The cache must outlive the decoder.
    explicit CPictureDecoder(CPictureCache *cache, QObject *parent = nullptr);
    ~CPictureDecoder() override;

    enum class Request
    {
        Queued, // on its way: decoded() names it when it has arrived
        Full,   // as many as the decoder takes are in flight: ask again after decoded()
        LookUp, // nothing to decode on a worker (cached already, loaded here because it must
                // be, the database does not answer, another load runs): look it up now
    };
    Request request(const QString &picId);
    bool isRequested(const QString &picId) const { return m_requested.contains(picId); }
    int inFlight() const { return int(m_requested.size()); }
    int capacity() const { return m_capacity; }

    // Waits for the pictures in flight and caches them (decoded() is emitted for them).
    void finishAll();

    // Worker threads of the decoders made from now on (0: as many as the machine suggests, at
    // most four); benchmarks compare one with several.
    static void setThreadCount(int threads);
    static int threadCount();

signals:
    // Arrived and, unless the cache changed meanwhile, cached (until the next load).
    void decoded(const QString &picId);

private:
    void deliver();

    CPictureCache *m_cache;
    QSet<QString> m_requested;
    int m_capacity = 2;

    QMutex m_lock;
    std::vector<CPictureCache::PendingLoad> m_done; // guarded by m_lock
    bool m_deliveryPosted = false;                  // guarded by m_lock

    // Last, so that it is the first to go: its destruction waits for the running jobs.
    QThreadPool m_pool;
};

} // namespace lumora
