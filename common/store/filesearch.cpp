#include "store/filesearch.h"

#include "imaging/engine.h"
#include "imaging/progressdialog.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/database.h"
#include "store/vtpicset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QTransform>
#include <QVBoxLayout>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace lumora {

// ---------------------------------------------------------------------------------------------
// The busy flag

bool CBusyFlag::tryBegin()
{
    QMutexLocker locker(&m_lock);
    if (m_busy)
        return false;
    m_busy = true;
    return true;
}

void CBusyFlag::end()
{
    QMutexLocker locker(&m_lock);
    m_busy = false;
}

bool CBusyFlag::isSet() const
{
    QMutexLocker locker(&m_lock);
    return m_busy;
}

BusyHooks BusyHooks::of(CBusyFlag &flag)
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

CLoadPictureDialog::CLoadPictureDialog(QWidget *parent, const QString &caption,
                                       const QImage &picture, bool offerRotation)
    : QDialog(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("loadPictureDialog"));
    setWindowTitle(caption);

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("picture"));
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(kPreviewSize, kPreviewSize * 3 / 4);
    m_view->setFrameShape(QFrame::StyledPanel);
    showPicture();

    auto *question = new QLabel(tr("Do you want to load this picture into the album?"), this);
    question->setObjectName(QStringLiteral("question"));

    const struct
    {
        LoadPictureAnswer answer;
        const char *text;
        const char *name;
    } kinds[] = {
        {LoadPictureAnswer::Yes, QT_TR_NOOP("&Yes"), "yes"},
        {LoadPictureAnswer::YesToAll, QT_TR_NOOP("Yes to &All"), "yesToAll"},
        {LoadPictureAnswer::No, QT_TR_NOOP("&No"), "no"},
        {LoadPictureAnswer::Quit, QT_TR_NOOP("&Quit"), "quit"},
    };
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto &k : kinds) {
        auto *b = new QPushButton(tr(k.text), this);
        b->setObjectName(QLatin1String(k.name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, a = k.answer] { choose(a); });
        m_buttons[int(k.answer)] = b;
        buttons->addWidget(b);
    }
    m_buttons[int(LoadPictureAnswer::Yes)]->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    if (offerRotation) {
        m_rotateLeft = new QPushButton(tr("Rotate counter-clockwise"), this);
        m_rotateLeft->setObjectName(QStringLiteral("rotateCounterClockwise"));
        m_rotateRight = new QPushButton(tr("Rotate clockwise"), this);
        m_rotateRight->setObjectName(QStringLiteral("rotateClockwise"));
        for (QPushButton *b : {m_rotateLeft, m_rotateRight})
            b->setAutoDefault(false);
        connect(m_rotateLeft, &QPushButton::clicked, this, [this] { turn(270); });
        connect(m_rotateRight, &QPushButton::clicked, this, [this] { turn(90); });
        auto *turns = new QHBoxLayout;
        turns->addStretch();
        turns->addWidget(m_rotateLeft);
        turns->addWidget(m_rotateRight);
        turns->addStretch();
        layout->addLayout(turns);
    }
    layout->addWidget(question);
    layout->addLayout(buttons);
}

QPushButton *CLoadPictureDialog::button(LoadPictureAnswer answer) const
{
    return m_buttons[int(answer)];
}

void CLoadPictureDialog::showPicture()
{
    if (m_picture.isNull()) {
        m_view->setText(str(16044)); // "No image"
        return;
    }
    QImage shown = m_picture;
    if (m_rotation != 0)
        shown = shown.transformed(QTransform().rotate(m_rotation));
    if (shown.width() > kPreviewSize || shown.height() > kPreviewSize)
        shown =
            shown.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_view->setPixmap(QPixmap::fromImage(shown));
}

void CLoadPictureDialog::turn(int degrees)
{
    m_rotation = (m_rotation + degrees) % 360;
    showPicture();
}

void CLoadPictureDialog::choose(LoadPictureAnswer answer)
{
    m_answer = answer;
    done(answer == LoadPictureAnswer::Quit ? QDialog::Rejected : QDialog::Accepted);
}

void CLoadPictureDialog::reject()
{
    // Escape and the window's close box: stop asking, as "&Quit" does.
    m_answer = LoadPictureAnswer::Quit;
    QDialog::reject();
}

