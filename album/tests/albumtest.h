#pragma once

// Shared fixture of the album tests: a real picture database in a temporary folder, albums made
// through the store, pictures stored through the document.

#include "album/albumdoc.h"
#include "database/database.h"
#include "dbrows.h"
#include "store/picdata.h"
#include "testsupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

namespace lumora::test {

// The album program's own texts (103 "(none)", 104, 109, 110).
void useAlbumStrings();

// A new database with its tables and "Deleted Pictures".
void createDatabase(const QString &path);
// A new album after the last one; its identifier.
QString addAlbum(const QString &dbPath, const QString &name, qint16 type = 0);
// Rows of a query on a connection of its own, columns joined by tabs.
inline QStringList rows(const QString &dbPath, const QString &sql, const QVariantList &params = {})
{
    return rowsOf(dbPath, sql, params);
}
inline int countRows(const QString &dbPath, const QString &sql, const QVariantList &params = {})
{
    return queryCount(dbPath, sql, params);
}

// A decoded picture of the given size: a colour ramp, so that every picture differs.
CPicData makePicture(int width, int height, int seed = 0);
// A photograph from the desktop backgrounds, as the bytes of its file (kind 3).
QString photographPath();

// The kinds of change the document reports, one signal each.
enum class UpdateHint
{
    Reloaded = 1, // albumReloaded(); item: none
    Added = 2,    // pictureAdded()
    Removing = 3, // pictureRemoving()
    Changed = 4,  // pictureChanged()
    Select = 5,   // selectionRequested()
};
void PrintTo(UpdateHint hint, std::ostream *out);

// Every change the document reports, in order.
class HintLog
{
public:
    explicit HintLog(CAlbumDoc *doc);
    std::vector<std::pair<UpdateHint, CPicItem *>> hints;
    std::vector<UpdateHint> numbers() const;
    void clear() { hints.clear(); }
};

class AlbumFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the album in a fresh document.
    void openDocument(const QString &albumId);
    // Stores a new picture through the document, at the end or before `before`.
    CPicItem *addNew(const QString &name, int width = 320, int height = 240,
                     CPicItem *before = nullptr, bool thumbnail = true);
    QStringList linkRows(const QString &albumId) const;
    QStringList orderOfItems() const;

    QTemporaryDir m_dir;
    QString m_dbPath;
    QString m_albumId;
    std::unique_ptr<CAlbumDoc> m_doc;
    qint64 m_now = 0;
};

} // namespace lumora::test
