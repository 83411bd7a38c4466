#include "view_fixture.h"

#include "albumtest.h"

#include "database/database.h"
#include "imaging/engine.h"
#include "store/albumpicset.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QScreen>
#include <QTest>

namespace lumora::test {

namespace {

const char *const kPhotographFiles[] = {
    "nature/Aqua.jpg",        "nature/Blinds.jpg",
    "nature/Dune.jpg",        "nature/FreshFlower.jpg",
    "nature/Garden.jpg",      "nature/GreenMeadow.jpg",
    "nature/LadyBird.jpg",    "nature/RainDrops.jpg",
    "nature/Storm.jpg",       "nature/TwoWings.jpg",
    "nature/Wood.jpg",        "nature/YellowFlower.jpg",
    "abstract/Elephants.jpg", "desktop/GreenTraditional.jpg",
};

const char *const kNotes[] = {
    "Early light over the water, before anyone else was up.",
    "Taken from the path behind the house; the wind had just dropped.",
    "Grandmother's favourite. We framed a copy for her birthday in the spring.",
};

Photograph prepare(const QString &path)
{
    Photograph photo;
    photo.path = path;
    photo.name = QFileInfo(path).completeBaseName();
    EngineBitmap bitmap;
    LoadOptions options;
    options.targetSize = QSize(800, 600);
    EXPECT_EQ(engine::loadFile(path, &bitmap, options), EngineSuccess) << path.toStdString();
    CPicData decoded;
    decoded.setBitmap(std::move(bitmap));
    EXPECT_TRUE(decoded.resize(800, 600, false, false));
    EXPECT_TRUE(compressToKind(decoded, PicKindJpeg, 8, 0));
    photo.image = std::move(decoded);
    EXPECT_TRUE(makeThumbnail(photo.image, photo.thumbnail));
    return photo;
}

} // namespace

const std::vector<Photograph> &photographs()
{
    static std::vector<Photograph> photos = [] {
        std::vector<Photograph> list;
        for (const char *file : kPhotographFiles) {
            const QString path =
                QStringLiteral("/usr/share/backgrounds/mate/") + QString::fromLatin1(file);
            if (QFileInfo::exists(path))
                list.push_back(prepare(path));
        }
        return list;
    }();
    return photos;
}

QString buildAlbum(const QString &dbPath, const QString &name, qint16 type, int count)
{
    const QString albumId = addAlbum(dbPath, name, type);
    fillAlbum(dbPath, albumId, count);
    return albumId;
}

void fillAlbum(const QString &dbPath, const QString &albumId, int count)
{
    const std::vector<Photograph> &photos = photographs();
    if (photos.empty() || count <= 0)
        return;
    Database db;
    db.open(dbPath);
    {
        CPicInfoSet records(&db);
        CVTPicSet images(&db);
        CAlbumPicSet links(&db);
        const StoreSets sets{records, images, links};
        Transaction transaction(db);
        for (int i = 0; i < count; ++i) {
            const Photograph &photo = photos[std::size_t(i) % photos.size()];
            PictureRecord record;
            const int round = i / int(photos.size());
            record.name =
                round == 0 ? photo.name : QStringLiteral("%1 %2").arg(photo.name).arg(round + 1);
            if (i % 3 == 1)
                record.description = QString::fromUtf8(kNotes[(i / 3) % 3]);
            record.source = photo.path;
            record.sourceType = SourceFile;
            record.dateCreated = QDateTime(QDate(2019, 6, 1).addDays(i), QTime(10, 30));
            StoredPicture stored;
            if (!storeNewPicture(sets, albumId, record, photo.image, StoreOptions(), false,
                                 &stored)) {
                ADD_FAILURE() << "storing picture " << i;
                break;
            }
            if (!images.write(stored.picId, CVTPicSet::ImageThumbnail, StoreOptions::thumbnail(),
                              photo.thumbnail)) {
                ADD_FAILURE() << "storing thumbnail " << i;
                break;
            }
        }
        transaction.commit();
    }
    db.close();
}

bool settle(CAlbumBaseView *view, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!view->picturesPending() && !view->isTransitionRunning() &&
            view->pendingTransition() == 0) {
            QCoreApplication::processEvents();
            if (!view->picturesPending())
                return true;
        }
        QTest::qWait(5);
    }
    return false;
}

QImage onScreen(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    const QPixmap shot = window->screen()->grabWindow(window->winId(), at.x(), at.y(),
                                                      widget->width(), widget->height());
    return shot.toImage().convertToFormat(QImage::Format_RGB32);
}

void ViewFixture::SetUp()
{
    useAlbumStrings();
    m_messages = std::make_unique<MessageCapture>();
    CAlbumBaseView::setTransitionsEnabled(false);
    ASSERT_TRUE(m_dir.isValid());
    m_dbPath = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
    createDatabase(m_dbPath);
}

void ViewFixture::TearDown()
{
    CAlbumBaseView::setDragRunner({});
    CAlbumBaseView::setTransitionsEnabled(true);
    m_frames.clear();
    m_docs.clear();
    QGuiApplication::clipboard()->clear();
    m_messages.reset();
}

CAlbumDoc *ViewFixture::openDocument(const QString &albumId)
{
    auto doc = std::make_unique<CAlbumDoc>();
    EXPECT_EQ(statusOf(doc->openAlbum(m_dbPath, albumId)), S_OK);
    m_docs.push_back(std::move(doc));
    return m_docs.back().get();
}

CMainFrame *ViewFixture::openWindow(CAlbumDoc *document, int viewCode, const QSize &size)
{
    auto frame = std::make_unique<CMainFrame>(document);
    CAlbumBaseView *view = CAlbumBaseView::create(viewCode, document, frame.get());
    frame->setView(view);
    CAlbumBaseView::installCommands(frame.get());
    frame->show();
    // The view gets exactly the size asked for, whatever the frame's menus take.
    view->setFixedSize(size);
    frame->adjustSize();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    // Window shortcuts go to the newest window, as they would to the one the user works in.
    frame->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    view->initialize();
    EXPECT_TRUE(settle(view));
    m_frames.push_back(std::move(frame));
    return m_frames.back().get();
}

CAlbumBaseView *ViewFixture::viewOf(CMainFrame *frame) const
{
    return qobject_cast<CAlbumBaseView *>(frame->view());
}

QStringList ViewFixture::linkRows(const QString &albumId) const
{
    return rows(m_dbPath,
                QStringLiteral("SELECT PICID, ORDERINDEX FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                               "ORDER BY ORDERINDEX"),
                {albumId});
}

int ViewFixture::pictureRecordCount() const
{
    return countRows(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO"));
}

} // namespace lumora::test
