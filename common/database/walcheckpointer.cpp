#include "database/walcheckpointer.h"

#include <QFile>

#include <sqlite3.h>

#include <chrono>

namespace lumora {

WalCheckpointer::WalCheckpointer(const QString &path) : m_path(path) {}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_done.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void WalCheckpointer::watch(sqlite3 *connection)
{
    // Replaces the connection's automatic checkpoints, which use the same hook.
    sqlite3_wal_hook(connection, walHook, this);
}

int WalCheckpointer::completed() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_completed;
}

bool WalCheckpointer::isIdle() const
{
    std::lock_guard<std::mutex> locker(m_lock);
    return m_served == m_requests;
}

int WalCheckpointer::walHook(void *self, sqlite3 *, const char *, int pages)
{
    auto *checkpointer = static_cast<WalCheckpointer *>(self);
    if (pages >= kRestartPages) {
        // Writes came faster than checkpoints could copy. The writer waits here, holding no
        // lock, until a checkpoint has copied the whole log and the next write starts it
        // afresh.
        const quint64 serial = checkpointer->request(true);
        std::unique_lock<std::mutex> locker(checkpointer->m_lock);
        checkpointer->m_done.wait_for(locker, std::chrono::seconds(10), [&] {
            return checkpointer->m_served >= serial || checkpointer->m_stopping;
        });
    } else if (pages >= kRequestPages) {
        checkpointer->request(false);
    }
    return SQLITE_OK;
}

quint64 WalCheckpointer::request(bool restart)
{
    quint64 serial = 0;
    {
        std::lock_guard<std::mutex> locker(m_lock);
        if (m_stopping)
            return 0;
        m_requested = true;
        m_restart = m_restart || restart;
        serial = ++m_requests;
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_one();
    return serial;
}

void WalCheckpointer::run()
{
    sqlite3 *db = nullptr;
    std::unique_lock<std::mutex> locker(m_lock);
    for (;;) {
        m_wake.wait(locker, [this] { return m_requested || m_stopping; });
        if (m_stopping)
            break;
        m_requested = false;
        // Passive checkpoints never wait for, nor hold up, the programs reading and writing
        // the file; but while writes come faster than they copy, the log is never written
        // from its start again. Then one waits for the writers and readers in between.
        const int mode = m_restart ? SQLITE_CHECKPOINT_RESTART : SQLITE_CHECKPOINT_PASSIVE;
        m_restart = false;
        const quint64 serving = m_requests;
        locker.unlock();
        if (!db) {
            // A connection knows the file is in WAL mode only after its first read; until
            // then a checkpoint does nothing.
            if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db,
                                SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                nullptr) != SQLITE_OK ||
                sqlite3_exec(db, "SELECT COUNT(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
                    SQLITE_OK) {
                sqlite3_close_v2(db);
                db = nullptr;
            } else {
                sqlite3_busy_timeout(db, kRestartWaitMs);
            }
        }
        int logged = -1;
        const bool done =
            db && sqlite3_wal_checkpoint_v2(db, nullptr, mode, &logged, nullptr) == SQLITE_OK &&
            logged >= 0;
        locker.lock();
        if (done)
            ++m_completed;
        // One that failed is made again after the next commit.
        m_served = serving;
        m_done.notify_all();
    }
    locker.unlock();
    if (db)
        sqlite3_close_v2(db);
}

} // namespace lumora
