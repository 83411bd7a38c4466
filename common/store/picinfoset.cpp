#include "store/picinfoset.h"

#include "database/identifiers.h"
#include "store/dbreport.h"

namespace lumora {

namespace {

constexpr int kMaxIdentifierDraws = 100000;

std::vector<CColumn> pictureColumns()
{
    return {
        {QStringLiteral("PICID"), FieldType::Text},
        {QStringLiteral("DATECREATED"), FieldType::DateTime},
        {QStringLiteral("NAME"), FieldType::Text},
        {QStringLiteral("DESCRIPTION"), FieldType::Text},
        {QStringLiteral("SOURCE"), FieldType::Text},
        {QStringLiteral("SOURCETYPE"), FieldType::Int16},
    };
}

} // namespace

CPicInfoSet::CPicInfoSet(Database *db)
    : RecordSet(db, QStringLiteral("VT_PICINFO"), pictureColumns())
{
    setFilter(QStringLiteral("[PICID] = ?"));
    setParameters({QString()});
}

bool CPicInfoSet::isCurrent(const QString &id) const
{
    return isOpen() && !isBOF() && !isEOF() && !isDeleted() && picId() == id;
}

void CPicInfoSet::doFind(const QString &id)
{
    if (isCurrent(id))
        return;
    setParameters({id});
    openOrRequery();
}

bool CPicInfoSet::find(const QString &id)
{
    return runReported([&] {
        doFind(id);
        return true;
    });
}

bool CPicInfoSet::exists(const QString &id)
{
    return find(id) && isCurrent(id);
}

void CPicInfoSet::getRecord(PictureRecord &record) const
{
    record.id = picId();
    record.dateCreated = dateTime(ColDateCreated);
    record.name = text(ColName);
    record.description = text(ColDescription);
    record.source = text(ColSource);
    record.sourceType = qint16(integer(ColSourceType));
}

void CPicInfoSet::setRecord(const PictureRecord &record)
{
    setDateTime(ColDateCreated, record.dateCreated);
    setText(ColName, record.name);
    setText(ColDescription, record.description);
    setText(ColSource, record.source);
    setInteger(ColSourceType, record.sourceType);
}

bool CPicInfoSet::get(const QString &id, PictureRecord &record)
{
    if (!exists(id))
        return false;
    getRecord(record);
    return true;
}

bool CPicInfoSet::put(const QString &id, const PictureRecord &record)
{
    return runReported([&] {
        doFind(id);
        if (isCurrent(id))
            edit();
        else
            addNew();
        setText(ColPicId, id);
        setRecord(record);
        update();
        return true;
    });
}

bool CPicInfoSet::remove(const QString &id)
{
    return runReported([&] {
        doFind(id);
        if (isCurrent(id))
            deleteRow();
        return true;
    });
}

QString CPicInfoSet::doNewPictureId()
{
    for (int i = 0; i < kMaxIdentifierDraws; ++i) {
        const QString id = randomIdentifier(kPictureIdLength);
        doFind(id);
        if (!isCurrent(id))
            return id;
    }
    throw DbException(QStringLiteral("No unused picture identifier could be found."));
}

bool CPicInfoSet::newPictureId(QString &id)
{
    return runReported([&] {
        id = doNewPictureId();
        return true;
    });
}

} // namespace lumora
