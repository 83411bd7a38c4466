#include "store/albumpicset.h"

#include "database/identifiers.h"
#include "database/orderkey.h"
#include "store/dbreport.h"

namespace lumora {

namespace {

enum Slot
{
    SlotLastKey,
    SlotPreviousKey,
    SlotPictureKey,
};

std::vector<CColumn> linkColumns()
{
    return {
        {QStringLiteral("ALBUMID"), FieldType::Text},
        {QStringLiteral("PICID"), FieldType::Text},
        {QStringLiteral("ORDERINDEX"), FieldType::Text},
    };
}

} // namespace

CAlbumPicSet::CAlbumPicSet(Database *db)
    : RecordSet(db, QStringLiteral("VT_ALBUMPICS"), linkColumns())
{}

void CAlbumPicSet::doOpenAlbum(const QString &albumId)
{
    setFilter(QStringLiteral("[ALBUMID] = ?"));
    setSort(QStringLiteral("[ORDERINDEX]"));
    setParameters({albumId});
    openOrRequery();
}

void CAlbumPicSet::doFindPicture(const QString &albumId, const QString &picId)
{
    setFilter(QStringLiteral("[ALBUMID] = ? AND [PICID] = ?"));
    setSort(QString());
    setParameters({albumId, picId});
    openOrRequery();
}

bool CAlbumPicSet::findExact(const QString &albumId, const QString &picId)
{
    doFindPicture(albumId, picId);
    // Identifiers match byte for byte, never by a looser comparison.
    return exists() && this->albumId() == albumId && this->picId() == picId;
}

QString CAlbumPicSet::doLastKey(const QString &albumId)
{
    // The album's last row in key order, found through the index instead of reading the album.
    return queryText(SlotLastKey,
                     QStringLiteral("SELECT [ORDERINDEX] FROM [VT_ALBUMPICS] WHERE [ALBUMID] = ? "
                                    "ORDER BY [ORDERINDEX] DESC LIMIT 1"),
                     {albumId});
}

QString CAlbumPicSet::doKeyAfterLast(const QString &albumId)
{
    QString key;
    if (orderKeyAfter(doLastKey(albumId), kOrderKeyMaxLength, key))
        return key;
    // The last key has no successor within the length: spread the album's keys out.
    doRespaceKeys(albumId);
    if (!orderKeyAfter(doLastKey(albumId), kOrderKeyMaxLength, key))
        throw DbException(QStringLiteral("No order key could be made."));
    return key;
}

void CAlbumPicSet::doAddPicture(const QString &albumId, const QString &picId,
                                const QString &orderKey)
{
    // The set is left on the album's query without reading the album: adding to a large album
    // costs one row, not the whole album.
    close();
    setFilter(QStringLiteral("[ALBUMID] = ?"));
    setSort(QStringLiteral("[ORDERINDEX]"));
    setParameters({albumId});
    addNew();
    setText(ColAlbumId, albumId);
    setText(ColPicId, picId);
    setText(ColOrderIndex, orderKey);
    update();
}

bool CAlbumPicSet::openAlbum(const QString &albumId)
{
    return runReported([&] {
        doOpenAlbum(albumId);
        return true;
    });
}

bool CAlbumPicSet::findPicture(const QString &albumId, const QString &picId)
{
    return runReported([&] {
        doFindPicture(albumId, picId);
        return true;
    });
}

bool CAlbumPicSet::addPicture(const QString &albumId, const QString &picId, const QString &orderKey)
{
    return runReported([&] {
        doAddPicture(albumId, picId, orderKey);
        return true;
    });
}

bool CAlbumPicSet::appendPicture(const QString &albumId, const QString &picId, QString *orderKey)
{
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        // Reading the last key and adding after it hold the write lock together, so two
        // programs appending at once never take the same key.
        Transaction transaction(*database());
        const QString key = doKeyAfterLast(albumId);
        doAddPicture(albumId, picId, key);
        transaction.commit();
        if (orderKey)
            *orderKey = key;
        return true;
    });
}

