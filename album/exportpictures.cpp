#include "album/exportpictures.h"

#include "album/albumdoc.h"
#include "album/picitem.h"
#include "app/progressdialog.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/picdata.h"

#include "database/database.h"
#include "store/vtpicset.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace lumora {

namespace {

constexpr int kStringPictures = 113;  // "Pictures"
constexpr int kStringUnnamed = 117;   // "Picture %1"
constexpr int kMsgWritten = 124;      // "%1 picture files were written to the directory\n%2"
constexpr int kMsgNotWritten = 125;   // "%1 pictures could not be written out."
constexpr int kMsgNoFolder = 127;     // "Failed to create the directory for the picture files."
constexpr int kMsgNoFile = 129;       // "Failed to create the picture file %1"
constexpr int kStringCaption = 132;   // "Export to Files"
constexpr int kStringWriting = 133;   // "Writing picture files to the directory %1"
constexpr int kMsgWriteError = 16004; // "Error writing image file %1"
constexpr int kAnimationExport = 196;
constexpr qint64 kCopyPiece = 1 << 20;
// The progress dialog is brought up to date (and Stop looked at) this often.
constexpr qint64 kProgressMs = 40;
// What the reader may hold ahead of the writer.
constexpr int kAheadPictures = 16;
constexpr qsizetype kAheadBytes = 64 << 20;

// Reads the pictures' stored images on a thread of its own, over a connection of its own, in
// album order, while the user-interface thread writes the files: reading and writing overlap.
// A picture it cannot read is handed on unread; the writer reads it again itself, so that what
// is reported is reported on its own thread. Its messages are dropped for the same reason.
class AheadReader
{
public:
    struct Entry
    {
        CPicData picture;
        bool read = false;
    };

    AheadReader(const QString &databasePath, QStringList picIds)
        : m_picIds(std::move(picIds)), m_thread([this, databasePath] { run(databasePath); })
    {}
    ~AheadReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next picture in order (waits for it).
    Entry next()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
        if (m_ready.empty())
            return {};
        Entry entry = std::move(m_ready.front());
        m_ready.pop_front();
        m_bytes -= entry.picture.memory().size();
        lock.unlock();
        m_changed.notify_all();
        return entry;
    }

private:
    void run(const QString &databasePath)
    {
        UserMessage::Hold dropped;
        UserMessage::Hold::Scope scope(dropped);
        Database db;
        std::unique_ptr<CVTPicSet> images;
        try {
            db.openReadOnly(databasePath);
            images = std::make_unique<CVTPicSet>(&db);
        } catch (const std::exception &) {
            images.reset();
        }
        for (const QString &picId : m_picIds) {
            Entry entry;
            if (images) {
                try {
                    images->doRead(picId, CVTPicSet::ImagePicture, entry.picture);
                    entry.read = entry.picture.hasData();
                } catch (const std::exception &) {
                    entry.read = false;
                }
            }
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] {
                return m_stop || (int(m_ready.size()) < kAheadPictures && m_bytes < kAheadBytes);
            });
            if (m_stop)
                break;
            m_bytes += entry.picture.memory().size();
            m_ready.push_back(std::move(entry));
            lock.unlock();
            m_changed.notify_all();
        }
        images.reset();
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_changed.notify_all();
    }

    const QStringList m_picIds;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Entry> m_ready;
    qsizetype m_bytes = 0;
    bool m_stop = false;
    bool m_done = false;
    std::thread m_thread; // last: it starts once the rest is made
};

// A folder made, or there already.
bool makeFolder(const QString &path)
{
    return QDir().mkpath(path) && QFileInfo(path).isDir();
}

// What one picture is written as: bytes as they are, a file copied as it is, or a bitmap.
struct ExportData
{
    int format = FormatBmp;
    QByteArray bytes; // the file's contents, unless copied from a file
    QString copyFrom; // a file reference's file
};

// The picture's data made ready for its file; false when it cannot be read.
bool exportDataOf(CPicData &picture, ExportData &out)
{
    FileInfo info;
    if (picture.kind() == PicKindFile) {
        const QString path = picture.filePath();
        if (!picture.checkVolume() || engine::fileInfo(path, &info) != EngineSuccess)
            return false;
        out.copyFrom = path;
    } else if (picture.kind() == PicKindJpeg || picture.kind() == PicKindMono ||
               picture.kind() == PicKindCompressed) {
        if (engine::fileInfo(picture.memory(), &info, DataSource::Outside) != EngineSuccess)
            info.format = FormatUnknown;
        out.bytes = picture.memory();
    } else {
        if (!picture.makeBitmap())
            return false;
        const int rc = engine::saveMemory(picture.bitmap(), &out.bytes, FormatBmp,
                                          picture.bitmap().bitsPerPixel());
        if (rc != EngineSuccess)
            return false;
        out.format = FormatBmp;
        return true;
    }
    out.format = info.format == FormatUnknown ? FormatBmp : FormatFromFileInfo(info);
    return true;
}

