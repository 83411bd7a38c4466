#pragma once

// Shared fixture of the shelf tests: a real picture database in a temporary folder, opened in a
// shelf document, with pictures stored through the store. Album windows cannot be started (the
// programs' folder is an empty one), so opening one fails fast unless a test says otherwise.

#include "dbrows.h"
#include "shelf/shelfdoc.h"
#include "testsupport.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumora::test {

// The library program's own texts.
void useShelfStrings();
void createDatabase(const QString &path);
// A photograph from the desktop backgrounds.
QString photographPath();

class ShelfFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A picture stored in the album under `name` (a stored copy with a thumbnail when
    // `thumbnail`), with a description and source of its own; its identifier.
    QString addPicture(const QString &albumId, const QString &name, const QString &description = {},
                       const QString &source = {}, bool thumbnail = false);
    CAlbumItem *addAlbum(const QString &name, qint16 type = AlbumTypeUser,
                         CAlbumItem *before = nullptr);
    // ORDERINDEX of the albums in shelf order, and the names.
    QStringList keys() const;
    QStringList names() const;
    QStringList linkRows(const QString &albumId) const;
    // A dozen albums of the three kinds after Deleted Pictures, with short, long, quoted and
    // right-to-left names.
    void addDozenAlbums();

    QTemporaryDir m_dir;
    QTemporaryDir m_noPrograms;
    QString m_dbPath;
    std::unique_ptr<CShelfDoc> m_doc;
};

} // namespace lumora::test
