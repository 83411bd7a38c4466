// Dragging pictures between real album processes under a real X server: the mouse is driven with
// xdotool, the windows find their pictures on screen by colour, and what happened is read from
// the database files.

#include "albumtest.h"

#include "database/database.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

// Generous: the machine may be busy with other builds.
constexpr int kWindowMs = 60000;
constexpr int kDropMs = 60000;
// How long a drag that nobody saw may take to show before it is tried again.
constexpr int kUnseenDragMs = 15000;

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QString xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// A picture of one flat colour, stored with its thumbnail.
QString storeFlatPicture(const QString &dbPath, const QString &albumId, const QString &name,
                         QRgb colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    EngineBitmap bitmap;
    EXPECT_EQ(bitmap.setImage(image, 24), EngineSuccess);
    CPicData picture;
    picture.setBitmap(std::move(bitmap));
    PictureRecord record;
    record.name = name;
    record.sourceType = 3;
    record.dateCreated = Database::now();
    Database db;
    db.open(dbPath);
    StoredPicture stored;
    EXPECT_TRUE(storeNewPicture(db, albumId, record, picture, StoreOptions(), true, &stored));
    db.close();
    return stored.picId;
}

QStringList albumPictures(const QString &dbPath, const QString &albumId)
{
    return rows(dbPath,
                QStringLiteral("SELECT PICID FROM VT_ALBUMPICS WHERE ALBUMID = ? ORDER BY "
                               "ORDERINDEX"),
                {albumId});
}

QStringList albumPictureNames(const QString &dbPath, const QString &albumId)
{
    return rows(dbPath,
                QStringLiteral("SELECT p.NAME FROM VT_ALBUMPICS a JOIN VT_PICINFO p ON "
                               "p.PICID = a.PICID WHERE a.ALBUMID = ? ORDER BY a.ORDERINDEX"),
                {albumId});
}

bool hasRecord(const QString &dbPath, const QString &picId)
{
    return countRows(dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO WHERE PICID = ?"),
                     {picId}) == 1;
}

QRgb pixelAt(const QPoint &point)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, point.x(), point.y(), 1, 1)
        .toImage()
        .pixel(0, 0);
}

// One album window in a process of its own, placed where the test wants it.
class AlbumWindow
{
public:
    AlbumWindow(const QString &dbPath, const QString &albumId, const QRect &place) : m_place(place)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(binDir() + QStringLiteral("/album"), {dbPath, albumId});
    }
    ~AlbumWindow()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    // Waits for the window, moves it into its place and waits until it is there.
    bool show()
    {
        if (!m_process.waitForStarted(kWindowMs))
            return false;
        const QString pid = QString::number(m_process.processId());
        if (!waitFor(
                [&] {
                    m_window = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), pid})
                                   .section(QLatin1Char('\n'), 0, 0);
                    return !m_window.isEmpty();
                },
                kWindowMs))
            return false;
        return waitFor(
            [&] {
                xdotool({QStringLiteral("windowsize"), m_window, QString::number(m_place.width()),
                         QString::number(m_place.height())});
                xdotool({QStringLiteral("windowmove"), m_window, QString::number(m_place.x()),
                         QString::number(m_place.y())});
                return geometry() == m_place;
            },
            kWindowMs);
    }

    QRect geometry() const
    {
        const QString shell =
            xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_window});
        QMap<QString, int> values;
        for (const QString &line : shell.split(QLatin1Char('\n')))
            values.insert(line.section(QLatin1Char('='), 0, 0),
                          line.section(QLatin1Char('='), 1).toInt());
        return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                     values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
    }

    // A point in the window's page, away from its menu and header.
    QPoint dropPoint() const { return m_place.center() + QPoint(0, 40); }

    // Where the picture of this flat colour shows in the window (its centre), once it does.
    std::optional<QPoint> find(QRgb colour) const
    {
        std::optional<QPoint> found;
        waitFor(
            [&] {
                found = findOnScreen(colour);
                return found.has_value();
            },
            kWindowMs);
        return found;
    }

