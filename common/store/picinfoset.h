#pragma once

#include "database/recordset.h"

#include <QDateTime>
#include <QString>

namespace lumora {

enum SourceType : qint16
{
    SourceFile = 1,   // the source is the file's path
    SourceCamera = 2, // the camera's name
    SourceWeb = 4,    // the address it was found at
    SourceTwain = 5,  // the device's name
};

// One VT_PICINFO row in memory.
struct PictureRecord
{
    QString id;
    QDateTime dateCreated; // invalid: no date
    QString name;
    QString description;
    QString source;
    qint16 sourceType = 0;
};

// The picture records, looked up one identifier at a time. Every operation returns false on
// failure after reporting it through the database report; none lets an exception out.
class CPicInfoSet : public RecordSet
{
public:
    enum Column
    {
        ColPicId,
        ColDateCreated,
        ColName,
        ColDescription,
        ColSource,
        ColSourceType,
    };

    explicit CPicInfoSet(Database *db);

    QString picId() const { return text(ColPicId); }

    // The set stands on the row of this picture (compared byte for byte).
    bool isCurrent(const QString &id) const;
    // Looks the picture up, without running the query again when it is already the current row;
    // true unless the lookup failed.
    bool find(const QString &id);
    bool exists(const QString &id);
    bool get(const QString &id, PictureRecord &record);
    // Changes the picture's row, or adds one when it has none.
    bool put(const QString &id, const PictureRecord &record);
    // Deletes the picture's row; true also when it has none.
    bool remove(const QString &id);

    // A five-letter identifier that no picture has. Draw and add inside one write transaction
    // so that no other program can take the same identifier in between.
    bool newPictureId(QString &id);

    void doFind(const QString &id);
    void getRecord(PictureRecord &record) const;
    void setRecord(const PictureRecord &record);
    QString doNewPictureId();
};

} // namespace lumora
