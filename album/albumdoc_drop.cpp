// CAlbumDoc: the changes a drop or a paste makes: a copy of one of this database's pictures,
// dropped picture files and dropped bitmaps, and stored image 0 for the clipboard's data.

#include "album/albumdoc.h"

#include "imaging/engine.h"
#include "store/database.h"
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

quint32 CAlbumDoc::copyPicture(const QString &picId, CPicItem *before, CPicItem **newItem)
{
    *newItem = nullptr;
    CVTPicSet *images = vtPicSet();
    if (!images)
        return E_FAIL;
    PictureRecord record;
    if (!getPictureRecord(picId, record))
        return E_FAIL;
    CPicData image;
    if (!images->read(picId, kStoredPicture, image) || !image.hasData())
        return E_FAIL;
    // A message shown while storing runs the loop, and the document may go meanwhile.
    QPointer<CAlbumDoc> self(this);
    CPicItem *added = nullptr;
    if (addNewPicture(image, record, false, before, &added) != S_OK || !added)
        return E_FAIL;
    if (!self || indexOf(added) < 0)
        return E_FAIL;
    // The thumbnail comes along as it is stored.
    CPicData thumbnail;
    if (images->read(picId, kStoredThumbnail, thumbnail) && thumbnail.hasData())
        images->write(added->picId(), kStoredThumbnail, StoreOptions(), thumbnail);
    *newItem = added;
    return S_OK;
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
        if (addNewPicture(picture, record, false, before, &added, &options) == S_OK && added)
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

quint32 CAlbumDoc::addDroppedBitmap(const CPicData &picture, CPicItem *before, CPicItem **newItem)
{
    *newItem = nullptr;
    PictureRecord record;
    record.sourceType = kSourceBitmap;
    record.dateCreated = Database::now();
    CPicItem *added = nullptr;
    const quint32 status = addNewPicture(picture, record, false, before, &added);
    if (status != S_OK)
        return status;
    if (!added)
        return E_FAIL;
    *newItem = added;
    return S_OK;
}

bool CAlbumDoc::readStoredPicture(const QString &picId, CPicData &picture)
{
    CVTPicSet *images = vtPicSet();
    return images && images->read(picId, kStoredPicture, picture) && picture.hasData();
}

} // namespace lumora
