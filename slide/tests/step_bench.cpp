// How long a step of the slide show takes with 24-megapixel photographs (6000 x 4000 JPEG) on a
// full screen: with the next picture read ahead on the decoder threads, as the show runs, and
// without (the picture taken out of the cache before the step), and a show with the delay at 0
// driven by its own 250 ms timer. A step is everything from the command to the picture painted.
// Run it under a real X server at the size to measure:
//
//   scripts/run-test --xvfb build/release/bin/slide_step_bench [PICTURES [STEPS]]  (default 8 24)
#include "slidetest.h"

#include "app/program.h"
#include "display/picturecache.h"
#include "imaging/usermessage.h"
#include "slide/slidedoc.h"
#include "slide/slideframe.h"
#include "slide/slideview.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

const char *const kPhotographs[] = {
    "/usr/share/backgrounds/mate/nature/Aqua.jpg",
    "/usr/share/backgrounds/mate/nature/Wood.jpg",
    "/usr/share/backgrounds/mate/nature/GreenMeadow.jpg",
    "/usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg",
};

QByteArray photograph24Mp(const char *path)
{
    QImage image(QString::fromLatin1(path));
    if (image.isNull())
        image = QImage(640, 480, QImage::Format_RGB32);
    image = image.convertToFormat(QImage::Format_RGB32)
                .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Grain, as a camera's picture has: an enlarged photograph alone compresses far better than
    // a real one and so decodes faster.
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int n = int(seed >> 27) - 16;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

template <class Condition> bool runUntil(Condition condition, int ms)
{
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return condition();
}

struct Figures
{
    std::vector<double> steps; // milliseconds
    int notReady = 0;          // steps whose picture had not arrived yet
    void print(const char *what) const
    {
        if (steps.empty())
            return;
        std::vector<double> sorted = steps;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-46s steps %3zu  median %7.1f ms  longest %7.1f ms  not ready %d\n", what,
                    sorted.size(), sorted[sorted.size() / 2], sorted.back(), notReady);
    }
};

double timedStep(CSlideView *view)
{
    QElapsedTimer clock;
    clock.start();
    view->advance(true);
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ProgramInfo info;
    info.binaryName = QStringLiteral("slide_step_bench");
    info.title = QStringLiteral("Lumora Slide Bench");
    info.description = info.title;
    initProgramIdentity(info);
    UserMessage::initialize();
    useSlideStrings();
    const int pictures = argc > 1 ? std::max(2, atoi(argv[1])) : 8;
    const int steps = argc > 2 ? std::max(1, atoi(argv[2])) : 24;

    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("Mnemo.mdb"));
    createDatabase(db);
    const QString album = addAlbum(db, QStringLiteral("Large photographs"));
    std::vector<QByteArray> jpegs;
    for (const char *path : kPhotographs)
        jpegs.push_back(photograph24Mp(path));
    for (int i = 0; i < pictures; ++i)
        addJpegPicture(db, album, jpegs[size_t(i) % jpegs.size()]);
    const QSize screen = QGuiApplication::primaryScreen()->size() *
                         QGuiApplication::primaryScreen()->devicePixelRatio();
    std::printf("%d pictures of 6000 x 4000 (JPEG, %.1f MB on average) on a %d x %d screen, %d "
                "decoder threads\n",
                pictures,
                double(jpegs[0].size() + jpegs[1].size() + jpegs[2].size() + jpegs[3].size()) / 4 /
                    1e6,
                screen.width(), screen.height(), PictureDecoder::threadCount());

    CSlideFrame frame;
    CSlideDoc *doc = frame.document();
    CSlideView *view = frame.view();
    if (doc->showAlbum(db, album, QStringLiteral("Large photographs")) !=
        CSlideDoc::ShowResult::Shown) {
        std::fprintf(stderr, "the album could not be shown\n");
        return 1;
    }
    // Stepped by this program, round and round (the profile's settings were loaded by the show).
    doc->properties()->setValues({5000, true, false});
    runUntil([&] { return frame.isVisible(); }, 2000);

    // As the show runs: the pause between steps lets the idle work read the next one ahead.
    Figures ahead;
    double longestReadAhead = 0;
    for (int i = 0; i < steps; ++i) {
        const int next = (view->currentIndex() + 1) % doc->count();
        QElapsedTimer wait;
        wait.start();
        runUntil([&] { return doc->isLoaded(next); }, 10000);
        longestReadAhead = std::max(longestReadAhead, double(wait.nsecsElapsed()) / 1e6);
        ahead.notReady += doc->isLoaded(next) ? 0 : 1;
        ahead.steps.push_back(timedStep(view));
    }

    // The same steps with the next picture taken out of the cache first.
    Figures cold;
    for (int i = 0; i < steps; ++i) {
        const int next = (view->currentIndex() + 1) % doc->count();
        runUntil([&] { return !doc->pictureSource().isPrefetching(); }, 10000);
        doc->pictureSource().cache()->remove(doc->pictures()[next]);
        cold.notReady += 1;
        cold.steps.push_back(timedStep(view));
    }

    // Delay 0: a step at every tick of 250 ms, so the read ahead has only that long. The steps
    // are taken here on the same beat as the show's timer takes them (tick() is advance(true)).
    Figures ticking;
    QTimer beat;
    beat.setInterval(CSlideView::kTickMs);
    QObject::connect(&beat, &QTimer::timeout, view, [&] {
        const int next = (view->currentIndex() + 1) % doc->count();
        ticking.notReady += doc->isLoaded(next) ? 0 : 1;
        ticking.steps.push_back(timedStep(view));
    });
    beat.start();
    runUntil([&] { return int(ticking.steps.size()) >= steps; }, steps * 2000 + 10000);
    beat.stop();

    ahead.print("read ahead (the show as it runs)");
    std::printf("%-46s longest wait for a picture read ahead %.1f ms\n", "", longestReadAhead);
    cold.print("not read ahead (decoded in the step)");
    ticking.print("delay 0 (a step every 250 ms)");
    return 0;
}
