#include "album/exportpictures.h"

#include "album/albumdoc.h"
#include "album/picitem.h"
#include "app/progressdialog.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/picdata.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <memory>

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
    for (qsizetype i = 0; i < picIds.size(); ++i) {
        if (progress && progress->checkCancelButton()) {
            outcome.cancelled = true;
            break;
        }
        if (!guard)
            break;
        CPicData picture;
        ExportData data;
        if (!document.readStoredPicture(picIds[i], picture) || !exportDataOf(picture, data)) {
            ++outcome.failed;
            if (progress)
                progress->stepIt();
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
        if (progress)
            progress->stepIt();
    }
    if (progress)
        progress->finish();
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
