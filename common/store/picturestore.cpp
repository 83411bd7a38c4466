#include "store/picturestore.h"

#include "database/database.h"
#include "store/albumpicset.h"
#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/vtpicset.h"

#include "imaging/usermessage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lumora {

namespace {

constexpr int kMessageReadError = 16005;    // "Error reading image file %1"
constexpr int kMessageUnableToSave = 16124; // "Unable to save image."
constexpr int kMessageOutOfMemory = 61475;
constexpr int kMessageJpegCutShort =
    16207; // "The JPEG data ends before the picture is complete..."
constexpr int kRecordNameLength = 50;

const QSize kThumbnailBox(kThumbnailWidth, kThumbnailHeight);

// The size of a picture's thumbnail: the picture's own when it fits the box, else fitted into it.
QSize thumbnailSize(const QSize &picture)
{
    if (picture.width() <= kThumbnailWidth && picture.height() <= kThumbnailHeight)
        return picture;
    return fitSize(kThumbnailBox, picture);
}

// The thumbnail from a decoded picture (possibly decoded reduced: its proportions can then be
// off by a rounded pixel, so the size comes from the picture's own), compressed with the
// thumbnail options.
bool thumbnailFromBitmap(const EngineBitmap &source, const QSize &pictureSize, CPicData &thumbnail)
{
    CPicData t;
    t.setBitmap(source); // shares the pixels until the resize makes its own
    if (!t.hasBitmap())
        return false;
    // The picture's own size is trusted only where it has the decoded proportions.
    const QSize decoded = t.size();
    const bool sameShape =
        !pictureSize.isEmpty() && std::abs(qint64(pictureSize.width()) * decoded.height() -
                                           qint64(pictureSize.height()) * decoded.width()) <=
                                      qint64(std::max(pictureSize.width(), pictureSize.height())) *
                                          std::max(decoded.width(), decoded.height()) / 50;
    const QSize size = thumbnailSize(sameShape ? pictureSize : decoded);
    if (size.isEmpty())
        return false;
    if (t.size() != size && !t.resize(size.width(), size.height(), false, true))
        return false;
    if (!prepareForStorage(t, StoreOptions::thumbnail()))
        return false;
    thumbnail.takeFrom(t);
    return true;
}

// Whether JPEG bytes run through their entropy-coded data to the end-of-image marker. A
// progressive file decoded for a thumbnail stops after its first scans, so a file cut short
// would pass that decode; this walk finds the cut without decoding anything.
bool jpegReachesEnd(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    for (;;) {
        // The next marker: 0xFF (fill bytes may repeat it), then its code.
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const uchar marker = p[i++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        const qsizetype length = (qsizetype(p[i]) << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data: 0xFF is followed by 0x00 (a stuffed byte) or a restart marker
        // until the next real marker.
        for (;;) {
            const void *hit = std::memchr(p + i, 0xFF, size_t(n - i));
            if (!hit)
                return false;
            i = static_cast<const uchar *>(hit) - p;
            if (i + 1 >= n)
                return false;
            const uchar next = p[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7) || next == 0xFF) {
                i += next == 0xFF ? 1 : 2;
                continue;
            }
            break; // the marker is handled by the outer loop
        }
    }
}

// A JPEG file whose data stops before its end marker is cut short: the engine never decodes it
// whole (the missing rows would come out grey), so it is refused whether it is copied or only
// referred to, with the reason named. False when it is refused.
bool jpegComplete(const QByteArray &bytes, const FileInfo &info, const QString &path)
{
    if (info.format != FormatJpeg || info.compression != QLatin1String("JPEG") ||
        jpegReachesEnd(bytes))
        return true;
    UserMessage::post(kMessageJpegCutShort, Severity::Warning);
    UserMessage::post(kMessageReadError, path, Severity::Warning);
    return false;
}

// A Windows bitmap file whose pixels follow its header and colour table directly is a packed
// device-independent bitmap after its 14-byte file header.
bool dibFromBitmapFile(const QByteArray &bytes, CPicData &picture)
{
    if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const quint32 pixelOffset = qFromLittleEndian<quint32>(p + 10);
    const quint32 headerSize = qFromLittleEndian<quint32>(p + 14);
    qint64 tableEnd = 0;
    if (headerSize == 12) {
        const int bits = qFromLittleEndian<quint16>(p + 14 + 10);
        tableEnd = 14 + 12 + (bits <= 8 ? (qint64(1) << bits) * 3 : 0);
    } else if (headerSize >= 40 && bytes.size() >= 14 + 40) {
        const int bits = qFromLittleEndian<quint16>(p + 14 + 14);
        const quint32 compression = qFromLittleEndian<quint32>(p + 14 + 16);
        const quint32 used = qFromLittleEndian<quint32>(p + 14 + 32);
        const qint64 colours = used != 0 ? used : (bits <= 8 ? (qint64(1) << bits) : 0);
        qint64 masks = 0;
        if (headerSize == 40 && compression == 3)
            masks = 12;
        else if (headerSize == 40 && compression == 6)
            masks = 16;
        tableEnd = 14 + qint64(headerSize) + masks + colours * 4;
    } else {
        return false;
    }
    if (tableEnd != qint64(pixelOffset))
        return false;
    return picture.setDib(bytes.mid(14));
}

int guardedLoad(auto &&load)
{
    try {
        return load();
    } catch (const std::bad_alloc &) {
        return EngineErrorNoMemory;
    }
}

bool readFileBytes(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    const QFileInfo fi(path);
    int rc = EngineSuccess;
    if (!fi.exists())
        rc = EngineErrorFileNotFound;
    else if (!fi.isFile() || !file.open(QIODevice::ReadOnly))
        rc = EngineErrorFileOpen;
    if (rc == EngineSuccess) {
        try {
            const qint64 size = file.size();
            bytes = file.readAll();
            if (size <= 0 || bytes.size() != size)
                rc = EngineErrorFileRead;
        } catch (const std::bad_alloc &) {
            rc = EngineErrorNoMemory;
        }
    }
    if (rc != EngineSuccess) {
        reportEngineError(rc, kMessageReadError, path);
        return false;
    }
    return true;
}

struct PreparedPicture
{
    const CPicData *image = nullptr;     // in its stored kind; empty for none
    const CPicData *thumbnail = nullptr; // kind 3, or none
};

// Everything of a new picture in one write transaction.
bool storePrepared(const StoreSets &sets, const QString &albumId, const PictureRecord &record,
                   const PreparedPicture &picture, const PicturePlacement &placement,
                   StoredPicture *result)
{
    Database *db = sets.records.database();
    int followUp = 0;
    try {
        if (!db || !db->isOpen())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*db, Transaction::Immediate);
        const QString id = sets.records.doNewPictureId();
        // Images left behind by a picture whose record is gone must not become this one's.
        sets.images.doDeletePicture(id);

        sets.records.addNew();
        sets.records.setText(CPicInfoSet::ColPicId, id);
        sets.records.setRecord(record);
        sets.records.update();

        followUp = kMessageUnableToSave;
        if (picture.image && picture.image->hasData())
            sets.images.doWritePrepared(id, CVTPicSet::ImagePicture, *picture.image);
        if (picture.thumbnail)
            sets.images.doWritePrepared(id, CVTPicSet::ImageThumbnail, *picture.thumbnail);
        followUp = 0;

        StoredPicture stored;
        stored.picId = id;
        stored.thumbnailStored = picture.thumbnail != nullptr;
        if (!placement.orderKey.isEmpty()) {
            stored.orderKey = placement.orderKey;
        } else if (!placement.beforePicId.isEmpty()) {
            if (!sets.links.keyBefore(albumId, placement.beforePicId, stored.orderKey,
                                      &stored.keysRespaced))
                throw UserException(); // reported
        } else {
            stored.orderKey = sets.links.doKeyAfterLast(albumId);
        }
        sets.links.doAddPicture(albumId, id, stored.orderKey);
        transaction.commit();
        if (result)
            *result = stored;
        return true;
    } catch (const std::bad_alloc &) {
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
        if (followUp)
            UserMessage::post(followUp, Severity::Warning);
    } catch (const std::exception &e) {
        reportDatabaseError(e, followUp);
    }
    // The sets' rows were rolled back under them.
    sets.records.close();
    sets.images.close();
    sets.links.close();
    return false;
}

// The image prepared for storing with the options; false (with "Unable to save image.") when
// it cannot be.
bool prepareImage(const CPicData &image, const StoreOptions &options, CPicData &prepared)
{
    if (!image.hasData() && image.kind() != PicKindBitmap)
        return true;
    bool ok = false;
    try {
        ok = prepared.copyFrom(image) && prepareForStorage(prepared, options);
    } catch (const std::bad_alloc &) {
        UserMessage::post(kMessageOutOfMemory, Severity::Warning);
    }
    if (!ok)
        UserMessage::post(kMessageUnableToSave, Severity::Warning);
    return ok;
}

} // namespace

