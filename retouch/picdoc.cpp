#include "retouch/picdoc.h"

#include "database/database.h"
#include "display/picturesource.h"
#include "imaging/effects.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/dbreport.h"
#include "store/imagefile.h"
#include "store/picinfoset.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QTemporaryFile>

#include <zlib.h>

#include <utility>

namespace lumora {

namespace {

constexpr int kStringNone = 103;            // "(none)"
constexpr int kStringUnknownFormat = 16200; // "Unknown image file format"
constexpr int kStringCopyFailed = 1071;     // "Error copying to clipboard"
constexpr int kStringUndo = 57645;          // "&Undo"
constexpr int kStringRedo = 57646;          // "&Redo"
constexpr int kStringUndoKey = 57647;       // "\tCtrl+Z"
constexpr int kQualityAfterLoad = 15;

quint32 crcOf(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return 0;
    uLong sum = crc32(0L, Z_NULL, 0);
    sum = crc32_z(sum, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size()));
    return quint32(sum);
}

QString &temporaryName()
{
    static QString name;
    return name;
}

// The wait cursor for the length of a step, where there is a screen to show it on.
class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_set = false;
};

CPicDoc::ProgressRunner &progressWindowRunner()
{
    static CPicDoc::ProgressRunner runner;
    return runner;
}

} // namespace

void CPicDoc::setProgressRunner(ProgressRunner runner)
{
    progressWindowRunner() = std::move(runner);
}

CPicDoc::CPicDoc(QObject *parent) : QObject(parent)
{
    m_undoText = str(kStringUndo) + str(kStringUndoKey);
    m_title = str(kStringNone);
}

CPicDoc::~CPicDoc()
{
    closeDatabase();
}

void CPicDoc::setModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

void CPicDoc::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void CPicDoc::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}

void CPicDoc::requestClose()
{
    setModified(false);
    if (m_mainWindow)
        QMetaObject::invokeMethod(m_mainWindow.data(), "close", Qt::QueuedConnection);
    else
        QCoreApplication::exit(0);
}

