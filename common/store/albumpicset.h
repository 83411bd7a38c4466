#pragma once

#include "database/recordset.h"

#include <QString>

namespace lumora {

// The links between albums and pictures, one row per picture in an album, ordered by key.
// Every operation returns false on failure after reporting it through the database report;
// none lets an exception out. Adding or moving one picture writes exactly one row.
class CAlbumPicSet : public RecordSet
{
public:
    enum Column
    {
        ColAlbumId,
        ColPicId,
        ColOrderIndex,
    };

    explicit CAlbumPicSet(Database *db);

    QString albumId() const { return text(ColAlbumId); }
    QString picId() const { return text(ColPicId); }
    QString orderIndex() const { return text(ColOrderIndex); }

    // The album's links in key order.
    bool openAlbum(const QString &albumId);
    bool findPicture(const QString &albumId, const QString &picId);
    bool addPicture(const QString &albumId, const QString &picId, const QString &orderKey);
    // Adds the link with the key after the album's last key; `orderKey` receives it.
    bool appendPicture(const QString &albumId, const QString &picId, QString *orderKey = nullptr);
    bool setPictureKey(const QString &albumId, const QString &picId, const QString &orderKey);
    // Moves the link to the target album under the key, or after its last picture when the key
    // is empty.
    bool movePicture(const QString &albumId, const QString &picId, const QString &targetAlbumId,
                     const QString &orderKey);
    // Keeping moves the link to the end of "Deleted Pictures"; otherwise, and always for a
    // picture already there, the link is deleted (`deleted` is then true and the caller deletes
    // the picture's record and stored images).
    bool removePicture(const QString &albumId, const QString &picId, bool keep, bool &deleted);
    // Gives every link of the album without a key a key after the largest one.
    bool repairKeys(const QString &albumId);

    // The album's largest key (empty when it has none).
    bool lastKey(const QString &albumId, QString &key);
    // New, evenly spread keys for all of the album's links in their present order.
    bool respaceKeys(const QString &albumId);
    // The key for a picture placed before `beforePicId` in the album (at the end when empty).
    // When the neighbours' keys leave no room, the album's keys are spread out first and
    // `respaced` is set: every key of the album has changed.
    bool keyBefore(const QString &albumId, const QString &beforePicId, QString &key,
                   bool *respaced = nullptr);

    // Throwing forms, for callers that combine several steps in one transaction.
    void doOpenAlbum(const QString &albumId);
    void doFindPicture(const QString &albumId, const QString &picId);
    QString doLastKey(const QString &albumId);
    QString doKeyAfterLast(const QString &albumId);
    void doAddPicture(const QString &albumId, const QString &picId, const QString &orderKey);
    void doRespaceKeys(const QString &albumId);

private:
    bool exists() const { return !isBOF() && !isEOF(); }
    bool findExact(const QString &albumId, const QString &picId);
};

} // namespace lumora
