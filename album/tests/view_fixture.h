#pragma once

// The album views' test fixture: real databases of real photographs (the desktop backgrounds,
// scaled down once per run and stored with thumbnails through the store), real documents and
// real view widgets on the offscreen platform.

#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "store/picdata.h"
#include "testsupport.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace lumora::test {

struct Photograph
{
    QString path;
    QString name;
    CPicData image;     // kind 3, at most 800 x 600
    CPicData thumbnail; // kind 3, at most 200 x 143
};

// The photographs, prepared on first use.
const std::vector<Photograph> &photographs();

// Adds `count` pictures to an existing album (the photographs in turn, every third with notes),
// each with its image and thumbnail, in one transaction.
void fillAlbum(const QString &dbPath, const QString &albumId, int count);
// A new album of `count` pictures (the photographs in turn, every third with notes), each with
// its image and thumbnail, written in one transaction. Returns the album's identifier.
QString buildAlbum(const QString &dbPath, const QString &name, qint16 type, int count);

// Runs the event loop until the view has drawn every picture of its page and no page
// transition runs (at most `timeoutMs`).
bool settle(CAlbumBaseView *view, int timeoutMs = 10000);

// What the window shows of the widget: the pixels painted so far, as the screen got them
// (unlike QWidget::grab(), which paints the widget anew), at the screen's density.
QImage onScreen(QWidget *widget);

class ViewFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A document on the album, owned by the fixture.
    CAlbumDoc *openDocument(const QString &albumId);
    // A frame with a view of the class (4, 5, 6), shown at the size and settled.
    CMainFrame *openWindow(CAlbumDoc *document, int viewCode, const QSize &size = QSize(640, 472));
    CAlbumBaseView *viewOf(CMainFrame *frame) const;

    QStringList linkRows(const QString &albumId) const;
    int pictureRecordCount() const;

    QTemporaryDir m_dir;
    QString m_dbPath;
    std::unique_ptr<MessageCapture> m_messages;
    std::vector<std::unique_ptr<CMainFrame>> m_frames;
    std::vector<std::unique_ptr<CAlbumDoc>> m_docs;
};

} // namespace lumora::test