private:
    std::optional<QPoint> findOnScreen(QRgb colour) const
    {
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
        const QRect area = m_place.intersected(screen.rect());
        qint64 sumX = 0;
        qint64 sumY = 0;
        int n = 0;
        QRect box;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                const QRgb p = line[x];
                if (qAbs(qRed(p) - qRed(colour)) < 24 && qAbs(qGreen(p) - qGreen(colour)) < 24 &&
                    qAbs(qBlue(p) - qBlue(colour)) < 24) {
                    sumX += x;
                    sumY += y;
                    ++n;
                    box |= QRect(x, y, 1, 1);
                }
            }
        }
        // One thumbnail: not a stray pixel of the window's art, nor two of them while the
        // page turns.
        if (n < 900 || box.width() > 320 || box.height() > 320)
            return std::nullopt;
        return QPoint(int(sumX / n), int(sumY / n));
    }

    QProcess m_process;
    QRect m_place;
    QString m_window;
};

// A real drag with the left button: press, a few steps out of the source, a rest over the
// target (so that it can answer the pointer), release.
void drag(const QPoint &from, const QPoint &to)
{
    QStringList steps{QStringLiteral("mousemove"), QString::number(from.x()),
                      QString::number(from.y()),   QStringLiteral("sleep"),
                      QStringLiteral("0.3"),       QStringLiteral("mousedown"),
                      QStringLiteral("1")};
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) {
        const QPoint p = from + (to - from) * i / kSteps;
        steps << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
              << QString::number(p.x()) << QString::number(p.y());
    }
    for (int i = 0; i < 4; ++i) {
        steps << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove")
              << QString::number(to.x() + (i % 2) * 3) << QString::number(to.y() + (i % 2) * 3);
    }
    steps << QStringLiteral("sleep") << QStringLiteral("0.5") << QStringLiteral("mouseup")
          << QStringLiteral("1");
    xdotool(steps);
}

// Drags until something happened (a drop the target never heard of changes nothing, and then
// the pointer was simply too quick for a busy machine), then waits for `done`.
bool dragUntil(const QPoint &from, const QPoint &to, const std::function<bool()> &unchanged,
               const std::function<bool()> &done)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        drag(from, to);
        if (waitFor([&] { return !unchanged(); }, kUnseenDragMs))
            break;
    }
    return waitFor(done, kDropMs);
}

class DragBetweenProcesses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useAlbumStrings();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("offscreen"))
            << "needs a real X server";
        m_db = m_dir.filePath(QStringLiteral("Mnemo.mdb"));
        m_otherDb = m_dir.filePath(QStringLiteral("Other.mdb"));
        createDatabase(m_db);
        createDatabase(m_otherDb);
    }

    QTemporaryDir m_dir;
    QString m_db;
    QString m_otherDb;
};

constexpr QRgb kMagenta = qRgb(250, 0, 250);
constexpr QRgb kCyan = qRgb(0, 240, 240);
constexpr QRgb kYellow = qRgb(250, 230, 0);