bool CPicDoc::closeDatabase()
{
    if (m_source) {
        m_source->close();
        m_source.reset();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool CPicDoc::newDocument()
{
    if (m_busy)
        return false;
    m_image.empty();
    m_undoImage.empty();
    m_props = PicProperties();
    m_undoProps = PicProperties();
    m_picId.clear();
    m_sourcePath.clear();
    m_pathName.clear();
    m_storedKind = PicKindEmpty;
    m_databasePicture = false;
    m_nameRead = false;
    closeDatabase();
    resetUndo();
    setModified(false);
    setTitle(str(kStringNone));
    return true;
}

PicLoadResult CPicDoc::loadPicture(const QString &databasePath, const QString &picId)
{
    WaitCursor wait;
    if (!newDocument())
        return PicLoadResult::NoDocument;
    m_source = std::make_unique<PictureSource>();
    if (!m_source->open(databasePath)) {
        closeDatabase();
        return PicLoadResult::DatabaseFailed;
    }
    m_picId = picId;
    PicLoadResult result = PicLoadResult::Loaded;
    if (!readFromDatabase(&result)) {
        // An empty "(none)" document must not answer to the identifier it was asked for, or
        // finding windows by key would bring it forward.
        m_picId.clear();
        m_image.empty();
        setTitle(str(kStringNone));
        return result;
    }
    resetUndo();
    if (m_props.fromFile) {
        m_pathName = m_sourcePath;
    } else {
        m_pathName = temporaryPathName();
        m_sourcePath = m_pathName;
        setTitle(m_props.name);
    }
    emit showRequested();
    emit updated(HintNewPicture);
    return PicLoadResult::Loaded;
}

bool CPicDoc::readFromDatabase(PicLoadResult *result)
{
    if (m_image.hasData())
        return true;
    *result = PicLoadResult::NoPicture;
    if (m_picId.isEmpty() || !m_source || !m_source->isOpen())
        return false;
    CPicData stored;
    switch (m_source->cache()->readStored(m_picId, CVTPicSet::ImagePicture, stored)) {
    case PictureCache::ReadResult::Read:
        break;
    case PictureCache::ReadResult::Invalid:
        *result = PicLoadResult::NoImageData; // "Image data is invalid" was shown
        return false;
    case PictureCache::ReadResult::Failed:
        *result = PicLoadResult::DatabaseFailed;
        return false;
    }
    if (!stored.hasData()) {
        bool rows = false;
        runReported([&] {
            rows = m_source->vtPicSet()->hasImage(m_picId, CVTPicSet::ImagePicture);
            return true;
        });
        *result = rows ? PicLoadResult::NoImageData : PicLoadResult::NoPicture;
        return false;
    }
    if (stored.kind() == PicKindFile) {
        // A reference: the picture behaves as that file from now on.
        const QString path = stored.filePath().left(260);
        if (!stored.checkVolume() || !openFileInto(path)) {
            *result = PicLoadResult::NoImageData;
            return false;
        }
        m_databasePicture = true;
        return true;
    }
    PicProperties props;
    props.bitsPerPixel = stored.bitsPerPixel();
    props.storedSize = stored.memory().size();
    props.quality = kQualityAfterLoad;
    props.fromFile = false;
    if (stored.isCompressed()) {
        FileInfo info;
        if (engine::fileInfo(stored.memory(), &info, DataSource::Outside) == EngineSuccess) {
            props.format = FormatFromFileInfo(info);
            props.compressed =
                info.compression.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0;
            props.bitsPerPixel = info.bitsPerPixel;
        }
    } else {
        props.format = FormatBmp;
        props.compressed = false;
    }
    m_storedKind = stored.kind();
    if (stored.isCompressed() ? !stored.decompress() : !stored.makeBitmap()) {
        *result = PicLoadResult::NoImageData;
        return false;
    }
    props.width = stored.width();
    props.height = stored.height();
    if (!m_nameRead) {
        PictureRecord record;
        props.name = str(kStringNone);
        bool found = false;
        runReported([&] {
            found = m_source->picInfoSet()->exists(m_picId) &&
                    m_source->picInfoSet()->get(m_picId, record);
            return true;
        });
        if (found && !record.name.isEmpty())
            props.name = record.name.left(256);
        m_nameRead = true;
    } else {
        props.name = m_props.name;
    }
    m_props = props;
    m_image = std::move(stored);
    m_databasePicture = true;
    resetUndo();
    setModified(false);
    *result = PicLoadResult::Loaded;
    return true;
}

bool CPicDoc::openFileInto(const QString &path)
{
    m_props = PicProperties();
    m_props.fromFile = true;
    m_sourcePath = path;
    m_storedKind = PicKindFile;
    m_pathName = path;
    FileInfo info;
    if (engine::fileInfo(path, &info) == EngineSuccess) {
        m_props.width = info.width;
        m_props.height = info.height;
        m_props.bitsPerPixel = info.bitsPerPixel;
        m_props.storedSize = info.sizeOnDisk;
        m_props.format = FormatFromFileInfo(info);
        m_props.compressed =
            info.compression.compare(QLatin1String("None"), Qt::CaseInsensitive) != 0;
    }
    m_props.quality = kQualityAfterLoad;
    m_props.name = QFileInfo(path).fileName();
    CPicData loaded;
    if (!loadImageFile(&loaded, path, false)) {
        UserMessage::post(kStringUnknownFormat, Severity::Warning);
        m_image.empty();
        m_props = PicProperties();
        setTitle(str(kStringNone));
        return false;
    }
    m_image = std::move(loaded);
    m_props.width = m_image.width();
    m_props.height = m_image.height();
    if (m_props.bitsPerPixel == 0)
        m_props.bitsPerPixel = m_image.bitsPerPixel();
    setTitle(m_props.name);
    return true;
}

bool CPicDoc::openFile(const QString &path, int hint)
{
    if (m_busy)
        return false;
    WaitCursor wait;
    m_image.empty();
    const bool opened = openFileInto(path);
    m_databasePicture = false;
    resetUndo();
    setModified(false);
    emit updated(hint);
    return opened;
}

bool CPicDoc::revert()
{
    if (m_busy)
        return false;
    WaitCursor wait;
    if (m_props.fromFile || !m_databasePicture)
        return openFile(m_sourcePath, HintSize);
    m_image.empty();
    PicLoadResult result;
    const bool read = readFromDatabase(&result);
    emit updated(HintNewPicture);
    return read;
}

// ---------------------------------------------------------------------------------------------
// Saving

bool CPicDoc::saveNeedsFile() const
{
    if (m_databasePicture && !m_props.fromFile)
        return false;
    const QFileInfo source(m_sourcePath);
    if (m_sourcePath.isEmpty() || (source.exists() && !source.isWritable()))
        return true;
    return !FormatCanSave(m_props.format, m_props.bitsPerPixel);
}

bool CPicDoc::save()
{
    if (!hasImage() || m_busy)
        return false;
    WaitCursor wait;
    return saveToPath(m_pathName);
}

bool CPicDoc::saveToPath(const QString &path)
{
    if (!hasImage() || m_busy)
        return false;
    if (path != m_sourcePath) {
        if (!saveImageFile(&m_image, path, m_props.format, m_props.bitsPerPixel, m_props.quality))
            return false;
    } else if (m_databasePicture && !m_props.fromFile) {
        if (!writeBackToDatabase())
            return false;
    } else {
        if (!saveImageFile(&m_image, path, m_props.format, m_props.bitsPerPixel, m_props.quality))
            return false;
        m_image.empty();
        openFileInto(path);
        emit updated(HintSize);
        // A database picture that refers to the file: its thumbnail shows the file as it is now.
        if (m_databasePicture)
            refreshReferenceThumbnail();
    }
    setModified(false);
    m_undoModified = true; // the other version is not the one saved
    return true;
}

bool CPicDoc::saveAs(const QString &path, int format, int bitsPerPixel, int qualityFactor)
{
    if (!hasImage() || m_busy)
        return false;
    WaitCursor wait;
    const bool existed = QFileInfo::exists(path);
    const PicProperties before = m_props;
    m_props.format = format;
    m_props.bitsPerPixel = bitsPerPixel;
    m_props.quality = qualityFactor;
    if (!saveImageFile(&m_image, path, format, bitsPerPixel, qualityFactor)) {
        if (!existed)
            QFile::remove(path);
        m_props = before;
        return false;
    }
    m_props.fromFile = true;
    m_databasePicture = false;
    m_sourcePath = path;
    m_pathName = path;
    m_props.storedSize = QFileInfo(path).size();
    m_props.name = QFileInfo(path).fileName();
    setTitle(m_props.name);
    setModified(false);
    m_undoModified = true;
    return true;
}

QString CPicDoc::proposedFileName() const
{
    QString name = m_props.name;
    const int cut = name.indexOf(QRegularExpression(QStringLiteral("[#%;/\\\\]")));
    if (cut >= 0)
        name.truncate(cut);
    return name + QLatin1Char('.') + FormatExtension(m_props.format);
}

bool CPicDoc::makeThumbnailFor(CPicData &thumbnail) const
{
    if (!thumbnail.copyFrom(m_image))
        return false;
    if (thumbnail.isCompressed() && !thumbnail.decompress())
        return false;
    const QSize size = thumbnail.size();
    if (size.width() > kThumbnailWidth || size.height() > kThumbnailHeight) {
        const QSize fitted = fitSize(QSize(kThumbnailWidth, kThumbnailHeight), size);
        if (!thumbnail.to24() || !thumbnail.resize(fitted.width(), fitted.height(), false, true))
            return false;
    }
    return true;
}

bool CPicDoc::writeBackToDatabase()
{
    if (!m_source || !m_source->isOpen())
        return false;
    WaitCursor wait;
    // Both images are made ready first, then written in one transaction: a failure (the
    // database locked by another program) leaves the stored picture and thumbnail as they were.
    CPicData picture;
    if (!picture.copyFrom(m_image))
        return false;
    StoreOptions pictureOptions;
    pictureOptions.wantedKind = (m_storedKind == PicKindBitmap || m_storedKind == PicKindDibHandle)
                                    ? PicKindDib
                                    : m_storedKind;
    pictureOptions.qualityFactor = kQualityAfterLoad;
    if (!prepareForStorage(picture, pictureOptions))
        return false;
    bool hasThumbnail = false;
    if (!runReported([&] {
            hasThumbnail = m_source->vtPicSet()->hasImage(m_picId, CVTPicSet::ImageThumbnail);
            return true;
        }))
        return false;
    CPicData thumbnail;
    if (hasThumbnail) {
        StoreOptions thumbOptions = StoreOptions::thumbnail();
        thumbOptions.wantedKind = PicKindJpeg;
        thumbOptions.qualityFactor = kQualityAfterLoad;
        if (!makeThumbnailFor(thumbnail) || !prepareForStorage(thumbnail, thumbOptions))
            hasThumbnail = false; // the old thumbnail stays rather than none
    }
    const bool written = runReported([&] {
        Database *db = m_source->database();
        db->requireNotMoved();
        Transaction transaction(*db, Transaction::Immediate);
        m_source->vtPicSet()->doWritePrepared(m_picId, CVTPicSet::ImagePicture, picture);
        if (hasThumbnail)
            m_source->vtPicSet()->doWritePrepared(m_picId, CVTPicSet::ImageThumbnail, thumbnail);
        transaction.commit();
        return true;
    });
    if (!written)
        return false;
    const quint32 crc0 = crcOf(picture.memory());
    const quint32 crc2 = hasThumbnail ? crcOf(thumbnail.memory()) : 0;
    // What is stored now is what the document shows: read back as it was stored.
    m_image.empty();
    PicLoadResult result;
    readFromDatabase(&result);
    emit updated(HintSize);
    refreshThumbnailAndNotify(crc0, crc2);
    return true;
}

bool CPicDoc::refreshReferenceThumbnail()
{
    if (!m_source || !m_source->isOpen())
        return false;
    bool hasThumbnail = false;
    if (!runReported([&] {
            hasThumbnail = m_source->vtPicSet()->hasImage(m_picId, CVTPicSet::ImageThumbnail);
            return true;
        }))
        return false;
    CPicData thumbnail;
    if (hasThumbnail) {
        StoreOptions thumbOptions = StoreOptions::thumbnail();
        thumbOptions.wantedKind = PicKindJpeg;
        thumbOptions.qualityFactor = kQualityAfterLoad;
        if (!makeThumbnailFor(thumbnail) || !prepareForStorage(thumbnail, thumbOptions))
            return false;
        if (!runReported([&] {
                m_source->vtPicSet()->doWritePrepared(m_picId, CVTPicSet::ImageThumbnail,
                                                      thumbnail);
                return true;
            }))
            return false;
    }
    // The stored picture (the reference) is what it was: its sum as it is stored.
    CPicData stored;
    if (m_source->cache()->readStored(m_picId, CVTPicSet::ImagePicture, stored) !=
        PictureCache::ReadResult::Read)
        return false;
    refreshThumbnailAndNotify(crcOf(stored.memory()), hasThumbnail ? crcOf(thumbnail.memory()) : 0);
    return true;
}

void CPicDoc::refreshThumbnailAndNotify(quint32 crc0, quint32 crc2)
{
    if (!m_controller.isNull()) {
        // The album re-reads the picture once the stored bytes carry these sums; its answer is
        // of no interest here, and the editor does not wait on a window that may be busy.
        m_controller.asyncCall(QStringLiteral("Notify"),
                               {QVariant::fromValue(qint16(3)), m_picId, crc0, crc2});
    }
    emit savedToDatabase(crc0, crc2);
}

// ---------------------------------------------------------------------------------------------
// Undo

void CPicDoc::prepareUndo(int operationNameId)
{
    if (m_image.hasData()) {
        m_undoImage.copyFrom(m_image);
        m_undoProps = m_props;
    }
    m_undoIsRedo = false;
    m_undoNameId = operationNameId;
    m_undoText = str(kStringUndo) + QLatin1Char(' ') + str(operationNameId) + str(kStringUndoKey);
    m_undoModified = m_modified;
}

void CPicDoc::undo()
{
    if (!canUndo() || m_busy)
        return;
    std::swap(m_image, m_undoImage);
    std::swap(m_props, m_undoProps);
    emit updated(HintSize);
    m_undoIsRedo = !m_undoIsRedo;
    m_undoText = str(m_undoIsRedo ? kStringRedo : kStringUndo) + QLatin1Char(' ') +
                 str(m_undoNameId) + str(kStringUndoKey);
    const bool other = m_undoModified;
    m_undoModified = m_modified;
    setModified(other);
}

void CPicDoc::resetUndo()
{
    m_undoImage.empty();
    m_undoIsRedo = false;
    m_undoNameId = 0;
    m_undoText = str(kStringUndo) + str(kStringUndoKey);
}

// ---------------------------------------------------------------------------------------------
// Copy and properties

bool CPicDoc::copyToClipboard()
{
    CPicData copy;
    bool copied = m_image.hasData() && copy.copyFrom(m_image);
    if (copied && copy.isCompressed())
        copied = copy.decompress();
    if (copied)
        copied = lumora::copyToClipboard(&copy);
    if (!copied)
        UserMessage::post(kStringCopyFailed, Severity::Warning);
    return copied;
}

QString CPicDoc::groupedNumber(qint64 value)
{
    QString digits = QString::number(value < 0 ? -value : value);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString CPicDoc::typeText() const
{
    const int f = m_props.format;
    if ((f == 10 || f == 11 || (f >= 21 && f <= 24)) && m_props.bitsPerPixel == 8)
        return str(1068);
    switch (m_props.bitsPerPixel) {
    case 1:
        return str(1058);
    case 4:
        return str(1059);
    case 8:
        return str(1060);
    case 16:
        return str(1061);
    case 24:
        return str(1062);
    case 32:
        return str(1079);
    default:
        return str(1063);
    }
}

QString CPicDoc::sizeText() const
{
    const bool file = m_props.fromFile || !m_databasePicture;
    if (m_props.storedSize < 0)
        return str(file ? 1075 : 1076);
    return groupedNumber(m_props.storedSize) + QLatin1Char(' ') + str(file ? 1064 : 1067);
}

// ---------------------------------------------------------------------------------------------
// Long work

int CPicDoc::runLong(CPicData &picture, const BitmapOperation &operation)
{
    if (!picture.hasBitmap() && !picture.makeBitmap())
        return EngineErrorNoBitmap;
    EngineBitmap *bitmap = picture.mutableBitmap();
    effects::Progress progress;
    const qint64 pixels = qint64(bitmap->width()) * bitmap->height();
    auto &runner = progressWindowRunner();
    if (pixels < kLongWorkPixels || !m_mainWindow || !runner) {
        const int rc = operation(bitmap, &progress);
        picture.changed();
        return rc;
    }
    // The bitmap belongs to the worker until it is done; the document refuses everything else
    // meanwhile (isBusy()), and the window behind the progress window takes no input.
    m_busy = true;
    QFutureWatcher<int> watcher;
    watcher.setFuture(QtConcurrent::run([&] { return operation(bitmap, &progress); }));
    runner(m_mainWindow, progress, [&watcher] { return watcher.isFinished(); });
    watcher.waitForFinished();
    m_busy = false;
    picture.changed();
    return watcher.result();
}

// ---------------------------------------------------------------------------------------------
// The temporary name of a database picture

QString CPicDoc::temporaryPathName()
{
    QString &name = temporaryName();
    if (name.isEmpty()) {
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/mnXXXXXX.tmp"));
        file.setAutoRemove(false);
        if (file.open())
            name = file.fileName();
    }
    return name;
}

void CPicDoc::removeTemporaryFile()
{
    QString &name = temporaryName();
    if (!name.isEmpty()) {
        QFile::remove(name);
        name.clear();
    }
}

} // namespace lumora
