// CAlbumDoc: the changes a drop or a paste makes: a copy of one of this database's pictures,
// dropped picture files and dropped bitmaps, and stored image 0 for the clipboard's data.

#include "album/albumdoc.h"

#include "database/database.h"
#include "imaging/engine.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

namespace lumora {

namespace {

// The source type of a picture that came as a bitmap (drop or paste).
constexpr qint16 kSourceBitmap = 3;

} // namespace

DocResult CAlbumDoc::copyPicture(const QString &picId, CPicItem *before, CPicItem **newItem)
{
    *newItem = nullptr;
    CVTPicSet *images = vtPicSet();
    if (!images)
        return DocResult::Failed;
    PictureRecord record;
    if (!getPictureRecord(picId, record))
        return DocResult::Failed;
    CPicData image;
    if (!images->read(picId, kStoredPicture, image) || !image.hasData())
        return DocResult::Failed;
    // A message shown while storing runs the loop, and the document may go meanwhile.
    QPointer<CAlbumDoc> self(this);
    CPicItem *added = nullptr;
    if (addNewPicture(image, record, false, before, &added) != DocResult::Done || !added)
        return DocResult::Failed;
    if (!self || indexOf(added) < 0)
        return DocResult::Failed;
    // The thumbnail comes along as it is stored.
    CPicData thumbnail;
    if (images->read(picId, kStoredThumbnail, thumbnail) && thumbnail.hasData())
        images->write(added->picId(), kStoredThumbnail, StoreOptions(), thumbnail);
    *newItem = added;
    return DocResult::Done;
}

CPicItem *CAlbumDoc::addDroppedFiles(const QStringList &paths, CPicItem *before)
{
    CPicItem *last = nullptr;
    QPointer<CAlbumDoc> self(this);
    for (const QString &path : paths) {
        FileInfo info;
        if (engine::fileInfo(path, &info) != EngineSuccess)
            continue; // not a picture the engine can read
        CPicData picture;
        if (!picture.referToFile(path))
            continue;
        const PictureRecord record = pictureRecordForFile(path);
        StoreOptions options;
        options.wantedKind = PicKindFile;
        CPicItem *added = nullptr;
        if (addNewPicture(picture, record, false, before, &added, &options) == DocResult::Done &&
            added)
            last = added;
        if (!self)
            return nullptr;
        if (before && indexOf(before) < 0)
            before = nullptr;
    }
    if (!last || indexOf(last) < 0)
        return nullptr;
    return last;
}

DocResult CAlbumDoc::addDroppedBitmap(const CPicData &picture, CPicItem *before, CPicItem **newItem)
{
    *newItem = nullptr;
    PictureRecord record;
    record.sourceType = kSourceBitmap;
    record.dateCreated = Database::now();
    CPicItem *added = nullptr;
    const DocResult status = addNewPicture(picture, record, false, before, &added);
    if (status != DocResult::Done)
        return status;
    if (!added)
        return DocResult::Failed;
    *newItem = added;
    return DocResult::Done;
}

bool CAlbumDoc::readStoredPicture(const QString &picId, CPicData &picture)
{
    CVTPicSet *images = vtPicSet();
    return images && images->read(picId, kStoredPicture, picture) && picture.hasData();
}

} // namespace lumora
