#pragma once

#include "database/recordset.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace lumora {

enum AlbumType : qint16
{
    AlbumTypeUser = 0,   // created by the user
    AlbumTypeDevice = 1, // pictures loaded from a camera or a TWAIN device
    AlbumTypeSearch = 2, // search results, and "Deleted Pictures"
};

// One VT_ALBUMS row in memory.
struct AlbumRecord
{
    QString id;
    QString name;
    qint16 type = AlbumTypeUser;
    QString orderKey;
    QDateTime dateCreated; // invalid: no date
    QString description;
};

// The albums. The library binds all six columns; the album window only the identifier, name and
// type (and only reads). Every operation returns false on failure after reporting it through the
// database report; none lets an exception out.
class CAlbumSet : public RecordSet
{
public:
    enum class Binding
    {
        Full,
        NamesOnly,
    };
    enum Column
    {
        ColAlbumId,
        ColAlbumName,
        ColAlbumType,
        ColOrderIndex,
        ColDateCreated,
        ColDescription,
    };

    explicit CAlbumSet(Database *db, Binding binding = Binding::Full);

    Binding binding() const { return m_binding; }
    QString albumId() const { return text(ColAlbumId); }
    QString albumName() const { return text(ColAlbumName); }
    qint16 albumType() const { return qint16(integer(ColAlbumType)); }
    QString orderIndex() const;

    // Every album in shelf order.
    bool openAll();
    bool findById(const QString &id);
    // Compared the way names are compared everywhere: ignoring case, over all of Unicode.
    bool findByName(const QString &name);
    // The current row as a record, and a record into the current row (all but the identifier).
    void getRecord(AlbumRecord &record) const;
    void setRecord(const AlbumRecord &record);

    // A new album with a fresh identifier; refuses a name that exists (message 104). The record
    // receives the identifier and the creation date.
    bool createAlbum(AlbumRecord &record, QString &newId);
    // createAlbum() with the key after the last album, as one step against other programs.
    bool appendAlbum(AlbumRecord &record, QString &newId);
    bool deleteAlbum(const QString &id);
    bool updateAlbum(const QString &id, const AlbumRecord &record);
    // Adds "Deleted Pictures" (identifier "000") after the last album when it is missing.
    bool ensureDeletedAlbum();
    // `base` (or "Album") when no album has it, else the first free of "base 2", "base 3", ...
    // A base too long for the name column is cut so that the name with its number fits.
    bool makeUniqueName(const QString &base, QString &name);
    // Gives every album without a key a key after the largest one.
    bool repairKeys();
    // Every album name, in the engine's row order.
    bool listNames(QStringList &names);

    // The largest key on the shelf (empty when none).
    bool lastKey(QString &key);
    // New, evenly spread keys for all albums in their present order.
    bool respaceKeys();
    // The key for an album placed before the album `beforeId` (at the end when empty). When
    // the neighbours' keys leave no room, the shelf's keys are spread out first and
    // `respaced` is set: every key has changed.
    bool keyBefore(const QString &beforeId, QString &key, bool *respaced = nullptr);

    // Throwing forms, for callers that combine several steps in one transaction.
    void doFindById(const QString &id);
    void doFindByName(const QString &name);
    QString doLastKey();
    QString doNewAlbumId();
    void doRespaceKeys();
    void doEnsureDeletedAlbum();

    void doOpenAll();

private:
    bool exists() const { return !isBOF() && !isEOF(); }
    void requireKeys() const;

    Binding m_binding;
};

} // namespace lumora
