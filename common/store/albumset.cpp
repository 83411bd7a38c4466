#include "store/albumset.h"

#include "database/identifiers.h"
#include "database/orderkey.h"
#include "store/dbreport.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

namespace lumora {

namespace {

// Shared texts: the programs' own tables give other texts these programs' numbers.
constexpr int kMsgAlbumExists = 16130; // There is already an album named "%1"
constexpr int kStrAlbum = 16131;       // Album
constexpr int kStrDeletedPictures = 16132;
constexpr int kMaxIdentifierDraws = 100000;

enum Slot
{
    SlotLastKey,
    SlotPreviousKey,
};

std::vector<CColumn> albumColumns(CAlbumSet::Binding binding)
{
    std::vector<CColumn> columns = {
        {QStringLiteral("ALBUMID"), FieldType::Text},
        {QStringLiteral("ALBUMNAME"), FieldType::Text},
        {QStringLiteral("ALBUMTYPE"), FieldType::Int16},
    };
    if (binding == CAlbumSet::Binding::Full) {
        columns.push_back({QStringLiteral("ORDERINDEX"), FieldType::Text});
        columns.push_back({QStringLiteral("DateCreated"), FieldType::DateTime});
        columns.push_back({QStringLiteral("Description"), FieldType::Text});
    }
    return columns;
}

QString keyAfter(const QString &key)
{
    QString next;
    orderKeyAfter(key, kOrderKeyMaxLength, next);
    return next;
}

} // namespace

CAlbumSet::CAlbumSet(Database *db, Binding binding)
    : RecordSet(db, QStringLiteral("VT_ALBUMS"), albumColumns(binding)), m_binding(binding)
{}

QString CAlbumSet::orderIndex() const
{
    return m_binding == Binding::Full ? text(ColOrderIndex) : QString();
}

void CAlbumSet::requireKeys() const
{
    if (m_binding != Binding::Full)
        throw DbException(QStringLiteral("The order keys are not bound in this record set."));
}

void CAlbumSet::doOpenAll()
{
    setFilter(QString());
    setSort(QStringLiteral("[ORDERINDEX]"));
    setParameters({});
    openOrRequery();
}

void CAlbumSet::doFindById(const QString &id)
{
    setFilter(QStringLiteral("[ALBUMID] = ?"));
    setSort(QString());
    setParameters({id});
    openOrRequery();
}

void CAlbumSet::doFindByName(const QString &name)
{
    setFilter(QStringLiteral("[ALBUMNAME] = ? COLLATE LUMORA_NOCASE"));
    setSort(QString());
    // Names are kept cut to the column's length, so the name looked for is cut the same way.
    setParameters({cut(ColAlbumName, name)});
    openOrRequery();
}

bool CAlbumSet::openAll()
{
    return runReported([&] {
        doOpenAll();
        return true;
    });
}

bool CAlbumSet::findById(const QString &id)
{
    return runReported([&] {
        doFindById(id);
        return true;
    });
}

bool CAlbumSet::findByName(const QString &name)
{
    return runReported([&] {
        doFindByName(name);
        return true;
    });
}

void CAlbumSet::getRecord(AlbumRecord &record) const
{
    record.id = albumId();
    record.name = albumName();
    record.type = albumType();
    if (m_binding == Binding::Full) {
        record.orderKey = text(ColOrderIndex);
        record.dateCreated = dateTime(ColDateCreated);
        record.description = text(ColDescription);
    } else {
        record.orderKey.clear();
        record.dateCreated = QDateTime();
        record.description.clear();
    }
}

void CAlbumSet::setRecord(const AlbumRecord &record)
{
    setText(ColAlbumName, record.name);
    setInteger(ColAlbumType, record.type);
    if (m_binding == Binding::Full) {
        setText(ColOrderIndex, record.orderKey);
        setDateTime(ColDateCreated, record.dateCreated);
        setText(ColDescription, record.description);
    }
}

QString CAlbumSet::doNewAlbumId()
{
    for (int i = 0; i < kMaxIdentifierDraws; ++i) {
        const QString id = randomIdentifier(kAlbumIdLength);
        doFindById(id);
        if (!exists())
            return id;
    }
    throw DbException(QStringLiteral("No unused album identifier could be found."));
}

bool CAlbumSet::createAlbum(AlbumRecord &record, QString &newId)
{
    return runReported([&] {
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        // The name check, the identifier draw and the insert hold the write lock together, so
        // another program cannot take the name or the identifier in between.
        Transaction transaction(*database());
        doFindByName(record.name);
        if (exists()) {
            UserMessage::post(kMsgAlbumExists, record.name, Severity::Warning);
            return false;
        }
        const QString id = doNewAlbumId();
        if (!isOpen())
            open();
        addNew();
        record.dateCreated = Database::now();
        setRecord(record);
        setText(ColAlbumId, id);
        update();
        transaction.commit();
        record.id = id;
        newId = id;
        return true;
    });
}

bool CAlbumSet::appendAlbum(AlbumRecord &record, QString &newId)
{
    return runReported([&] {
        requireKeys();
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        QString key;
        if (!orderKeyAfter(doLastKey(), kOrderKeyMaxLength, key)) {
            doRespaceKeys();
            key = keyAfter(doLastKey());
        }
        record.orderKey = key;
        if (!createAlbum(record, newId))
            return false;
        transaction.commit();
        return true;
    });
}

bool CAlbumSet::deleteAlbum(const QString &id)
{
    return runReported([&] {
        doFindById(id);
        if (exists())
            deleteRow();
        return true;
    });
}

bool CAlbumSet::updateAlbum(const QString &id, const AlbumRecord &record)
{
    return runReported([&] {
        doFindById(id);
        if (exists()) {
            edit();
            setRecord(record);
            update();
        }
        return true;
    });
}

void CAlbumSet::doEnsureDeletedAlbum()
{
    requireKeys();
    if (!database())
        throw DbException(QStringLiteral("The database is not open."));
    Transaction transaction(*database());
    doFindById(deletedAlbumId());
    if (!exists()) {
        QString key;
        if (!orderKeyAfter(doLastKey(), kOrderKeyMaxLength, key)) {
            doRespaceKeys();
            key = keyAfter(doLastKey());
        }
        addNew();
        setText(ColAlbumId, deletedAlbumId());
        setText(ColAlbumName, str(kStrDeletedPictures));
        setInteger(ColAlbumType, AlbumTypeSearch);
        setText(ColOrderIndex, key);
        setDateTime(ColDateCreated, Database::now());
        update();
    }
    transaction.commit();
}

bool CAlbumSet::ensureDeletedAlbum()
{
    return runReported([&] {
        doEnsureDeletedAlbum();
        return true;
    });
}

bool CAlbumSet::makeUniqueName(const QString &base, QString &name)
{
    return runReported([&] {
        const QString stem = base.isEmpty() ? str(kStrAlbum) : base;
        const int maxLength = columns()[ColAlbumName].maxLength;
        // Names are kept cut to the column's length, so the stem is cut to leave room for the
        // number: each candidate then is a different name, kept whole, and the search ends
        // after at most one look-up per album.
        for (qint64 i = 1;; ++i) {
            const QString number = i == 1 ? QString() : QStringLiteral(" %1").arg(i);
            qsizetype room = maxLength - number.size();
            if (room < stem.size() && room > 0 && stem[room - 1].isHighSurrogate())
                --room; // never split a character in two
            const QString candidate = stem.left(room) + number;
            doFindByName(candidate);
            if (!exists()) {
                name = candidate;
                return true;
            }
        }
    });
}

bool CAlbumSet::repairKeys()
{
    return runReported([&] {
        requireKeys();
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        doOpenAll();
        moveLast();
        QString remembered = isEOF() ? QString() : orderIndex();
        for (moveFirst(); !isEOF(); moveNext()) {
            if (!orderIndex().isEmpty())
                continue;
            QString key;
            if (!orderKeyAfter(remembered, kOrderKeyMaxLength, key)) {
                // No key fits after the largest one: spreading all keys gives every album one.
                doRespaceKeys();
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

bool CAlbumSet::listNames(QStringList &names)
{
    return runReported([&] {
        setFilter(QString());
        setSort(QString());
        setParameters({});
        openOrRequery();
        names.clear();
        for (; !isEOF(); moveNext())
            names << albumName();
        return true;
    });
}

QString CAlbumSet::doLastKey()
{
    return queryText(SlotLastKey,
                     QStringLiteral("SELECT [ORDERINDEX] FROM [VT_ALBUMS] ORDER BY [ORDERINDEX] "
                                    "DESC LIMIT 1"),
                     {});
}

bool CAlbumSet::lastKey(QString &key)
{
    return runReported([&] {
        key = doLastKey();
        return true;
    });
}

void CAlbumSet::doRespaceKeys()
{
    requireKeys();
    Transaction transaction(*database());
    doOpenAll();
    respaceOrderKeys(ColOrderIndex);
    transaction.commit();
}

bool CAlbumSet::respaceKeys()
{
    return runReported([&] {
        doRespaceKeys();
        return true;
    });
}

bool CAlbumSet::keyBefore(const QString &beforeId, QString &key, bool *respaced)
{
    if (respaced)
        *respaced = false;
    return runReported([&] {
        requireKeys();
        if (!database())
            throw DbException(QStringLiteral("The database is not open."));
        Transaction transaction(*database());
        for (int attempt = 0; attempt < 2; ++attempt) {
            bool ok = false;
            if (beforeId.isEmpty()) {
                ok = orderKeyAfter(doLastKey(), kOrderKeyMaxLength, key);
            } else {
                doFindById(beforeId);
                if (!exists())
                    throw DbException(QStringLiteral("There is no current row."));
                const QString hi = orderIndex();
                if (!hi.isEmpty()) {
                    const QString lo =
                        queryText(SlotPreviousKey,
                                  QStringLiteral(
                                      "SELECT [ORDERINDEX] FROM [VT_ALBUMS] WHERE [ORDERINDEX] < ? "
                                      "ORDER BY [ORDERINDEX] DESC LIMIT 1"),
                                  {hi});
                    ok = orderKeyBetween(lo, hi, kOrderKeyMaxLength, key);
                }
            }
            if (ok) {
                transaction.commit();
                return true;
            }
            doRespaceKeys();
            if (respaced)
                *respaced = true;
        }
        throw DbException(QStringLiteral("No order key could be made."));
    });
}

} // namespace lumora
