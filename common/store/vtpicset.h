#pragma once

#include "database/recordset.h"

#include <QString>

namespace lumora {

class CPicData;
struct StoreOptions;

// The stored images of the pictures (VT_BLOB): one picture may have several images, told apart
// by an image number (0 the picture, 2 its thumbnail). An image is the bytes of one picture data
// object, kept as numbered segments of at most 65,536 bytes; every segment row repeats the
// picture identifier, the image number, the kind and the total size.
//
// The set itself selects the rows of one image (in no particular order, so segments are always
// found by their number). Reading, writing and deleting go to the table directly, each in one
// transaction: a crash or a failure in the middle of a write leaves the old image whole.
//
// Every operation reports its failures (database report, and the messages named below) and
// returns false; none lets an exception out.
class CVTPicSet : public RecordSet
{
public:
    enum Column
    {
        ColPersonId,
        ColImageId,
        ColSegmentNo,
        ColFormat,
        ColSegment,
        ColSegOffset,
        ColTotalSize,
    };
    enum ImageNumber
    {
        ImagePicture = 0,
        ImageThumbnail = 2,
    };
    static constexpr qsizetype kSegmentSize = 65536;

    explicit CVTPicSet(Database *db);

    // The set holds the rows of that image (there may be none).
    bool select(const QString &picId, int imageId);
    // The set is open and stands on a row of that image.
    bool isSelected(const QString &picId, int imageId) const;
    // Makes the row with that segment number current, searching forward from the current row
    // and then once from the first.
    bool seekSegment(qint64 segment);
    // Rows of that image exist.
    bool hasImage(const QString &picId, int imageId);

    // The stored image into `out` (emptied when none is stored, or its kind is 0). Segments that
    // do not fit together (missing, empty, out of place, reaching past the total) show "Image
    // data is invalid" and fail.
    bool read(const QString &picId, int imageId, CPicData &out);
    // Stores a copy of the data, prepared with the options; the data itself is not changed.
    // Data without bytes (other than a decoded bitmap) deletes the stored image. Failure shows
    // "Unable to save image.".
    bool write(const QString &picId, int imageId, const StoreOptions &options,
               const CPicData &data);
    // Deletes every segment of one image; true also when there was none.
    bool deleteImage(const QString &picId, int imageId);
    // Deletes every image of the picture.
    bool deletePicture(const QString &picId);

    // Throwing forms, for callers that combine several steps in one transaction. `prepared` is
    // already in the kind it is stored as (see prepareForStorage); empty data deletes the image.
    // Invalid stored data raises UserException after showing its message.
    void doRead(const QString &picId, int imageId, CPicData &out);
    void doWritePrepared(const QString &picId, int imageId, const CPicData &prepared);
    void doDeleteImage(const QString &picId, int imageId);
    void doDeletePicture(const QString &picId);
    bool doSelect(const QString &picId, int imageId);
    bool doSeekSegment(qint64 segment);

    // BLOB_FORMAT for a kind, and the kind a BLOB_FORMAT text stands for.
    static QString formatText(int kind);
    static int kindOfFormat(const QString &format);

private:
    void writeRows(const QString &picId, int imageId, const CPicData *prepared);
};

} // namespace lumora
