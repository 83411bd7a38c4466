#pragma once

// Checkpoints of a database's write-ahead log on a thread of their own. A checkpoint copies the
// log into the database file and waits for the disk twice; left to the committing connection,
// it would hold up the user-interface thread now and then for as long as the disk takes. The
// committing connection asks for one after a commit that left the log long.

#include <QString>
#include <QtGlobal>

#include <condition_variable>
#include <mutex>
#include <thread>

struct sqlite3;

namespace lumora {

class WalCheckpointer
{
public:
    // Log pages after which a checkpoint is asked for (SQLite's own default), and after which
    // the writer waits for one that copies the whole log (writes came faster than checkpoints
    // could copy, so the log was never written from its start again).
    static constexpr int kRequestPages = 1000;
    static constexpr int kRestartPages = 8 * kRequestPages;
    // How long that one waits for other programs' writers and readers before it gives up
    // until the next request.
    static constexpr int kRestartWaitMs = 200;

    explicit WalCheckpointer(const QString &path);
    ~WalCheckpointer(); // finishes a running checkpoint, then closes its connection
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // Takes over the connection's checkpoints (its automatic ones are turned off).
    void watch(sqlite3 *connection);
    // Checkpoints completed by the thread.
    int completed() const;
    // True when every checkpoint asked for has been made: one that began after the last
    // request has ended.
    bool isIdle() const;

private:
    static int walHook(void *self, sqlite3 *db, const char *name, int pages);
    // The request's number.
    quint64 request(bool restart);
    void run();

    QString m_path;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done; // a checkpoint ended
    bool m_requested = false;
    bool m_restart = false;
    bool m_stopping = false;
    int m_completed = 0;
    quint64 m_requests = 0; // asked for so far
    quint64 m_served = 0;   // requests that a finished checkpoint began after
    std::thread m_thread;   // started on the first request
};

} // namespace lumora
