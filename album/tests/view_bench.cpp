// How much the Small view adds to the bare cost of its pictures: an album of 10,000 pictures with
// stored thumbnails, shown in a 1920 x 1080 Small view. Measures the time to the first fully
// painted page and to page forward through 100 pages, each against reading and decoding the same
// thumbnails in the same run, and the memory the paging takes beyond the picture cache.
//
//   view_bench [PICTURES [PAGES [ROUNDS]]]   (default 10000 100 5)
#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/picitem.h"
#include "album/thumbview.h"
#include "app/program.h"
#include "database/database.h"
#include "display/picturecache.h"
#include "display/picturedecoder.h"
#include "imaging/engine.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;

namespace {

const char *const kPhotographs[] = {
    "nature/Aqua.jpg",        "nature/Blinds.jpg",
    "nature/Dune.jpg",        "nature/FreshFlower.jpg",
    "nature/Garden.jpg",      "nature/GreenMeadow.jpg",
    "nature/LadyBird.jpg",    "nature/RainDrops.jpg",
    "nature/Storm.jpg",       "nature/TwoWings.jpg",
    "nature/Wood.jpg",        "nature/YellowFlower.jpg",
    "abstract/Elephants.jpg", "desktop/GreenTraditional.jpg",
};

double residentMegabytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(f, "%ld %ld", &size, &resident);
    std::fclose(f);
    return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// The album: every picture stores a photograph's thumbnail as image 2 (and, since the Small view
// never reads it, the same small JPEG as image 0).
QString buildDatabase(const QString &path, int count)
{
    std::vector<CPicData> thumbnails;
    for (const char *file : kPhotographs) {
        const QString photo = QStringLiteral("/usr/share/backgrounds/mate/") + QLatin1String(file);
        EngineBitmap bitmap;
        LoadOptions options;
        options.targetSize = QSize(400, 300);
        if (engine::loadFile(photo, &bitmap, options) != EngineSuccess)
            continue;
        CPicData image;
        image.setBitmap(std::move(bitmap));
        CPicData thumbnail;
        if (makeThumbnail(image, thumbnail))
            thumbnails.push_back(std::move(thumbnail));
    }
    if (thumbnails.empty())
        return QString();

    Database db;
    db.create(path);
    QString albumId;
    {
        CAlbumSet albums(&db);
        albums.ensureDeletedAlbum();
        AlbumRecord album;
        album.name = QStringLiteral("Ten thousand");
        albums.appendAlbum(album, albumId);
    }
    CPicInfoSet records(&db);
    CVTPicSet images(&db);
    CAlbumPicSet links(&db);
    const StoreSets sets{records, images, links};
    Transaction transaction(db);
    for (int i = 0; i < count; ++i) {
        const CPicData &thumbnail = thumbnails[std::size_t(i) % thumbnails.size()];
        PictureRecord record;
        record.name = QStringLiteral("Picture %1").arg(i + 1);
        record.sourceType = SourceFile;
        StoredPicture stored;
        if (!storeNewPicture(sets, albumId, record, thumbnail, StoreOptions(), false, &stored) ||
            !images.write(stored.picId, CVTPicSet::ImageThumbnail, StoreOptions::thumbnail(),
                          thumbnail))
            return QString();
    }
    transaction.commit();
    records.close();
    images.close();
    links.close();
    db.close();
    return albumId;
}

// Reading and decoding the thumbnails of the pages, as the cache would, and nothing else; with
// `finish`, also shrunk and prepared for the screen as the Small view's display mode asks.
double bareMs(CAlbumDoc &doc, const std::vector<int> &pages, int perPage, const QSize &target,
              bool finish = false)
{
    QElapsedTimer clock;
    clock.start();
    for (int first : pages) {
        for (int i = first; i < std::min(first + perPage, doc.count()); ++i) {
            CPicData picture;
            doc.vtPicSet()->read(doc.itemAt(i)->picId(), kStoredThumbnail, picture);
            picture.decompress(target);
            if (finish) {
                if (picture.width() > target.width() || picture.height() > target.height())
                    picture.resize(target.width(), target.height(), false, false);
                picture.prepareForDisplay(nullptr, nullptr, true);
            }
        }
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// The same pictures through the picture cache alone (read, decode, shrink, prepare), not drawn.
double cacheMs(CAlbumDoc &doc, const std::vector<int> &pages, int perPage)
{
    QElapsedTimer clock;
    clock.start();
    for (int first : pages) {
        for (int i = first; i < std::min(first + perPage, doc.count()); ++i)
            doc.getCachedPicture(doc.itemAt(i)->picId());
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

// Until every picture of the page is drawn and on the screen, through the window's loop as
// after a key press.
void paintPage(CAlbumBaseView &view)
{
    view.update();
    QCoreApplication::processEvents();
    // Waiting as the window's loop does: asleep until the next event (a timer, a picture
    // decoded on another thread).
    while (view.picturesPending())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The last pictures' paint.
    QCoreApplication::processEvents();
}

// The Small view's rounds on the album; false when it cannot be shown.
bool measureView(const QString &path, const QString &albumId, int turns, int rounds)
{
    CAlbumDoc doc;
    if (doc.openAlbum(path, albumId) != DocResult::Done) {
        std::fprintf(stderr, "view_bench: could not open the album\n");
        return false;
    }
    CAlbumBaseView::setTransitionsEnabled(false);
    CThumbView view(&doc);
    view.setFixedSize(1920, 1080);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    view.initialize();
    const int perPage = view.perPage();
    const DisplayMode mode = doc.pictureCache()->displayMode();
    const QSize target(mode.width, mode.height);

    // The pages shown: the first, then 100 turns forward (back to the start after the end).
    std::vector<int> turnPages;
    for (int i = 1, first = 0; i <= turns; ++i) {
        first += perPage;
        if (first >= doc.count())
            first = 0;
        turnPages.push_back(first);
    }
    std::printf("Small view 1920 x 1080: %d pictures a page, cache budget %lld bytes\n", perPage,
                static_cast<long long>(doc.pictureCache()->budget()));

    // Everything read once, so that neither side pays for the file system.
    bareMs(doc, {0}, doc.count(), target);

    // The sides are measured page by page in turn, the order alternating, so that a slow
    // moment of the machine falls on both and neither profits from the other having just
    // read the same pictures.
    struct Sides
    {
        double bare = 0;
        double finished = 0;
        double cache = 0;
        double view = 0;
    };
    qsizetype cacheUsed = 0;
    auto measurePage = [&](int first, bool viewFirst, bool firstPage, Sides &sides) {
        auto view_ = [&] {
            doc.emptyCache();
            QElapsedTimer timer;
            timer.start();
            if (firstPage || first == 0)
                view.firstPage();
            else
                view.nextPage();
            paintPage(view);
            sides.view += double(timer.nsecsElapsed()) / 1e6;
            cacheUsed = std::max(cacheUsed, doc.pictureCache()->used());
        };
        auto others = [&] {
            sides.bare += bareMs(doc, {first}, perPage, target);
            if (firstPage)
                return;
            sides.finished += bareMs(doc, {first}, perPage, target, true);
            doc.emptyCache();
            sides.cache += cacheMs(doc, {first}, perPage);
            doc.emptyCache();
        };
        if (viewFirst) {
            view_();
            others();
        } else {
            others();
            view_();
        }
    };

    std::vector<double> firstRatios;
    std::vector<double> pagingRatios;
    std::vector<double> overFinished;
    double memoryGrowth = 0;
    const int firstRepeats = 5;
    for (int round = 0; round < rounds; ++round) {
        // The first page, shown again and again from another page with an empty cache.
        Sides first;
        for (int i = 0; i < firstRepeats; ++i) {
            view.setFirstIndex(perPage);
            paintPage(view);
            measurePage(0, i % 2 == 0, true, first);
        }

        // Paging forward from the first page.
        view.setFirstIndex(0);
        paintPage(view);
        doc.emptyCache();
        const double before = residentMegabytes();
        Sides paging;
        for (std::size_t i = 0; i < turnPages.size(); ++i)
            measurePage(turnPages[i], i % 2 == 1, false, paging);
        memoryGrowth = std::max(memoryGrowth, residentMegabytes() - before);

        firstRatios.push_back(first.view / first.bare);
        pagingRatios.push_back(paging.view / paging.bare);
        overFinished.push_back(paging.view / paging.finished);
        std::printf("round %d: first page %.1f ms (bare %.1f ms, ratio %.2f); %d pages %.0f ms "
                    "(bare %.0f ms, ratio %.2f)\n"
                    "         of which: shrunk and prepared %.0f ms (ratio %.2f), through the "
                    "picture cache %.0f ms (ratio %.2f); resident memory %.0f MB\n",
                    round + 1, first.view / firstRepeats, first.bare / firstRepeats,
                    first.view / first.bare, turns, paging.view, paging.bare,
                    paging.view / paging.bare, paging.finished, paging.finished / paging.bare,
                    paging.cache, paging.cache / paging.bare, residentMegabytes());
    }
    std::sort(firstRatios.begin(), firstRatios.end());
    std::sort(pagingRatios.begin(), pagingRatios.end());
    std::sort(overFinished.begin(), overFinished.end());
    std::printf(
        "median ratio to bare decoding: first page %.2f, paging %.2f (goal: at most 1.25)\n",
        firstRatios[firstRatios.size() / 2], pagingRatios[pagingRatios.size() / 2]);
    std::printf("median ratio of paging to decoding, shrinking and preparing as the display mode "
                "asks: %.2f\n",
                overFinished[overFinished.size() / 2]);
    std::printf("memory: cache used at most %lld of %lld bytes; resident memory grew %.1f MB "
                "while paging\n",
                static_cast<long long>(cacheUsed),
                static_cast<long long>(doc.pictureCache()->budget()), memoryGrowth);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ProgramInfo info;
    info.binaryName = QStringLiteral("view_bench");
    info.title = QStringLiteral("Lumora Portfolio");
    info.description = QStringLiteral("Lumora Portfolio");
    initProgramIdentity(info);
    StringTable::setProgramStrings(programStrings, programStrings_count);
    UserMessage::initialize();

    const QStringList args = app.arguments();
    const int count = args.size() > 1 ? args[1].toInt() : 10000;
    const int turns = args.size() > 2 ? args[2].toInt() : 100;
    const int rounds = args.size() > 3 ? args[3].toInt() : 5;

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mnemo.mdb"));
    QElapsedTimer clock;
    clock.start();
    const QString albumId = buildDatabase(path, count);
    if (albumId.isEmpty()) {
        std::fprintf(stderr, "view_bench: could not build the album\n");
        return 1;
    }
    std::printf("album of %d pictures built in %.1f s (%.0f MB)\n", count,
                double(clock.elapsed()) / 1000.0,
                double(QFileInfo(path).size()) / (1024.0 * 1024.0));

    // The view as it is (its pictures decoded on several threads), then with a single decoder
    // thread: the painting's own cost, with the decoding's work the same as the bare side's.
    const int threads = PictureDecoder::threadCount();
    for (const int decoders : {threads, 1}) {
        PictureDecoder::setThreadCount(decoders);
        std::printf("\n%d decoder thread%s:\n", decoders, decoders == 1 ? "" : "s");
        if (!measureView(path, albumId, turns, rounds))
            return 1;
        if (threads == 1)
            break;
    }
    return 0;
}