// Writes the data into the new file; false (the file then removed) when it is not written whole.
bool writeData(QFile &file, const ExportData &data)
{
    bool ok = true;
    if (!data.copyFrom.isEmpty()) {
        QFile source(data.copyFrom);
        ok = source.open(QIODevice::ReadOnly);
        while (ok) {
            const QByteArray piece = source.read(kCopyPiece);
            if (piece.isEmpty()) {
                ok = source.atEnd();
                break;
            }
            ok = file.write(piece) == piece.size();
        }
    } else {
        ok = file.write(data.bytes) == data.bytes.size();
    }
    ok = file.flush() && ok;
    file.close();
    ok = ok && file.error() == QFileDevice::NoError;
    if (!ok)
        file.remove();
    return ok;
}

enum class Created
{
    Open,
    Taken, // a file of that name exists: try the next name
    Failed,
};

Created createNew(QFile &file)
{
    if (file.exists())
        return Created::Taken;
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Created::Open;
    return file.exists() ? Created::Taken : Created::Failed;
}

} // namespace

QString makeFileName(const QString &text, QChar replacement)
{
    static const QString forbidden = QStringLiteral("\"%*/:<>?\\|");
    QString out;
    const QString cut = text.left(256);
    qsizetype i = 0;
    while (i < cut.size() && cut[i] == QLatin1Char(' '))
        ++i;
    for (; i < cut.size(); ++i) {
        const QChar c = cut[i];
        if (forbidden.contains(c)) {
            if (!replacement.isNull())
                out += replacement;
        } else {
            out += c;
        }
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

QString defaultExportBase()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath();
    return QDir(pictures).filePath(QStringLiteral("Lumora"));
}

ExportOutcome exportPictures(CAlbumDoc &document, QWidget *owner, const QString &base)
{
    ExportOutcome outcome;
    if (document.isEmpty())
        return outcome;
    std::unique_ptr<ProgressDialog> progress;
    if (owner) {
        progress = std::make_unique<ProgressDialog>(owner, str(kStringCaption), kAnimationExport);
        progress->setRange(0, document.count());
        progress->setStep(1);
        progress->show();
    }

    QString albumFolder = makeFileName(document.albumName(), QLatin1Char('-'));
    if (albumFolder.isEmpty())
        albumFolder = str(kStringPictures);
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + albumFolder);
    outcome.folder = folder;
    if (!makeFolder(base) || !makeFolder(folder)) {
        if (progress)
            progress->finish();
        UserMessage::post(kMsgNoFolder, Severity::Warning);
        UserMessage::post(kMsgWriteError, folder, Severity::Warning);
        outcome.folderFailed = true;
        return outcome;
    }
    if (progress)
        progress->setText(str(kStringWriting).arg(folder + QLatin1Char('/')));

    const QDir dir(folder);
    int counter = 1;
    QPointer<CAlbumDoc> guard(&document);
    // The list may change while the dialog handles events: walk it by identifier.
    QStringList picIds;
    QStringList names;
    for (CPicItem *item : document.items()) {
        picIds << item->picId();
        names << item->name();
    }
    AheadReader reader(document.databasePath(), picIds);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    for (qsizetype i = 0; i < picIds.size(); ++i) {
        if (progress && (i == 0 || sinceProgress.hasExpired(kProgressMs))) {
            sinceProgress.restart();
            progress->setPos(int(i));
            if (progress->checkCancelButton()) {
                outcome.cancelled = true;
                break;
            }
        }
        if (!guard)
            break;
        AheadReader::Entry entry = reader.next();
        CPicData &picture = entry.picture;
        ExportData data;
        if ((!entry.read && !document.readStoredPicture(picIds[i], picture)) ||
            !exportDataOf(picture, data)) {
            ++outcome.failed;
            continue;
        }
        picture.empty();
        QString extension = FormatExtension(data.format).toLower();
        if (extension.isEmpty())
            extension = QStringLiteral("bmp");
        const QString name = makeFileName(names[i]);
        QFile file;
        Created created = Created::Taken;
        for (int n = 1; created == Created::Taken; ++n) {
            QString fileName;
            if (name.isEmpty())
                fileName = str(kStringUnnamed).arg(counter++);
            else if (n == 1)
                fileName = name;
            else
                fileName = QStringLiteral("%1 (%2)").arg(name).arg(n);
            file.setFileName(dir.filePath(fileName + QLatin1Char('.') + extension));
            created = createNew(file);
        }
        if (created == Created::Failed) {
            UserMessage::post(kMsgNoFile, QFileInfo(file.fileName()).fileName(), Severity::Warning);
            UserMessage::post(kMsgWriteError, file.fileName(), Severity::Warning);
            ++outcome.failed;
        } else if (writeData(file, data)) {
            ++outcome.written;
        } else {
            UserMessage::post(kMsgWriteError, file.fileName(), Severity::Warning);
            ++outcome.failed;
        }
    }
    if (progress) {
        progress->setPos(int(picIds.size()));
        progress->finish();
    }
    if (outcome.failed > 0)
        UserMessage::post(kMsgNotWritten, outcome.failed, Severity::Warning);
    UserMessage *written = UserMessage::build(kMsgWritten, QString(), Severity::Warning);
    if (written) {
        UserMessage::addArgument(written, outcome.written, ArgInt);
        UserMessage::addArgument(written, folder);
        UserMessage::queue(written);
    }
    return outcome;
}

} // namespace lumora