// ---------------------------------------------------------------------------------------------

bool makeThumbnail(const CPicData &image, CPicData &thumbnail)
{
    CPicData copy;
    if (!copy.copyFrom(image))
        return false;
    const QSize size = image.size();
    if (copy.isCompressed() && !copy.decompress(kThumbnailBox))
        return false;
    if (!copy.makeBitmap())
        return false;
    return thumbnailFromBitmap(copy.bitmap(), size, thumbnail);
}

bool storeNewPicture(const StoreSets &sets, const QString &albumId, const PictureRecord &record,
                     const CPicData &image, const StoreOptions &options, bool thumbnail,
                     StoredPicture *result, const PicturePlacement &placement)
{
    CPicData prepared;
    if (!prepareImage(image, options, prepared))
        return false;
    CPicData small;
    const bool haveThumbnail = thumbnail && image.hasData() && makeThumbnail(image, small);
    return storePrepared(sets, albumId, record, {&prepared, haveThumbnail ? &small : nullptr},
                         placement, result);
}

bool storeNewPicture(Database &db, const QString &albumId, const PictureRecord &record,
                     const CPicData &image, const StoreOptions &options, bool thumbnail,
                     StoredPicture *result, const PicturePlacement &placement)
{
    CPicInfoSet records(&db);
    CVTPicSet images(&db);
    CAlbumPicSet links(&db);
    return storeNewPicture({records, images, links}, albumId, record, image, options, thumbnail,
                           result, placement);
}

