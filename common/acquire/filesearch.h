#pragma once

// The file search: walks a folder (and, when asked, its subfolders), finds the picture files in
// it and hands each one to the caller's add step, one call per file, so that the album can show
// every picture as soon as it is stored. It runs on the user-interface thread. It has no window
// of its own: a program gives it a FileSearchFeedback (dialogs/filesearchwindow.h: the progress
// window "Searching for pictures" with Stop, and the Load Picture question), which handles the
// pending events after every folder entry and while files are tested and decoded on worker
// threads (acquire/picturepipeline.h: one per core, a fixed number of files in flight; the add
// step is given each file made ready, in the order the walk found them, and only writes it), so
// the program stays responsive and other programs' calls are answered meanwhile. Stop ends the
// search once each worker has finished the file it is on. Without one (tools), nothing is
// shown and only cancel() stops the search.
//
// The browser caches and the thumbnail cache are never entered. The walk is FolderWalk
// (acquire/folderwalk.h): every physical folder is scanned once, so symbolic links that point back
// up the tree (or sideways) neither hang the search nor add a picture twice. Entries that vanish
// while the search runs are passed over.

#include "acquire/picturepipeline.h"
#include "platform/statuscodes.h"
#include "store/picturestore.h"

#include <QFuture>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <QThreadPool>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class QWidget;

namespace lumora {

class Database;

// ---------------------------------------------------------------------------------------------
// The busy flag

// The flag that all acquisitions of one album share (file search, web search, device loads):
// while one runs, another is refused. Automation calls test it while a search pumps events,
// so it is read and set under a lock.
class BusyFlag
{
public:
    // Sets the flag; false (and nothing changes) when it was set already.
    bool tryBegin();
    void end();
    bool isSet() const;

private:
    mutable QMutex m_lock;
    bool m_busy = false;
};

// How a search takes and gives back its album's busy flag. Empty functions: no flag.
struct BusyHooks
{
    std::function<bool()> tryBegin;
    std::function<void()> end;

    static BusyHooks of(BusyFlag &flag);
};

// ---------------------------------------------------------------------------------------------
// The request

struct FileSearchRequest
{
    QString folder; // where the search starts
    bool includeSubfolders = true;
    bool referToFiles = true;     // false: a copy of each image is stored in the database
    bool storeThumbnails = false; // store a small thumbnail with each picture
    // Folders never entered, besides the browser caches the search adds itself. A trailing "/"
    // or another spelling of the same folder (a symbolic link to it) is excluded as well.
    QStringList excludedFolders;
    bool confirmEachPicture = true; // ask for every picture with the Load Picture question
    bool addToAlbum = true;         // false: the accepted pictures are only counted
    bool showResultSummary = false; // show the counters at the end

    // The "in Files..." command's request: the defaults, starting in the user's home folder.
    static FileSearchRequest forCommand();
    // The automation method's arguments, in its order; confirm each picture stays true.
    static FileSearchRequest fromAutomation(const QString &folder, bool includeSubfolders,
                                            bool referToFiles, bool storeThumbnails,
                                            bool addToAlbum, bool showResultSummary);
    // The parameter block of a deferred request (kind 0) and back. Missing keys keep the
    // defaults.
    QVariantMap toParameters() const;
    static FileSearchRequest fromParameters(const QVariantMap &parameters);
};

// The cache folders of the installed web browsers and the desktop's thumbnail cache that
// exist, in a fixed order: mozilla, chromium, google-chrome, thumbnails (below the user's
// cache folder, $XDG_CACHE_HOME or ~/.cache).
QStringList browserCacheFolders();

// ---------------------------------------------------------------------------------------------
// The Load Picture question (dialog 177)

enum class LoadPictureAnswer
{
    Yes,
    YesToAll,
    No,
    Quit,
};

// The longest side of the question's picture as shown.
constexpr int kLoadPicturePreviewSize = 360;

// The picture of an image file reduced for the question (empty when it cannot be decoded).
QImage loadPicturePreview(const QString &path);

// ---------------------------------------------------------------------------------------------
// What the user sees of a search

// The window side of a search, on the user-interface thread. begin() and end() frame every
// run; stopRequested() is called often and handles the pending events.
class FileSearchFeedback
{
public:
    virtual ~FileSearchFeedback() = default;
    virtual void begin() = 0;
    virtual void setText(const QString &text) = 0;
    // Handles pending events; true once the user has asked to stop.
    virtual bool stopRequested() = 0;
    // True once the user has asked to stop, without handling events (asked while the search
    // waits for its workers, so that they start no other file).
    virtual bool stopPressed() const { return false; }
    // `handler` runs the moment the user asks to stop, from whatever event loop is running
    // then (empty: none). Without it, Stop is noticed when the search next asks.
    virtual void setStopHandler(std::function<void()> /*handler*/) {}
    virtual void end() = 0;
    // The Load Picture question about a file whose picture is `preview` (null when it cannot
    // be decoded).
    virtual LoadPictureAnswer ask(const QImage &preview) = 0;
    // The window the question belongs to (given to a replaced question).
    virtual QWidget *owner() const = 0;
};

// ---------------------------------------------------------------------------------------------
// The search

struct FileSearchCounters
{
    int filesScanned = 0;       // every file entry met
    int directoriesScanned = 0; // every folder entered, the start folder included
    int pictureFilesFound = 0;  // files accepted as pictures (and confirmed)
    int picturesAdded = 0;      // pictures the add step stored
    qint64 elapsedMs = 0;
};

class FileSearch
{
public:
    // Stores one picture file in the album: S_OK when it was added; S_FALSE when it turned out
    // not to be a picture file after all (it is passed over); any failure status ends the
    // search with that status.
    using AddFileStep = std::function<quint32(const QString &path, const AddFileOptions &options)>;
    using AskLoadPicture = std::function<LoadPictureAnswer(const QString &path, QWidget *owner)>;
    using Clock = std::function<qint64()>;

