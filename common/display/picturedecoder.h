#pragma once

// Decodes pictures for a picture cache on threads of its own, so that the window's thread only
// reads the stored data and draws: the data is read on the user-interface thread, decoded,
// shrunk and prepared on a worker, and cached back on the user-interface thread, where
// decoded() tells of each picture as it arrives. A handful are in flight at a time, so the
// memory they take beyond the cache's budget stays small.
//
// The decoder keeps the one queue of pictures a view waits for: want() replaces it, and
// arrived() names each of them once when it can be looked up. Prefetching goes through the same
// workers, one picture at a time and only while no wanted picture waits.
//
// Everything but the workers' own decoding runs on the user-interface thread.

#include "display/picturecache.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <deque>
#include <memory>
#include <vector>

namespace lumora {

class PictureDecoder : public QObject
{
    Q_OBJECT

public:
    // The cache must outlive the decoder.
    explicit PictureDecoder(PictureCache *cache, QObject *parent = nullptr);
    ~PictureDecoder() override;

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

    // The pictures a view waits for, in the order it wants them, replacing what it wanted
    // before. Each arrives once through arrived(), from the event loop (never inside this
    // call): when it is cached, or when it cannot be cached (unreadable, or the database does
    // not answer) and a lookup gives what to show. Pictures in flight for an earlier want are
    // not asked for again.
    void want(const QStringList &picIds);
    // Wanted and not yet arrived (waiting or in flight).
    bool isWanted(const QString &picId) const { return m_wanted.contains(picId); }
    int wantedCount() const { return int(m_wanted.size()); }

    enum class Prefetch
    {
        Started, // on a worker, or loaded here: one more picture is on its way
        Busy,    // wanted pictures or another prefetch come first: ask again later
        Stopped, // nothing can be loaded now (the database does not answer, a load runs)
    };
    // Loads one picture that nobody waits for yet into the cache.
    Prefetch prefetch(const QString &picId);
    bool isPrefetching() const { return !m_prefetching.isEmpty(); }

    // Waits for the pictures in flight and caches them (decoded() is emitted for them), and
    // for every wanted picture (arrived() is emitted for each).
    void finishAll();

    // Worker threads of the decoders made from now on (0: as many as the machine suggests, at
    // most four); benchmarks compare one with several.
    static void setThreadCount(int threads);
    static int threadCount();

signals:
    // Arrived and, unless the cache changed meanwhile, cached (until the next load).
    void decoded(const QString &picId);
    // A wanted picture can be looked up now (see want()).
    void arrived(const QString &picId);

private:
    enum class Start
    {
        Queued,  // on a worker
        Here,    // finished on this thread, or nothing to decode: look it up
        Full,    // no room on the workers
        Refused, // nothing to load now (cached, database not answering, a load runs)
    };
    Start start(const QString &picId);
    void deliver();
    void schedulePump();
    // sliced: gives the loop a turn after a while on this thread (see resumeLater()).
    void pump(bool sliced = true);
    void resumeLater();
    void arrive(const QString &picId);

    PictureCache *m_cache;
    QSet<QString> m_requested; // in flight on the workers
    int m_capacity = 2;

    std::deque<QString> m_waiting; // wanted, not yet handed to a worker, in order
    QSet<QString> m_wanted;        // wanted and not yet arrived (waiting or in flight)
    QSet<QString> m_prefetching;   // in flight for prefetch()
    bool m_pumpPosted = false;
    bool m_resumePosted = false;
    bool m_pumping = false;

    QMutex m_lock;
    std::vector<PictureCache::PendingLoad> m_done; // guarded by m_lock
    bool m_deliveryPosted = false;                 // guarded by m_lock

    // Last, so that it is the first to go: its destruction waits for the running jobs.
    QThreadPool m_pool;
};

} // namespace lumora