// ---------------------------------------------------------------------------------------------

const QStringList &pictureFileExtensions()
{
    static const QStringList list = {
        "cmp", "cal",  "img", "png", "gif", "ica",  "jpg", "jpeg", "jff", "jfif",
        "jtf", "jtif", "mac", "msp", "pcx", "psd",  "ras", "tga",  "tif", "tiff",
        "bmp", "dib",  "fxs", "wmf", "pct", "pict", "wpg", "pcd",  "eps",
    };
    return list;
}

bool hasPictureExtension(const QString &path)
{
    const QString extension = QFileInfo(path).suffix();
    return !extension.isEmpty() && pictureFileExtensions().contains(extension, Qt::CaseInsensitive);
}

PictureFileCheck checkPictureFile(const QString &path, bool checkContents, FileInfo *info,
                                  int *engineResult)
{
    if (engineResult)
        *engineResult = EngineSuccess;
    if (!hasPictureExtension(path))
        return PictureFileCheck::WrongExtension;
    if (!checkContents)
        return PictureFileCheck::Picture;
    FileInfo fileInfo;
    const int rc = guardedLoad([&] { return engine::fileInfo(path, &fileInfo); });
    if (rc != EngineSuccess) {
        if (engineResult)
            *engineResult = rc;
        return PictureFileCheck::Unreadable;
    }
    if (info)
        *info = fileInfo;
    if (fileInfo.format == FormatBmp &&
        (fileInfo.bitsPerPixel == 16 || fileInfo.bitsPerPixel == 32))
        return PictureFileCheck::UnsupportedDepth;
    return PictureFileCheck::Picture;
}

PictureRecord pictureRecordForFile(const QString &path)
{
    const QFileInfo fi(path);
    PictureRecord record;
    record.name = fi.completeBaseName().left(kRecordNameLength);
    record.source = QDir::cleanPath(fi.absoluteFilePath());
    record.sourceType = SourceFile;
    QDateTime modified = fi.lastModified();
    if (modified.isValid())
        modified = modified.addMSecs(-modified.time().msec());
    record.dateCreated = modified;
    return record;
}

