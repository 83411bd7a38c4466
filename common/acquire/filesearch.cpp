#include "acquire/filesearch.h"

#include "acquire/folderwalk.h"

#include "database/database.h"
#include "imaging/engine.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/vtpicset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <memory>
#include <sys/stat.h>

namespace lumora {

// ---------------------------------------------------------------------------------------------
// The busy flag

bool BusyFlag::tryBegin()
{
    QMutexLocker locker(&m_lock);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void BusyFlag::end()
{
    QMutexLocker locker(&m_lock);
    m_busy = false;
}

bool BusyFlag::isSet() const
{
    QMutexLocker locker(&m_lock);
    return m_busy;
}

BusyHooks BusyHooks::of(BusyFlag &flag)
{
    return {[&flag] { return flag.tryBegin(); }, [&flag] { flag.end(); }};
}

// ---------------------------------------------------------------------------------------------
// The request

namespace {

const QString kFolder = QStringLiteral("folder");
const QString kIncludeSubfolders = QStringLiteral("includeSubfolders");
const QString kReferToFiles = QStringLiteral("referToFiles");
const QString kStoreThumbnails = QStringLiteral("storeThumbnails");
const QString kExcludedFolders = QStringLiteral("excludedFolders");
const QString kConfirmEachPicture = QStringLiteral("confirmEachPicture");
const QString kAddToAlbum = QStringLiteral("addToAlbum");
const QString kShowResultSummary = QStringLiteral("showResultSummary");

bool flag(const QVariantMap &map, const QString &key, bool fallback)
{
    const auto it = map.constFind(key);
    return it == map.constEnd() ? fallback : it->toBool();
}

} // namespace

FileSearchRequest FileSearchRequest::forCommand()
{
    FileSearchRequest request;
    request.folder = QDir::homePath();
    return request;
}

FileSearchRequest FileSearchRequest::fromAutomation(const QString &folder, bool includeSubfolders,
                                                    bool referToFiles, bool storeThumbnails,
                                                    bool addToAlbum, bool showResultSummary)
{
    FileSearchRequest request;
    request.folder = folder;
    request.includeSubfolders = includeSubfolders;
    request.referToFiles = referToFiles;
    request.storeThumbnails = storeThumbnails;
    request.addToAlbum = addToAlbum;
    request.showResultSummary = showResultSummary;
    return request;
}

QVariantMap FileSearchRequest::toParameters() const
{
    return {{kFolder, folder},
            {kIncludeSubfolders, includeSubfolders},
            {kReferToFiles, referToFiles},
            {kStoreThumbnails, storeThumbnails},
            {kExcludedFolders, excludedFolders},
            {kConfirmEachPicture, confirmEachPicture},
            {kAddToAlbum, addToAlbum},
            {kShowResultSummary, showResultSummary}};
}

FileSearchRequest FileSearchRequest::fromParameters(const QVariantMap &parameters)
{
    FileSearchRequest r;
    r.folder = parameters.value(kFolder).toString();
    r.includeSubfolders = flag(parameters, kIncludeSubfolders, r.includeSubfolders);
    r.referToFiles = flag(parameters, kReferToFiles, r.referToFiles);
    r.storeThumbnails = flag(parameters, kStoreThumbnails, r.storeThumbnails);
    r.excludedFolders = parameters.value(kExcludedFolders).toStringList();
    r.confirmEachPicture = flag(parameters, kConfirmEachPicture, r.confirmEachPicture);
    r.addToAlbum = flag(parameters, kAddToAlbum, r.addToAlbum);
    r.showResultSummary = flag(parameters, kShowResultSummary, r.showResultSummary);
    return r;
}

QStringList browserCacheFolders()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    QStringList found;
    if (cache.isEmpty())
        return found;
    for (const char *name : {"mozilla", "chromium", "google-chrome", "thumbnails"}) {
        const QString path = cache + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isDir())
            found << path;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// The Load Picture question

QImage loadPicturePreview(const QString &path)
{
    EngineBitmap bitmap;
    LoadOptions options;
    options.targetSize = QSize(kLoadPicturePreviewSize, kLoadPicturePreviewSize);
    if (engine::loadFile(path, &bitmap, options) != EngineSuccess)
        return QImage();
    return bitmap.image();
}

// ---------------------------------------------------------------------------------------------
// The search

namespace {

// PostScript is a program, not a picture: it runs only for a file the user chose, never for
// one the walk came across (whatever its name says). Asked on the decoding thread, since it
// reads the file's start.
bool isPostScript(const QString &path)
{
    return engine::fileFormat(path) == FormatEps;
}

} // namespace

FileSearch::FileSearch(const FileSearchRequest &request, AddFileStep addFile, BusyHooks busy)
    : m_request(request), m_addFile(std::move(addFile)), m_busy(std::move(busy)),
      m_ask([this](const QString &path, QWidget *) {
          if (!m_feedback)
              return LoadPictureAnswer::YesToAll; // nobody to ask
          // The picture is decoded aside, like the files themselves.
          QImage preview;
          runAside([&] { preview = loadPicturePreview(path); });
          return m_feedback->ask(preview);
      })
{
    // The tests before a question and the question's picture: one at a time.
    m_decoder.setMaxThreadCount(1);
}

FileSearch::~FileSearch() = default;

void FileSearch::setFeedback(std::unique_ptr<FileSearchFeedback> feedback)
{
    m_feedback = std::move(feedback);
}

FileSearch::AddFileStep FileSearch::storeInto(Database &db, const QString &albumId)
{
    // One set of each kind for the whole search, as a document keeps them.
    struct Sets
    {
        explicit Sets(Database *db) : records(db), images(db), links(db) {}
        CPicInfoSet records;
        CVTPicSet images;
        CAlbumPicSet links;
    };
    auto sets = std::make_shared<Sets>(&db);
    return [sets, albumId](const QString &path, const AddFileOptions &options) {
        return addResultStatus(
            addPictureFile({sets->records, sets->images, sets->links}, albumId, path, options));
    };
}

FileSearch::AddFileStep FileSearch::storeInto(const StoreSets &sets, const QString &albumId)
{
    return [sets, albumId](const QString &path, const AddFileOptions &options) {
        return addResultStatus(addPictureFile(sets, albumId, path, options));
    };
}

quint32 FileSearch::addResultStatus(AddFileResult result)
{
    switch (result) {
    case AddFileResult::Added:
        return S_OK;
    case AddFileResult::NotPicture:
        return S_FALSE;
    case AddFileResult::Unreadable:
    case AddFileResult::DatabaseFailed:
        break;
    }
    return E_FAIL;
}

qint64 FileSearch::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

quint32 FileSearch::run()
{
    if (m_running)
        return E_BUSY;
    if (m_busy.tryBegin && !m_busy.tryBegin())
        return E_BUSY;
    m_running = true;
    m_cancelled = false;
    m_confirm = m_request.confirmEachPicture;
    m_counters = {};
    m_progressShown = false;

    if (m_feedback) {
        m_feedback->begin();
        // The workers hear a Stop at once, not when the search next looks: none starts another
        // file after it.
        m_feedback->setStopHandler([this] { noteCancelled(); });
    }
    prepareExclusions();
    m_start = now();
    m_lastPump = m_start;

    m_pipeline = std::make_unique<PicturePipeline>(m_workers, m_inFlight);
    {
        // The walk's PostScript is never run, whoever prepares the file.
        PicturePipeline::PrepareStep prepare = m_prepare;
        m_pipeline->setPrepareStep([prepare](const QString &path, const AddFileOptions &options,
                                             PreparedPictureFile &prepared) {
            if (isPostScript(path))
                return; // left as "not a picture", so it is passed over like any other
            if (prepare)
                prepare(path, options, prepared);
            else
                preparePictureFile(path, options, prepared);
        });
    }

    const QString folder =
        m_request.folder.isEmpty() ? QString() : QFileInfo(m_request.folder).absoluteFilePath();
    quint32 result = walk(QFile::encodeName(folder));
    // The last picture decoded is stored, unless the search was stopped: after a Stop nothing
    // more is written.
    if (m_cancelled || failed(result)) {
        dropPending();
    } else {
        const quint32 last = settlePending();
        if (failed(last) && !failed(result))
            result = last;
    }
    m_pipeline.reset();
    if (!failed(result))
        result = m_counters.picturesAdded > 0 ? S_OK : S_FALSE;
    m_counters.elapsedMs = now() - m_start;

    if (m_busy.end)
        m_busy.end();
    m_running = false;
    if (m_feedback) {
        m_feedback->setStopHandler({});
        m_feedback->end();
    }
    m_lastResult = result;

    UserMessage::post(16007, m_counters.picturesAdded, Severity::Information);
    if (m_request.showResultSummary)
        UserMessage::post(resultSummary(), Severity::Information);
    return result;
}

QString FileSearch::resultSummary() const
{
    return resultSummary(m_lastResult, m_counters, m_cancelled);
}

QString FileSearch::resultSummary(quint32 result, const FileSearchCounters &c, bool cancelled)
{
    QString text = QString::asprintf("Result: 0x%08x\n%d pictures added\n%d picture files found\n"
                                     "%d files scanned\n%d directories scanned\n"
                                     "%.3f s elapsed time",
                                     unsigned(result), c.picturesAdded, c.pictureFilesFound,
                                     c.filesScanned, c.directoriesScanned, c.elapsedMs * 0.001);
    if (cancelled)
        text.prepend(QStringLiteral("Cancelled by user\n"));
    return text;
}

void FileSearch::prepareExclusions()
{
    m_excluded = m_request.excludedFolders;
    for (const QString &cache : browserCacheFolders()) {
        if (!m_excluded.contains(cache))
            m_excluded << cache;
    }
}

quint32 FileSearch::walk(const QByteArray &start)
{
    FolderWalk folders(m_request.includeSubfolders, m_excluded);
    const quint32 result = folders.run(
        start, [this](const QByteArray &fullName) { return processFile(fullName); },
        [this, &folders]() -> quint32 {
            m_counters.directoriesScanned = folders.directoriesScanned();
            // After every entry, the last one of a folder included: a "&Quit" or Stop there
            // must end the search as a cancel too.
            if (checkCancel())
                return E_ABORT;
            // A picture waits for the next one only briefly: the album shows it soon even when
            // no picture file follows for a while.
            if (!m_pipeline->isEmpty() && now() - m_pipeline->front().since >= kPendingMs)
                return settleFirst();
            return S_FALSE;
        },
        [this, &folders] {
            m_counters.directoriesScanned = folders.directoriesScanned();
            keepAlive();
        });
    m_counters.directoriesScanned = folders.directoriesScanned();
    return result;
}

void FileSearch::keepAlive()
{
    if (!m_feedback)
        return;
    const qint64 t = now();
    if (t - m_lastPump < kListingPumpMs)
        return;
    m_lastPump = t;
    if (m_feedback->stopRequested())
        noteCancelled();
}

void FileSearch::noteCancelled()
{
    m_cancelled = true;
    if (m_pipeline)
        m_pipeline->cancel();
}

quint32 FileSearch::processFile(const QByteArray &fullName)
{
    ++m_counters.filesScanned;
    const QString path = QFile::decodeName(fullName);
    if (!hasPictureExtension(path))
        return S_FALSE;
    // Only plain files are read: a pipe or a device named like a picture would block the walk.
    struct stat st;
    if (::stat(fullName.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return S_FALSE;
    // Without a question to ask first, the picture-file test is left to the decoding, which
    // makes it anyway: one hand-over per file instead of two.
    if (!m_confirm && m_request.addToAlbum)
        return decodeAndStore(path, false);
    bool picture = false;
    runAside([&] { picture = !isPostScript(path) && isPictureFile(path, true); });
    if (!picture)
        return S_FALSE;
    if (m_confirm) {
        // The picture before is in the album when the user is asked about the next one.
        const quint32 previous = settlePending();
        if (failed(previous))
            return previous;
        switch (m_ask ? m_ask(path, m_feedback ? m_feedback->owner() : nullptr)
                      : LoadPictureAnswer::Yes) {
        case LoadPictureAnswer::Quit:
            m_cancelled = true;
            return S_FALSE;
        case LoadPictureAnswer::No:
            return S_FALSE;
        case LoadPictureAnswer::YesToAll:
            m_confirm = false;
            break;
        case LoadPictureAnswer::Yes:
            break;
        }
    }
    if (!m_request.addToAlbum) {
        ++m_counters.pictureFilesFound;
        return S_FALSE;
    }
    return decodeAndStore(path, true);
}

quint32 FileSearch::decodeAndStore(const QString &path, bool known)
{
    AddFileOptions options;
    options.copy = !m_request.referToFiles;
    options.thumbnail = m_request.storeThumbnails;
    // The workers go straight on to the files queued behind it; the oldest is written here
    // meanwhile (the add step needs this thread, the decoding does not).
    m_pipeline->push(path, options, known, now());
    while (m_pipeline->isFull()) {
        const quint32 previous = settleFirst();
        if (failed(previous))
            return previous;
    }
    return S_FALSE;
}

quint32 FileSearch::settleFirst()
{
    if (!m_pipeline || m_pipeline->isEmpty())
        return S_FALSE;
    // Taken first: the add step may handle events, and a late settle must not find it again.
    const std::unique_ptr<PicturePipeline::File> file = m_pipeline->popFront();
    finishAside(file->done);
    if (file->skipped)
        return S_FALSE; // stopped before a worker took it
    if (!file->known && file->prepared.result == AddFileResult::NotPicture)
        return S_FALSE; // passed over, as the test before decoding would have
    ++m_counters.pictureFilesFound;
    AddFileOptions options = file->options;
    options.prepared = &file->prepared;
    const quint32 result = m_addFile ? m_addFile(file->path, options) : E_UNEXPECTED;
    if (result == S_OK) {
        if (++m_counters.picturesAdded == 1 && m_firstAdded)
            m_firstAdded();
        return S_OK;
    }
    // A file deleted while it was being stored is passed over like one deleted before.
    if (failed(result) && !QFileInfo::exists(file->path))
        return S_FALSE;
    return failed(result) ? result : S_FALSE;
}

quint32 FileSearch::settlePending()
{
    quint32 result = S_FALSE;
    while (m_pipeline && !m_pipeline->isEmpty()) {
        // Many pictures may wait at the end of the walk: Stop is heard between any two.
        if (checkCancel()) {
            dropPending();
            return E_ABORT;
        }
        result = settleFirst();
        if (failed(result)) {
            dropPending();
            return result;
        }
    }
    return result;
}

void FileSearch::dropPending()
{
    if (!m_pipeline)
        return;
    // No worker starts another file; the ones they are on are waited for with the events
    // handled, then forgotten.
    m_pipeline->cancel();
    while (!m_pipeline->isEmpty()) {
        const std::unique_ptr<PicturePipeline::File> file = m_pipeline->popFront();
        finishAside(file->done);
    }
    m_pipeline->clear();
}

QFuture<void> FileSearch::startAside(const std::function<void()> &work)
{
    if (!m_feedback) {
        // Nobody is waiting for events: no reason to hand the work over.
        work();
        return QFuture<void>();
    }
    return QtConcurrent::run(&m_decoder, work);
}

void FileSearch::finishAside(QFuture<void> &work)
{
    // Without a window nobody waits for events: the work is waited for plainly.
    if (m_feedback && work.isValid() && !work.isFinished()) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        // A Stop pressed meanwhile is heard at once: the workers finish the files they are on
        // and start no other.
        QTimer stop;
        stop.setInterval(kStopPollMs);
        QObject::connect(&stop, &QTimer::timeout, &loop, [this] {
            if (!m_cancelled && m_feedback && m_feedback->stopPressed())
                noteCancelled();
        });
        stop.start();
        watcher.setFuture(work);
        if (!work.isFinished())
            loop.exec();
    }
    // The loop also ends when the program is asked to quit; the work is finished regardless,
    // since it refers to this frame.
    work.waitForFinished();
    m_lastPump = now();
}

void FileSearch::runAside(const std::function<void()> &work)
{
    QFuture<void> done = startAside(work);
    finishAside(done);
}

bool FileSearch::checkCancel()
{
    if (m_cancelled)
        return true;
    if (!m_feedback)
        return false;
    updateProgressText();
    m_lastPump = now();
    if (m_feedback->stopRequested())
        noteCancelled();
    return m_cancelled;
}

void FileSearch::updateProgressText()
{
    const qint64 t = now();
    if (m_progressShown && t - m_lastProgress < kProgressIntervalMs)
        return;
    m_progressShown = true;
    m_lastProgress = t;
    if (m_request.includeSubfolders)
        m_feedback->setText(
            str(16047).arg(m_counters.directoriesScanned).arg(m_counters.picturesAdded));
    else
        m_feedback->setText(str(16048).arg(m_counters.filesScanned).arg(m_counters.picturesAdded));
}

} // namespace lumora