    static constexpr qint64 kProgressIntervalMs = 1000;
    // While a long folder listing is read, events are handled at least this often.
    static constexpr qint64 kListingPumpMs = 20;
    // The longest a decoded picture waits to be stored while the walk looks for the next one.
    static constexpr qint64 kPendingMs = 100;
    // How often a Stop is looked for while the search waits for a worker.
    static constexpr int kStopPollMs = 10;

    FileSearch(const FileSearchRequest &request, AddFileStep addFile, BusyHooks busy = {});
    ~FileSearch();
    FileSearch(const FileSearch &) = delete;
    FileSearch &operator=(const FileSearch &) = delete;

    // The add step of a database outside an album document: addPictureFile() on its sets.
    static AddFileStep storeInto(Database &db, const QString &albumId);
    static AddFileStep storeInto(const StoreSets &sets, const QString &albumId);
    // The status of the store's add result: S_OK, S_FALSE for a file that is no picture, E_FAIL.
    static quint32 addResultStatus(AddFileResult result);

    // What the user sees of the search (taken over). Without it (tools without a display)
    // nothing is shown, only cancel() stops the search and no picture is asked about.
    void setFeedback(std::unique_ptr<FileSearchFeedback> feedback);
    FileSearchFeedback *feedback() const { return m_feedback.get(); }
    // Replaces the Load Picture question (tests answer it themselves); by default the
    // question's picture is decoded on a worker thread and the feedback asks it.
    void setAskLoadPicture(AskLoadPicture ask) { m_ask = std::move(ask); }
    // Called once, after the first picture this search added (the album selects it).
    void setFirstPictureAdded(std::function<void()> notify) { m_firstAdded = std::move(notify); }
    // Milliseconds for the elapsed time and the progress text (tests replace it).
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The decoding's threads and the files in flight (0: PicturePipeline's defaults, one
    // worker per core); taken at the next run.
    void setWorkers(int workers, int inFlight = 0)
    {
        m_workers = workers;
        m_inFlight = inFlight;
    }
    // Replaces what a worker does with a file (tests watch it); PostScript found by the walk
    // never reaches it.
    void setPrepareStep(PicturePipeline::PrepareStep step) { m_prepare = std::move(step); }

    // The whole search: busy flag, progress window, walk, message 16007 and the summary.
    // S_OK when at least one picture was added, S_FALSE when none was, E_ABORT when the user
    // stopped it, the add step's failure status, or E_BUSY (at once, with nothing changed)
    // when another acquisition of the album runs.
    quint32 run();

    // Stops the search at the next entry, as Stop does.
    void cancel() { m_cancelled = true; }
    bool isCancelled() const { return m_cancelled; }
    bool isRunning() const { return m_running; }
    const FileSearchRequest &request() const { return m_request; }
    const FileSearchCounters &counters() const { return m_counters; }
    // The folders not entered in this search (the request's and the browser caches).
    const QStringList &excludedFolders() const { return m_excluded; }
    // The result summary of the last run (what showResultSummary shows).
    QString resultSummary() const;
    static QString resultSummary(quint32 result, const FileSearchCounters &counters,
                                 bool cancelled);

private:
    qint64 now() const;
    // S_FALSE when the whole tree was walked, E_ABORT when stopped, or the add step's failure.
    quint32 walk(const QByteArray &start);
    quint32 processFile(const QByteArray &fullName);
    // Queues the file for the workers and stores the oldest files once the pipeline is full;
    // `known` when it has passed the picture-file test already (otherwise the decoding makes
    // it, and a non-picture is skipped).
    quint32 decodeAndStore(const QString &path, bool known);
    bool checkCancel();
    // The search is stopped: no worker starts another file.
    void noteCancelled();
    // Stores the oldest file queued, once decoded (events are handled while it is waited for);
    // S_FALSE when there is none.
    quint32 settleFirst();
    // Stores every file queued (after a failure, drops the rest); S_FALSE when there is none.
    quint32 settlePending();
    // Forgets the files queued (after a Stop or a failure), once their decoding has ended.
    void dropPending();
    // Work on a pool thread while this thread handles events (the progress window's Stop, the
    // album's views, other programs' calls). Without a progress window it runs at once.
    QFuture<void> startAside(const std::function<void()> &work);
    // Handles events until the work is done.
    void finishAside(QFuture<void> &work);
    void runAside(const std::function<void()> &work);
    void updateProgressText();
    void keepAlive();
    void prepareExclusions();

    FileSearchRequest m_request;
    AddFileStep m_addFile;
    BusyHooks m_busy;
    AskLoadPicture m_ask;
    std::function<void()> m_firstAdded;
    Clock m_clock;
    std::unique_ptr<FileSearchFeedback> m_feedback;

    bool m_running = false;
    bool m_cancelled = false;
    bool m_confirm = true;
    quint32 m_lastResult = S_FALSE;
    FileSearchCounters m_counters;
    qint64 m_start = 0;
    qint64 m_lastProgress = 0;
    bool m_progressShown = false;
    qint64 m_lastPump = 0;
    QStringList m_excluded;
    int m_workers = 0;
    int m_inFlight = 0;
    PicturePipeline::PrepareStep m_prepare;
    // The files being decoded and waiting to be stored, during a run.
    std::unique_ptr<PicturePipeline> m_pipeline;
    // The picture-file tests and previews, one at a time; declared last, so that it ends before
    // what it uses.
    QThreadPool m_decoder;
};

} // namespace lumora