LoadPictureAnswer CLoadPictureDialog::ask()
{
    m_answer = LoadPictureAnswer::Quit;
    exec();
    return m_answer;
}

QImage loadPicturePreview(const QString &path)
{
    CEngineBitmap bitmap;
    LoadOptions options;
    options.targetSize = QSize(CLoadPictureDialog::kPreviewSize, CLoadPictureDialog::kPreviewSize);
    if (engine::loadFile(path, &bitmap, options) != EngineSuccess)
        return QImage();
    return bitmap.image();
}

LoadPictureAnswer askLoadPicture(const QImage &preview, QWidget *owner)
{
    CLoadPictureDialog dialog(owner, QObject::tr("Load Picture"), preview);
    return dialog.ask();
}

// ---------------------------------------------------------------------------------------------
// The search

namespace {

QByteArray withSlash(QByteArray path)
{
    if (!path.isEmpty() && !path.endsWith('/'))
        path += '/';
    return path;
}

// The folder's own spelling without a trailing "/" (or "//", "/./").
QByteArray cleanFolder(const QString &path)
{
    return QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace

CFileSearch::CFileSearch(const FileSearchRequest &request, AddFileStep addFile, BusyHooks busy)
    : m_request(request), m_addFile(std::move(addFile)), m_busy(std::move(busy)),
      m_ask([this](const QString &path, QWidget *owner) {
          // The picture is decoded aside, like the files themselves.
          QImage preview;
          runAside([&] { preview = loadPicturePreview(path); });
          return askLoadPicture(preview, owner);
      })
{
    // One file at a time: the next one is queued behind it, so the decoder never waits for
    // this thread between two files.
    m_decoder.setMaxThreadCount(1);
}

CFileSearch::~CFileSearch()
{
    delete m_progress.data();
}

CFileSearch::AddFileStep CFileSearch::storeInto(CDatabase &db, const QString &albumId)
{
    // One set of each kind for the whole search, as a document keeps them.
    struct Sets
    {
        explicit Sets(CDatabase *db) : records(db), images(db), links(db) {}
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

CFileSearch::AddFileStep CFileSearch::storeInto(const StoreSets &sets, const QString &albumId)
{
    return [sets, albumId](const QString &path, const AddFileOptions &options) {
        return addResultStatus(addPictureFile(sets, albumId, path, options));
    };
}

quint32 CFileSearch::addResultStatus(AddFileResult result)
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

CProgressDialog *CFileSearch::progressDialog() const
{
    return m_progress;
}

qint64 CFileSearch::now() const
{
    if (m_clock)
        return m_clock();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

quint32 CFileSearch::run()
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

    if (m_showProgress)
        m_progress = new CProgressDialog(m_owner, str(16046), kProgressAnimation);
    prepareExclusions();
    m_start = now();
    m_lastPump = m_start;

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
    if (!failed(result))
        result = m_counters.picturesAdded > 0 ? S_OK : S_FALSE;
    m_counters.elapsedMs = now() - m_start;

    if (m_busy.end)
        m_busy.end();
    m_running = false;
    if (m_progress) {
        m_progress->finish();
        delete m_progress.data();
    }
    m_lastResult = result;

    UserMessage::post(16007, m_counters.picturesAdded, SeverityInformation);
    if (m_request.showResultSummary)
        UserMessage::post(resultSummary(), SeverityInformation);
    return result;
}

QString CFileSearch::resultSummary() const
{
    return resultSummary(m_lastResult, m_counters, m_cancelled);
}

QString CFileSearch::resultSummary(quint32 result, const FileSearchCounters &c, bool cancelled)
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

void CFileSearch::prepareExclusions()
{
    m_excluded = m_request.excludedFolders;
    for (const QString &cache : browserCacheFolders()) {
        if (!m_excluded.contains(cache))
            m_excluded << cache;
    }
    m_excludedPaths.clear();
    m_excludedIds.clear();
    m_visited.clear();
    for (const QString &folder : std::as_const(m_excluded)) {
        if (folder.isEmpty())
            continue;
        const QByteArray clean = cleanFolder(folder);
        m_excludedPaths.insert(clean);
        // The folder itself, however it is spelt when the walk meets it.
        struct stat st;
        if (::stat(clean.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            m_excludedIds.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }
}

bool CFileSearch::isExcluded(const QByteArray &fullName, const FolderId &id) const
{
    if (m_excludedIds.count(id))
        return true;
    QByteArray clean = fullName;
    while (clean.size() > 1 && clean.endsWith('/'))
        clean.chop(1);
    return m_excludedPaths.count(clean) != 0;
}

bool CFileSearch::openFolder(const QByteArray &path, Frame &frame)
{
    ++m_counters.directoriesScanned;
    frame.path = withSlash(path);
    frame.entries.clear();
    frame.next = 0;
    if (path.isEmpty())
        return false;
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return false;
    // The whole listing is read before its entries are handled: no folder handle stays open
    // while the subfolders are walked, however deep the tree.
    int sinceCheck = 0;
    while (const dirent *e = ::readdir(dir)) {
        const char *name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        frame.entries.push_back({QByteArray(name), e->d_type});
        if (++sinceCheck == 256) {
            sinceCheck = 0;
            keepAlive();
        }
    }
    ::closedir(dir);
    return true;
}

void CFileSearch::keepAlive()
{
    if (!m_progress)
        return;
    const qint64 t = now();
    if (t - m_lastPump < kListingPumpMs)
        return;
    m_lastPump = t;
    if (m_progress->checkCancelButton())
        m_cancelled = true;
}

quint32 CFileSearch::walk(const QByteArray &start)
{
    // An explicit stack instead of recursion, so that a deep tree cannot exhaust the stack.
    std::vector<Frame> stack;
    stack.emplace_back();
    if (!openFolder(start, stack.back()))
        return S_FALSE;
    {
        struct stat st;
        if (::stat(start.constData(), &st) == 0)
            m_visited.insert({quint64(st.st_dev), quint64(st.st_ino)});
    }

    while (true) {
        Frame &frame = stack.back();
        quint32 result = S_FALSE;
        if (frame.next >= frame.entries.size()) {
            stack.pop_back();
            if (stack.empty())
                return S_FALSE;
        } else {
            const Entry &entry = frame.entries[frame.next++];
            QByteArray subfolder;
            result = processEntry(frame, entry, subfolder);
            if (!subfolder.isEmpty()) {
                Frame child;
                if (openFolder(subfolder, child)) {
                    stack.push_back(std::move(child));
                    continue;
                }
            }
        }
        if (failed(result))
            return result;
        // After every entry, the last one of a folder included: a "&Quit" or Stop there must
        // end the search as a cancel too.
        if (checkCancel())
            return E_ABORT;
        // A picture waits for the next one only briefly: the album shows it soon even when no
        // picture file follows for a while.
        if (!m_pending.empty() && now() - m_pending.front()->since >= kPendingMs) {
            const quint32 late = settleFirst();
            if (failed(late))
                return late;
        }
    }
}

quint32 CFileSearch::processEntry(const Frame &frame, const Entry &entry, QByteArray &descendInto)
{
    const QByteArray fullName = frame.path + entry.name;
    bool isFolder = entry.type == DT_DIR;
    bool known = entry.type == DT_DIR || entry.type == DT_REG;
    struct stat st;
    bool haveStat = false;
    if (!known || isFolder) {
        // Links and file systems that do not give the type are asked; a link is taken for what
        // it points to. An entry that has vanished is a file that cannot be read.
        haveStat = ::stat(fullName.constData(), &st) == 0;
        isFolder = haveStat && S_ISDIR(st.st_mode);
    }
    if (!isFolder)
        return processFile(fullName);
    if (!m_request.includeSubfolders || !haveStat)
        return S_FALSE;
    const FolderId id{quint64(st.st_dev), quint64(st.st_ino)};
    if (isExcluded(fullName, id))
        return S_FALSE;
    // A folder met a second time (through a link) is not scanned again.
    if (!m_visited.insert(id).second)
        return S_FALSE;
    descendInto = fullName;
    return S_FALSE;
}

quint32 CFileSearch::processFile(const QByteArray &fullName)
{
    ++m_counters.filesScanned;
    const QString path = QFile::decodeName(fullName);
    if (!hasPictureExtension(path))
        return S_FALSE;
    // Only plain files are read: a pipe or a device named like a picture would block the walk.
    struct stat st;
    if (::stat(fullName.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return S_FALSE;
    // PostScript is a program, not a picture: it runs only for a file the user chose, never
    // for one the walk came across (whatever its name says).
    if (engine::fileFormat(path) == FormatEps)
        return S_FALSE;
    // Without a question to ask first, the picture-file test is left to the decoding, which
    // makes it anyway: one hand-over per file instead of two.
    if (!m_confirm && m_request.addToAlbum)
        return decodeAndStore(path, false);
    bool picture = false;
    runAside([&] { picture = isPictureFile(path, true); });
    if (!picture)
        return S_FALSE;
    if (m_confirm) {
        // The picture before is in the album when the user is asked about the next one.
        const quint32 previous = settlePending();
        if (failed(previous))
            return previous;
        switch (m_ask ? m_ask(path, m_owner) : LoadPictureAnswer::Yes) {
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

quint32 CFileSearch::decodeAndStore(const QString &path, bool known)
{
    auto next = std::make_unique<PendingFile>();
    next->path = path;
    next->known = known;
    next->options.copy = !m_request.referToFiles;
    next->options.thumbnail = m_request.storeThumbnails;
    next->since = now();
    // Queued behind the file decoded before it, so the decoder goes straight on to it; the one
    // before is written meanwhile (the add step needs this thread, the decoding does not).
    PendingFile *job = next.get();
    next->decoding =
        startAside([job] { preparePictureFile(job->path, job->options, job->prepared); });
    m_pending.push_back(std::move(next));
    while (m_pending.size() > 1) {
        const quint32 previous = settleFirst();
        if (failed(previous))
            return previous;
    }
    return S_FALSE;
}

quint32 CFileSearch::settleFirst()
{
    if (m_pending.empty())
        return S_FALSE;
    // Taken first: the add step may handle events, and a late settle must not find it again.
    const std::unique_ptr<PendingFile> file = std::move(m_pending.front());
    m_pending.pop_front();
    finishAside(file->decoding);
    if (!file->known && file->prepared.result == AddFileResult::NotPicture)
        return S_FALSE; // passed over, as the test before decoding would have
    ++m_counters.pictureFilesFound;
    file->options.prepared = &file->prepared;
    const quint32 result = m_addFile ? m_addFile(file->path, file->options) : E_UNEXPECTED;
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

quint32 CFileSearch::settlePending()
{
    quint32 result = S_FALSE;
    while (!m_pending.empty()) {
        result = settleFirst();
        if (failed(result)) {
            dropPending();
            return result;
        }
    }
    return result;
}

void CFileSearch::dropPending()
{
    // Their decoding refers to them: it ends before they go.
    for (const std::unique_ptr<PendingFile> &file : m_pending)
        finishAside(file->decoding);
    m_pending.clear();
}

QFuture<void> CFileSearch::startAside(const std::function<void()> &work)
{
    if (!m_progress) {
        // Nobody is waiting for events: no reason to hand the work over.
        work();
        return QFuture<void>();
    }
    return QtConcurrent::run(&m_decoder, work);
}

void CFileSearch::finishAside(QFuture<void> &work)
{
    if (work.isValid() && !work.isFinished()) {
        QFutureWatcher<void> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(work);
        if (!work.isFinished())
            loop.exec();
    }
    // The loop also ends when the program is asked to quit; the work is finished regardless,
    // since it refers to this frame.
    work.waitForFinished();
    m_lastPump = now();
}

void CFileSearch::runAside(const std::function<void()> &work)
{
    QFuture<void> done = startAside(work);
    finishAside(done);
}

bool CFileSearch::checkCancel()
{
    if (m_cancelled)
        return true;
    if (!m_progress)
        return false;
    updateProgressText();
    m_lastPump = now();
    if (m_progress->checkCancelButton())
        m_cancelled = true;
    return m_cancelled;
}

void CFileSearch::updateProgressText()
{
    const qint64 t = now();
    if (m_progressShown && t - m_lastProgress < kProgressIntervalMs)
        return;
    m_progressShown = true;
    m_lastProgress = t;
    if (m_request.includeSubfolders)
        m_progress->setText(
            str(16047).arg(m_counters.directoriesScanned).arg(m_counters.picturesAdded));
    else
        m_progress->setText(str(16048).arg(m_counters.filesScanned).arg(m_counters.picturesAdded));
}

} // namespace lumora