TEST_F(DragBetweenProcesses, AMoveEndsInTheTargetAnotherDatabaseCopiesAFailedDropDeletesNothing)
{
    const QString sourceAlbum = addAlbum(m_db, QStringLiteral("Source"));
    const QString targetAlbum = addAlbum(m_db, QStringLiteral("Target"));
    const QString otherAlbum = addAlbum(m_otherDb, QStringLiteral("Elsewhere"));
    const QString cyan = storeFlatPicture(m_db, sourceAlbum, QStringLiteral("Cyan"), kCyan);
    const QString yellow = storeFlatPicture(m_db, sourceAlbum, QStringLiteral("Yellow"), kYellow);
    const QString magenta =
        storeFlatPicture(m_db, sourceAlbum, QStringLiteral("Magenta"), kMagenta);
    const int records = countRows(m_db, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO"));

    AlbumWindow source(m_db, sourceAlbum, QRect(0, 0, 940, 1000));
    AlbumWindow target(m_db, targetAlbum, QRect(960, 0, 940, 500));
    AlbumWindow other(m_otherDb, otherAlbum, QRect(960, 540, 940, 500));
    ASSERT_TRUE(source.show());
    ASSERT_TRUE(target.show());
    ASSERT_TRUE(other.show());

    // The default effect between two windows of one database: a move. The copy is in the
    // target, the original gone from the source (deleted outright: the target has its copy).
    {
        const std::optional<QPoint> from = source.find(kCyan);
        ASSERT_TRUE(from);
        const bool moved = dragUntil(
            *from, target.dropPoint(),
            [&] {
                return albumPictures(m_db, targetAlbum).isEmpty() &&
                       albumPictures(m_db, sourceAlbum).contains(cyan);
            },
            [&] {
                return albumPictureNames(m_db, targetAlbum) == QStringList{"Cyan"} &&
                       !albumPictures(m_db, sourceAlbum).contains(cyan);
            });
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifactPath(QStringLiteral("album-drag-move.png")), "PNG");
        EXPECT_TRUE(moved) << "target "
                           << albumPictureNames(m_db, targetAlbum).join(", ").toStdString()
                           << "; source "
                           << albumPictureNames(m_db, sourceAlbum).join(", ").toStdString();
        EXPECT_EQ(albumPictures(m_db, sourceAlbum), QStringList({yellow, magenta}));
        EXPECT_FALSE(hasRecord(m_db, cyan));
        EXPECT_EQ(countRows(m_db, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")), records);
    }

    // Onto a window of another database: a copy there, and the source keeps its picture.
    const auto copiedElsewhere = [&](int n) {
        return [&, n] { return albumPictureNames(m_otherDb, otherAlbum).size() == n; };
    };
    {
        const std::optional<QPoint> from = source.find(kYellow);
        ASSERT_TRUE(from);
        const bool copied = dragUntil(
            *from, other.dropPoint(),
            [&] {
                return albumPictures(m_otherDb, otherAlbum).isEmpty() &&
                       albumPictures(m_db, sourceAlbum).contains(yellow);
            },
            copiedElsewhere(1));
        EXPECT_TRUE(copied);
        EXPECT_EQ(albumPictures(m_db, sourceAlbum), QStringList({yellow, magenta}));
        EXPECT_TRUE(hasRecord(m_db, yellow));
    }

    // A drop the target cannot carry out (the stored image went away after the source showed
    // it) deletes nothing. The source has finished with that drag once its next one, a copy
    // into the other database, has arrived.
    {
        Database db;
        db.open(m_db);
        db.exec(QStringLiteral("DELETE FROM VT_BLOB WHERE BLOB_PERSON_ID = ?"), {magenta});
        db.close();
        const std::optional<QPoint> from = source.find(kMagenta);
        const std::optional<QPoint> selected = source.find(kYellow);
        ASSERT_TRUE(from && selected);
        // The press selects the picture: its caption takes the selected one's colour.
        const QPoint caption(-25, 95);
        const QRgb selectedCaption = pixelAt(*selected + caption);
        ASSERT_NE(pixelAt(*from + caption), selectedCaption);
        drag(*from, target.dropPoint());
        EXPECT_TRUE(waitFor([&] { return pixelAt(*from + caption) == selectedCaption; }, kDropMs))
            << "the drag did not start";
        const std::optional<QPoint> next = source.find(kYellow);
        ASSERT_TRUE(next);
        EXPECT_TRUE(dragUntil(
            *next, other.dropPoint(),
            [&] { return albumPictures(m_otherDb, otherAlbum).size() == 1; }, copiedElsewhere(2)));
        EXPECT_EQ(albumPictures(m_db, sourceAlbum), QStringList({yellow, magenta}));
        EXPECT_TRUE(hasRecord(m_db, magenta));
        EXPECT_EQ(albumPictureNames(m_db, targetAlbum), QStringList{"Cyan"});
    }

    // Within one window the picture moves to its new place (one link row rewritten) and stays.
    {
        const std::optional<QPoint> from = source.find(kMagenta);
        const std::optional<QPoint> onto = source.find(kYellow);
        ASSERT_TRUE(from && onto);
        EXPECT_TRUE(dragUntil(
            *from, *onto,
            [&] {
                return albumPictures(m_db, sourceAlbum) == QStringList({yellow, magenta});
            },
            [&] {
                return albumPictures(m_db, sourceAlbum) == QStringList({magenta, yellow});
            }));
        EXPECT_TRUE(hasRecord(m_db, magenta));
        EXPECT_EQ(countRows(m_db, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO")), records);
        EXPECT_TRUE(source.find(kYellow)); // the page drawn again
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            artifactPath(QStringLiteral("album-drag-end.png")), "PNG");
    }
}

} // namespace
