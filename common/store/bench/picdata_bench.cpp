// Pictures for thumbnails and the screen are decoded at a reduced size: decoding a photograph
// for a 200 x 143 thumbnail, against decoding it whole and then shrinking it. Goal for baseline
// JPEG (what cameras write): a ratio of at most 0.35. Progressive files are measured too; for
// them the entropy decoding of every scan dominates. Also the colour adjustment of a whole
// photograph and the stream round trip.
#include "store/picdata.h"

#include <QBuffer>
#include <QDataStream>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace lumora;

namespace {

struct Photo
{
    QByteArray bytes;
    QString name;
    QSize size;
};

// Whether a JPEG is progressive: its frame marker is SOF2. Progressive files need every scan
// entropy-decoded whatever the output size, so reduced decoding gains little on them.
bool isProgressive(const QByteArray &jpeg)
{
    const auto *p = reinterpret_cast<const uchar *>(jpeg.constData());
    qsizetype i = 2;
    while (i + 4 <= jpeg.size()) {
        if (p[i] != 0xff)
            return false;
        const uchar marker = p[i + 1];
        if (marker == 0xc2)
            return true;
        if (marker == 0xc0 || marker == 0xc1 || marker == 0xda)
            return false;
        i += 2 + ((p[i + 2] << 8) | p[i + 3]);
    }
    return false;
}

// 0: the largest baseline JPEG photograph of the desktop backgrounds (as cameras write them);
// 1: the largest progressive one. A generated photograph stands in for a missing one.
const Photo &photo(int which)
{
    static const std::vector<Photo> photos = [] {
        std::vector<Photo> best(2);
        QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate"), {QStringLiteral("*.jpg")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            FileInfo info;
            if (engine::fileInfo(path, &info) != EngineSuccess)
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = f.readAll();
            Photo &slot = best[isProgressive(bytes) ? 1 : 0];
            if (qint64(info.width) * info.height > qint64(slot.size.width()) * slot.size.height())
                slot = {bytes, path, QSize(info.width, info.height)};
        }
        for (Photo &p : best) {
            if (!p.bytes.isEmpty())
                continue;
            QImage image(3000, 2000, QImage::Format_RGB888);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
            EngineBitmap bitmap;
            bitmap.setImage(image);
            engine::saveMemory(bitmap, &p.bytes, FormatJpeg420, 24, 20);
            p.name = QStringLiteral("generated 3000 x 2000 (baseline)");
            p.size = image.size();
        }
        return best;
    }();
    return photos[size_t(which)];
}

const QSize kThumbnail(200, 143);

void BM_ThumbnailAtTargetSize(benchmark::State &state)
{
    for (auto _ : state) {
        CPicData p;
        p.setFileBytes(photo(int(state.range(0))).bytes);
        if (!p.decompress(kThumbnail) ||
            !p.resize(kThumbnail.width(), kThumbnail.height(), false, false))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(p.size());
    }
}

void BM_ThumbnailFromFullDecode(benchmark::State &state)
{
    for (auto _ : state) {
        CPicData p;
        p.setFileBytes(photo(int(state.range(0))).bytes);
        if (!p.decompress() || !p.resize(kThumbnail.width(), kThumbnail.height(), false, false))
            state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(p.size());
    }
}

void BM_AdjustWholePhotograph(benchmark::State &state)
{
    CPicData decoded;
    decoded.setFileBytes(photo(int(state.range(0))).bytes);
    decoded.decompress();
    ColorAdjust a;
    a.brightness = 10;
    a.contrast = 20;
    a.gammaG = 1.2f;
    a.scaleRG = 0.1f;
    for (auto _ : state) {
        CPicData p;
        p.copyFrom(decoded);
        if (!p.adjust(a))
            state.SkipWithError("adjusting failed");
    }
    state.SetItemsProcessed(state.iterations() * decoded.width() * decoded.height());
}

void BM_StreamRoundTrip(benchmark::State &state)
{
    CPicData p;
    p.setFileBytes(photo(int(state.range(0))).bytes);
    for (auto _ : state) {
        QByteArray bytes = p.toStreamBytes();
        QDataStream in(bytes);
        CPicData back;
        back.load(in);
        benchmark::DoNotOptimize(back.byteSize());
    }
    state.SetBytesProcessed(state.iterations() * photo(int(state.range(0))).bytes.size());
}

BENCHMARK(BM_ThumbnailAtTargetSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ThumbnailFromFullDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_AdjustWholePhotograph)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_StreamRoundTrip)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(1.0);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            std::string name = run.benchmark_name();
            // "BM_Name/0/min_time:1.000" -> "BM_Name/0"
            m_times[name.substr(0, name.find('/', name.find('/') + 1))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string &name) const
    {
        const auto it = m_times.find(name);
        return it == m_times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    for (int i = 0; i < 2; ++i)
        std::printf("photograph %d: %s, %d x %d, %lld bytes\n", i, qPrintable(photo(i).name),
                    photo(i).size.width(), photo(i).size.height(),
                    qlonglong(photo(i).bytes.size()));
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < 2; ++i) {
        // Built with QByteArray: gcc 12 at -O3 reports a false overlap in std::string's
        // operator+ here (-Wrestrict).
        const QByteArray arg = "/" + QByteArray::number(i);
        const double reduced = reporter.time(("BM_ThumbnailAtTargetSize" + arg).toStdString());
        const double full = reporter.time(("BM_ThumbnailFromFullDecode" + arg).toStdString());
        if (reduced > 0 && full > 0)
            std::printf("photograph %d (%s): thumbnail decoded at its size / decoded whole and "
                        "shrunk: %.2f%s\n",
                        i, i == 0 ? "baseline" : "progressive", reduced / full,
                        i == 0 ? " (goal: at most 0.35)" : "");
    }
    benchmark::Shutdown();
    return 0;
}
