// CAlbumDoc: what the picture commands change: turning a picture, its name and notes, and a
// picture added from a file before the selection.

#include "album/albumdoc.h"

#include "album/jpegrotate.h"
#include "album/picitem.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "store/imagefile.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstdio>

namespace lumora {

namespace {

constexpr int kMsgWriteError = 16004; // "Error writing image file %1"
constexpr int kMsgReadError = 16005;  // "Error reading image file %1"

bool isJpegBytes(const QByteArray &bytes)
{
    FileInfo info;
    return engine::fileInfo(bytes, &info, DataSource::Outside) == EngineSuccess &&
           info.format == FormatJpeg;
}

// Replaces the file by the bytes: written beside it and moved over it, so that a failure leaves
// the old file whole.
bool replaceFileBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        UserMessage::post(kMsgWriteError, path, Severity::Warning);
        return false;
    }
    return true;
}

// Saves the bitmap over the file in the format and depth given, through a file beside it.
bool replaceFileImage(const QString &path, CPicData &picture, int format, int bits)
{
    const QFileInfo target(path);
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.lumora-XXXXXX"));
    if (!temporary.open()) {
        UserMessage::post(kMsgWriteError, path, Severity::Warning);
        return false;
    }
    temporary.close();
    const int rc = engine::saveFile(picture.bitmap(), temporary.fileName(), format, bits);
    if (rc != EngineSuccess) {
        reportEngineError(rc, kMsgWriteError, path);
        return false;
    }
    QFile::setPermissions(temporary.fileName(), QFile::permissions(path));
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        UserMessage::post(kMsgWriteError, path, Severity::Warning);
        return false;
    }
    temporary.setAutoRemove(false); // it is the file now
    return true;
}

enum class Turn
{
    Written,
    NotRead,    // nothing was changed: the picture could not be read or turned
    NotWritten, // the picture could not be written back
};

// A file reference: the file is turned in place. `turned` receives the new picture (for the
// thumbnail).
Turn turnFile(const CPicData &reference, int degrees, CPicData &turned)
{
    if (!reference.checkVolume())
        return Turn::NotRead;
    const QString path = reference.filePath();
    FileInfo info;
    if (engine::fileInfo(path, &info) != EngineSuccess) {
        UserMessage::post(kMsgReadError, path, Severity::Warning);
        return Turn::NotRead;
    }
    if (info.format == FormatJpeg) {
        QFile file(path);
        QByteArray rotated;
        if (file.open(QIODevice::ReadOnly) &&
            rotateJpegLossless(file.readAll(), degrees, &rotated)) {
            file.close();
            if (!replaceFileBytes(path, rotated))
                return Turn::NotWritten;
            turned.setFileBytes(rotated);
            return Turn::Written;
        }
    }
    if (!loadImageFile(&turned, path))
        return Turn::NotRead;
    int format = FormatFromFileInfo(info);
    if (format == FormatUnknown)
        format = FormatBmp;
    const int bits = turned.bitsPerPixel();
    if (!turned.rotate(degrees, true))
        return Turn::NotRead;
    return replaceFileImage(path, turned, format, bits) ? Turn::Written : Turn::NotWritten;
}

// A stored picture: turned, then stored again as image 0 in its kind.
Turn turnStored(CVTPicSet &images, const QString &picId, CPicData &picture, int degrees)
{
    const int kind = picture.kind();
    QByteArray rotated;
    if (kind == PicKindJpeg && isJpegBytes(picture.memory()) &&
        rotateJpegLossless(picture.memory(), degrees, &rotated)) {
        picture.setFileBytes(rotated);
    } else {
        if (picture.isCompressed() && !picture.decompress())
            return Turn::NotRead;
        if (!picture.rotate(degrees, true))
            return Turn::NotRead;
    }
    StoreOptions options;
    // A compressed picture is compressed again; a bitmap stays a bitmap.
    if (kind == PicKindJpeg || kind == PicKindMono || kind == PicKindCompressed)
        options.wantedKind = kind;
    return images.write(picId, CVTPicSet::ImagePicture, options, picture) ? Turn::Written
                                                                          : Turn::NotWritten;
}

} // namespace

DocResult CAlbumDoc::rotatePicture(CPicItem *item, int degrees)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (indexOf(item) < 0 || (degrees != 90 && degrees != -90))
        return DocResult::InvalidArgument;
    const QString picId = item->picId();
    CPicData picture;
    if (!readStoredPicture(picId, picture))
        return DocResult::Failed;
    CVTPicSet *images = vtPicSet();
    const bool hadThumbnail = images->hasImage(picId, CVTPicSet::ImageThumbnail);

    CPicData turned;
    Turn turn = Turn::NotRead;
    if (picture.kind() == PicKindFile) {
        turn = turnFile(picture, degrees, turned);
    } else {
        turn = turnStored(*images, picId, picture, degrees);
        turned = std::move(picture);
    }
    if (turn == Turn::NotRead)
        return DocResult::Failed;

    if (hadThumbnail) {
        CPicData thumbnail;
        if (turn != Turn::Written || !makeThumbnail(turned, thumbnail) ||
            !images->write(picId, CVTPicSet::ImageThumbnail, StoreOptions::thumbnail(), thumbnail))
            images->deleteImage(picId, CVTPicSet::ImageThumbnail);
    }
    if (PictureCache *cache = pictureCache())
        cache->remove(picId);
    emit pictureChanged(item);
    return turn == Turn::Written ? DocResult::Done : DocResult::Failed;
}

DocResult CAlbumDoc::setPictureInfo(CPicItem *item, const QString &name, const QString &notes)
{
    if (!isDatabaseOpen())
        return DocResult::Failed;
    if (indexOf(item) < 0)
        return DocResult::InvalidArgument;
    PictureRecord *record = item->editableRecord();
    if (!record)
        return DocResult::Failed;
    const QString newName = name.left(50);
    const QString newNotes = notes.left(255);
    if (record->name == newName && record->description == newNotes)
        return DocResult::NothingToDo;
    const PictureRecord before = *record;
    record->name = newName;
    record->description = newNotes;
    if (updatePictureRecord(item) != DocResult::Done) {
        // The record held stays what the database holds.
        item->setRecord(before);
        return DocResult::Failed;
    }
    return DocResult::Done;
}

DocResult CAlbumDoc::addPictureFileBefore(const QString &path, bool copy, bool thumbnail,
                                          CPicItem *before, CPicItem **newItem)
{
    if (newItem)
        *newItem = nullptr;
    if (!isDatabaseOpen())
        return DocResult::Failed;
    AddFileOptions options;
    options.copy = copy;
    options.thumbnail = thumbnail;
    PreparedPictureFile prepared;
    preparePictureFile(path, options, prepared);
    if (prepared.result != AddFileResult::Added) {
        prepared.queueMessages();
        return prepared.result == AddFileResult::NotPicture ? DocResult::NothingToDo
                                                            : DocResult::Failed;
    }
    if (indexOf(before) < 0)
        before = nullptr;
    return storeAndInsert(
        prepared.record, before, newItem,
        [&](const StoreSets &sets, const PicturePlacement &placement, StoredPicture &stored) {
            return storePictureFile(sets, m_albumId, prepared, placement, &stored) ==
                   AddFileResult::Added;
        });
}

} // namespace lumora
