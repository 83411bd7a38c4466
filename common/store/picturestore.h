#pragma once

// Storing new pictures: the one implementation behind every path that adds a picture to an
// album (acquisition, paste, drop, the file search, the command-line tool). A new picture's
// record, its images and its link row are written in one transaction, so a failure or a crash
// leaves either the whole picture or nothing.

#include "store/picinfoset.h"
#include "store/storeoptions.h"

#include "imaging/engine.h"
#include "imaging/usermessage.h"
#include "store/picdata.h"

#include <QString>
#include <QStringList>

namespace lumora {

class CAlbumPicSet;
class Database;
class CVTPicSet;

// The record sets a store works through. A document that keeps its own sets passes them; the
// overloads taking a database make temporary ones.
struct StoreSets
{
    CPicInfoSet &records;
    CVTPicSet &images;
    CAlbumPicSet &links;
};

// Where the new link row goes: under the caller's key when one is given, else before the
// picture named (the album's keys are spread out when its neighbours leave no room), else after
// the album's last picture.
struct PicturePlacement
{
    QString orderKey;
    QString beforePicId;
};

struct StoredPicture
{
    QString picId;
    QString orderKey;
    bool keysRespaced = false;    // every key of the album changed to make room
    bool thumbnailStored = false; // image 2 was written
};

// Draws a picture identifier that no record has, writes the record under it, stores the image
// as image 0 (prepared with the options) and, when asked, a thumbnail as image 2 (the image
// shrunk to fit 200 x 143, decoded reduced, stored as a JPEG at factor 20; a thumbnail that
// cannot be made is only left out), and links the picture into the album. False after the
// failure was reported; nothing is then written.
bool storeNewPicture(const StoreSets &sets, const QString &albumId, const PictureRecord &record,
                     const CPicData &image, const StoreOptions &options, bool thumbnail,
                     StoredPicture *result = nullptr, const PicturePlacement &placement = {});
bool storeNewPicture(Database &db, const QString &albumId, const PictureRecord &record,
                     const CPicData &image, const StoreOptions &options, bool thumbnail,
                     StoredPicture *result = nullptr, const PicturePlacement &placement = {});

// The thumbnail of a picture, ready to store (kind 3): decoded reduced from compressed data,
// shrunk to fit 200 x 143 when larger. False (after the engine's report) when it cannot be made.
bool makeThumbnail(const CPicData &image, CPicData &thumbnail);

// ---------------------------------------------------------------------------------------------
// Picture files

// The 29 extensions (lower case, without the dot) of the files the file search takes.
const QStringList &pictureFileExtensions();
bool hasPictureExtension(const QString &path);

enum class PictureFileCheck
{
    Picture,
    WrongExtension,   // no picture extension (or none at all)
    Unreadable,       // the engine cannot read the file's information
    UnsupportedDepth, // a 16 or 32-bit Windows bitmap
};
// The extension test and, with checkContents, the engine test. `info` receives the file's
// information, `engineResult` the engine's code for an unreadable file.
PictureFileCheck checkPictureFile(const QString &path, bool checkContents, FileInfo *info = nullptr,
                                  int *engineResult = nullptr);
inline bool isPictureFile(const QString &path, bool checkContents)
{
    return checkPictureFile(path, checkContents) == PictureFileCheck::Picture;
}

// The picture record for an image file: its base name cut to 50 characters, the full path as
// source, source type 1, the file's modification time as date created.
PictureRecord pictureRecordForFile(const QString &path);

// A copy of the image file for storing: the file's own bytes, of the compressed kind the engine
// reports for them (3 JPEG, 5 the engine's 1-bit format, 7 any other), or kind 1 for an
// uncompressed Windows bitmap, after checking that the bytes decode as stored data is decoded.
// Files of the formats that stored data is never decoded from are decoded here instead (kind
// 2). `thumbnailSource`, when given, receives a reduced decode big enough for a thumbnail.
// Failures are reported with the file's name.
bool loadPictureFileCopy(const QString &path, CPicData &picture,
                         EngineBitmap *thumbnailSource = nullptr);

struct PreparedPictureFile;

struct AddFileOptions
{
    bool copy = false;      // store the file's image, instead of a reference to the file
    bool thumbnail = false; // store a thumbnail too
    PicturePlacement placement;
    // The file made ready already (the file search decodes on a worker thread); used when it
    // was made for the same path, copy and thumbnail choices.
    const PreparedPictureFile *prepared = nullptr;
};

enum class AddFileResult
{
    Added,
    NotPicture,     // the file is not a picture file (nothing is reported)
    Unreadable,     // the file could not be read or decoded (reported, naming the file)
    DatabaseFailed, // the database write failed (reported)
};

// Everything of a picture file's add step that needs no database: the picture file test, the
// record, the image prepared for storing and the thumbnail. It may be made on any thread; the
// messages it would report are held and reported by storePictureFile() (or queueMessages()) on
// the user-interface thread.
struct PreparedPictureFile
{
    QString path;
    bool copy = false;
    bool thumbnail = false;
    // Added: ready to store; otherwise what addPictureFile() answers for the file.
    AddFileResult result = AddFileResult::NotPicture;
    PictureRecord record;
    CPicData image; // in its stored kind
    CPicData small; // the thumbnail, kind 3
    bool haveThumbnail = false;
    // Made on another thread, it stopped where the user must be asked (the disk of a file
    // reference): it matches nothing, so the add step prepares the file again on its own thread.
    bool needsUserInterface = false;
    // `mutable`: reporting empties the hold, and a prepared file is handed on as const.
    mutable UserMessage::Hold messages;

    bool matches(const QString &path, const AddFileOptions &options) const;
    void queueMessages() const { messages.queueHeld(); }
};

void preparePictureFile(const QString &path, const AddFileOptions &options,
                        PreparedPictureFile &prepared);
// Reports the prepared file's messages, then, when it is ready, stores it as a new picture of
// the album (one transaction) at the options' placement.
AddFileResult storePictureFile(const StoreSets &sets, const QString &albumId,
                               const PreparedPictureFile &prepared,
                               const PicturePlacement &placement, StoredPicture *result = nullptr);

// The file search's add step for one file: the picture file test (extension and engine), the
// record for the file, the picture data (a reference, or a copy of the file), and storing it as
// a new picture of the album. With a thumbnail, a file that does not decode is not added.
AddFileResult addPictureFile(const StoreSets &sets, const QString &albumId, const QString &path,
                             const AddFileOptions &options, StoredPicture *result = nullptr);
AddFileResult addPictureFile(Database &db, const QString &albumId, const QString &path,
                             const AddFileOptions &options, StoredPicture *result = nullptr);

} // namespace lumora