bool CAlbumPicSet::setPictureKey(const QString &albumId, const QString &picId,
                                 const QString &orderKey)
{
    return runReported([&] {
        if (!findExact(albumId, picId))
            return false;
        edit();
        setText(ColOrderIndex, orderKey);
        update();
        return true;
    });
}

bool CAlbumPicSet::movePicture(const QString &albumId, const QString &picId,
                               const QString &targetAlbumId, const QString &orderKey)
{
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        const QString key = orderKey.isEmpty() ? doKeyAfterLast(targetAlbumId) : orderKey;
        if (!findExact(albumId, picId))
            return false;
        edit();
        setText(ColAlbumId, targetAlbumId);
        setText(ColOrderIndex, key);
        update();
        transaction.commit();
        return true;
    });
}

bool CAlbumPicSet::removePicture(const QString &albumId, const QString &picId, bool keep,
                                 bool &deleted)
{
    deleted = false;
    // A picture in "Deleted Pictures" has nowhere further to go.
    if (keep && albumId != deletedAlbumId())
        return movePicture(albumId, picId, deletedAlbumId(), QString());
    return runReported([&] {
        if (!findExact(albumId, picId))
            return false;
        deleteRow();
        deleted = true;
        return true;
    });
}

bool CAlbumPicSet::repairKeys(const QString &albumId)
{
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        doOpenAlbum(albumId);
        moveLast();
        QString remembered = isEOF() ? QString() : orderIndex();
        for (moveFirst(); !isEOF(); moveNext()) {
            if (!orderIndex().isEmpty())
                continue;
            QString key;
            if (!orderKeyAfter(remembered, kOrderKeyMaxLength, key)) {
                doRespaceKeys(albumId);
                break;
            }
            edit();
            setText(ColOrderIndex, key);
            update();
            remembered = key;
        }
        transaction.commit();
        return true;
    });
}

bool CAlbumPicSet::lastKey(const QString &albumId, QString &key)
{
    return runReported([&] {
        key = doLastKey(albumId);
        return true;
    });
}

void CAlbumPicSet::doRespaceKeys(const QString &albumId)
{
    Transaction transaction(*database());
    doOpenAlbum(albumId);
    respaceOrderKeys(ColOrderIndex);
    transaction.commit();
}

bool CAlbumPicSet::respaceKeys(const QString &albumId)
{
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        doRespaceKeys(albumId);
        return true;
    });
}

bool CAlbumPicSet::keyBefore(const QString &albumId, const QString &beforePicId, QString &key,
                             bool *respaced)
{
    if (respaced)
        *respaced = false;
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool ok = false;
            if (beforePicId.isEmpty()) {
                ok = orderKeyAfter(doLastKey(albumId), kOrderKeyMaxLength, key);
            } else {
                Statement &find = statement(
                    SlotPictureKey,
                    QStringLiteral("SELECT [ORDERINDEX] FROM [VT_ALBUMPICS] WHERE [ALBUMID] = ? "
                                   "AND [PICID] = ?"));
                find.bindAll({albumId, beforePicId});
                const bool found = find.step();
                const QString hi = found ? find.text(0) : QString();
                find.reset();
                if (!found)
                    throw DbException(QStringLiteral("There is no current row."));
                if (!hi.isEmpty()) {
                    const QString lo =
                        queryText(SlotPreviousKey,
                                  QStringLiteral(
                                      "SELECT [ORDERINDEX] FROM [VT_ALBUMPICS] WHERE [ALBUMID] = ? "
                                      "AND [ORDERINDEX] < ? ORDER BY [ORDERINDEX] DESC LIMIT 1"),
                                  {albumId, hi});
                    ok = orderKeyBetween(lo, hi, kOrderKeyMaxLength, key);
                }
            }
            if (ok) {
                transaction.commit();
                return true;
            }
            doRespaceKeys(albumId);
            if (respaced)
                *respaced = true;
        }
        throw DbException(QStringLiteral("No order key could be made."));
    });
}

} // namespace lumora