namespace {

// The copy of a file whose bytes were read already; see loadPictureFileCopy().
bool copyFromBytes(const QString &path, QByteArray bytes, CPicData &picture,
                   EngineBitmap *thumbnailSource)
{
    FileInfo info;
    EngineBitmap decoded;
    CPicData loaded;
    if (engine::fileInfo(bytes, &info, DataSource::Outside) == EngineSuccess) {
        // Stored bytes are decoded as outside data: check them the same way, reduced to the
        // thumbnail's size (a JPEG decodes at its smallest DCT scale).
        if (!jpegComplete(bytes, info, path))
            return false;
        LoadOptions options;
        options.targetSize = kThumbnailBox;
        options.source = DataSource::Outside;
        int rc = guardedLoad([&] { return engine::loadMemory(bytes, &decoded, options); });
        if (rc != EngineSuccess) {
            reportEngineError(rc, kMessageReadError, path);
            return false;
        }
        const bool plainBitmap =
            info.format == FormatBmp && info.compression == QLatin1String("None");
        if (plainBitmap && dibFromBitmapFile(bytes, loaded)) {
            // kind 1, the file's own pixels
        } else if (plainBitmap) {
            // Pixels placed elsewhere in the file: the decoded rows make the bitmap.
            LoadOptions whole;
            whole.source = DataSource::Outside;
            EngineBitmap full;
            rc = guardedLoad([&] { return engine::loadMemory(bytes, &full, whole); });
            if (rc != EngineSuccess) {
                reportEngineError(rc, kMessageReadError, path);
                return false;
            }
            loaded.setBitmap(std::move(full));
            if (!loaded.makeDib()) {
                reportEngineError(EngineErrorNoMemory, kMessageReadError, path);
                return false;
            }
        } else if (!loaded.setFileBytes(std::move(bytes))) {
            reportEngineError(EngineErrorFileRead, kMessageReadError, path);
            return false;
        }
    } else {
        // Formats that stored data is never decoded from: the file is decoded here, at its own
        // depth, and stored as a bitmap.
        const QString extension = QFileInfo(path).suffix();
        const int rc =
            guardedLoad([&] { return engine::loadMemory(bytes, extension, &decoded, {}); });
        if (rc != EngineSuccess) {
            reportEngineError(rc, kMessageReadError, path);
            return false;
        }
        loaded.setBitmap(decoded);
    }
    if (thumbnailSource)
        *thumbnailSource = std::move(decoded);
    picture.takeFrom(loaded);
    return true;
}

// The picture-file test of checkPictureFile() made on bytes read already (Unreadable when the
// file could not be read at all).
PictureFileCheck checkPictureBytes(const QString &path, const QByteArray &bytes, bool read,
                                   FileInfo *info)
{
    if (!hasPictureExtension(path))
        return PictureFileCheck::WrongExtension;
    if (!read)
        return PictureFileCheck::Unreadable;
    FileInfo fileInfo;
    const int rc =
        guardedLoad([&] { return engine::fileInfo(bytes, QFileInfo(path).suffix(), &fileInfo); });
    if (rc != EngineSuccess)
        return PictureFileCheck::Unreadable;
    *info = fileInfo;
    if (fileInfo.format == FormatBmp &&
        (fileInfo.bitsPerPixel == 16 || fileInfo.bitsPerPixel == 32))
        return PictureFileCheck::UnsupportedDepth;
    return PictureFileCheck::Picture;
}

// A file's bytes without a report (the picture-file test stays silent about a file it cannot
// read).
bool readFileQuietly(const QString &path, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    try {
        bytes.resize(qsizetype(size));
    } catch (const std::bad_alloc &) {
        return false;
    }
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(bytes.data() + done, size - done);
        if (got <= 0)
            break;
        done += got;
    }
    if (done != size) {
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace

bool loadPictureFileCopy(const QString &path, CPicData &picture, EngineBitmap *thumbnailSource)
{
    QByteArray bytes;
    if (!readFileBytes(path, bytes))
        return false;
    return copyFromBytes(path, std::move(bytes), picture, thumbnailSource);
}

bool PreparedPictureFile::matches(const QString &p, const AddFileOptions &options) const
{
    return path == p && copy == options.copy && thumbnail == options.thumbnail &&
           !needsUserInterface;
}

void preparePictureFile(const QString &path, const AddFileOptions &options,
                        PreparedPictureFile &prepared)
{
    prepared.path = path;
    prepared.copy = options.copy;
    prepared.thumbnail = options.thumbnail;
    prepared.haveThumbnail = false;
    prepared.needsUserInterface = false;
    prepared.image.empty();
    prepared.small.empty();
    UserMessage::Hold::Scope held(prepared.messages);
    prepared.result = [&] {
        FileInfo info;
        // A copy reads the file once: the test, the check and the decoding use the same bytes.
        QByteArray bytes;
        if (options.copy) {
            const bool read = hasPictureExtension(path) && readFileQuietly(path, bytes);
            if (checkPictureBytes(path, bytes, read, &info) != PictureFileCheck::Picture)
                return AddFileResult::NotPicture;
        } else if (checkPictureFile(path, true, &info) != PictureFileCheck::Picture) {
            return AddFileResult::NotPicture;
        }
        prepared.record = pictureRecordForFile(path);

        CPicData picture;
        EngineBitmap source;
        if (options.copy) {
            if (!copyFromBytes(path, std::move(bytes), picture,
                               options.thumbnail ? &source : nullptr))
                return AddFileResult::Unreadable;
        } else {
            if (!picture.referToFile(prepared.record.source)) {
                reportEngineError(EngineErrorInvalidFileName, kMessageReadError, path);
                return AddFileResult::Unreadable;
            }
            bool decodedFromBytes = false;
            if (info.format == FormatJpeg) {
                // The same check as for a copy: a reference to a cut JPEG would never show.
                if (!readFileBytes(path, bytes) || !jpegComplete(bytes, info, path))
                    return AddFileResult::Unreadable;
                if (options.thumbnail) {
                    // The file was just read whole: its thumbnail comes from the same bytes,
                    // decoded as a reader decodes the file, once the reference's disk is
                    // known to be the one in the drive (a disk to ask for is asked for where
                    // the file is stored).
                    if (!picture.checkVolume()) {
                        prepared.needsUserInterface = picture.volumeLeftUnasked();
                        return AddFileResult::Unreadable;
                    }
                    LoadOptions reduced;
                    reduced.targetSize = kThumbnailBox;
                    const int rc =
                        guardedLoad([&] { return engine::loadMemory(bytes, &source, reduced); });
                    if (rc != EngineSuccess) {
                        reportEngineError(rc, kMessageReadError, path);
                        return AddFileResult::Unreadable;
                    }
                    decodedFromBytes = true;
                }
            }
            if (options.thumbnail && !decodedFromBytes) {
                // The reference is decoded as every reader decodes it, reduced to the box; a
                // file that does not decode is not added.
                CPicData decoded;
                if (!decoded.copyFrom(picture) || !decoded.decompress(kThumbnailBox)) {
                    // A disk to ask for is asked for where the file is stored.
                    prepared.needsUserInterface = decoded.volumeLeftUnasked();
                    return AddFileResult::Unreadable;
                }
                source = decoded.bitmap();
            }
        }

        if (!prepareImage(picture, StoreOptions(), prepared.image))
            return AddFileResult::Unreadable;
        prepared.haveThumbnail =
            options.thumbnail &&
            thumbnailFromBitmap(source, QSize(info.width, info.height), prepared.small);
        return AddFileResult::Added;
    }();
}

AddFileResult storePictureFile(const StoreSets &sets, const QString &albumId,
                               const PreparedPictureFile &prepared,
                               const PicturePlacement &placement, StoredPicture *result)
{
    prepared.queueMessages();
    if (prepared.result != AddFileResult::Added)
        return prepared.result;
    if (!storePrepared(sets, albumId, prepared.record,
                       {&prepared.image, prepared.haveThumbnail ? &prepared.small : nullptr},
                       placement, result))
        return AddFileResult::DatabaseFailed;
    return AddFileResult::Added;
}

AddFileResult addPictureFile(const StoreSets &sets, const QString &albumId, const QString &path,
                             const AddFileOptions &options, StoredPicture *result)
{
    if (options.prepared && options.prepared->matches(path, options))
        return storePictureFile(sets, albumId, *options.prepared, options.placement, result);
    PreparedPictureFile prepared;
    preparePictureFile(path, options, prepared);
    return storePictureFile(sets, albumId, prepared, options.placement, result);
}

AddFileResult addPictureFile(Database &db, const QString &albumId, const QString &path,
                             const AddFileOptions &options, StoredPicture *result)
{
    CPicInfoSet records(&db);
    CVTPicSet images(&db);
    CAlbumPicSet links(&db);
    return addPictureFile({records, images, links}, albumId, path, options, result);
}

} // namespace lumora
