// The engine's JPEG paths against libjpeg-turbo called directly, on a large real photograph.
//   imaging_engine_bench [--photo FILE] [benchmark options]
// Without --photo the largest JPEG under /usr/share/backgrounds/mate is used.
#include "imaging/engine.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <map>
#include <string>
#include <vector>

using namespace lumora;

namespace {

QString g_photo;
QString g_baseline;     // the same photograph as a baseline (sequential) JPEG
EngineBitmap g_decoded; // the photograph, decoded once, for the encoders

QString largestPhoto()
{
    QString best;
    qint64 bestSize = 0;
    QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate"), {QStringLiteral("*.jpg")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const qint64 s = QFileInfo(p).size();
        if (s > bestSize) {
            bestSize = s;
            best = p;
        }
    }
    return best;
}

// libjpeg-turbo on its own: the same file, the same scale, rows into one buffer.
void rawDecode(const char *path, unsigned scaleNum, std::vector<unsigned char> *out)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = scaleNum;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    const size_t stride = size_t(cinfo.output_width) * 3;
    out->resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const unsigned n = std::min(16u, cinfo.output_height - cinfo.output_scanline);
        for (unsigned k = 0; k < n; ++k)
            rows[k] = out->data() + stride * (cinfo.output_scanline + k);
        jpeg_read_scanlines(&cinfo, rows, n);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
}

void rawEncode(const EngineBitmap &b, int quality, unsigned long *size)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char *mem = nullptr;
    unsigned long memSize = 0;
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = JDIMENSION(b.width());
    cinfo.image_height = JDIMENSION(b.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE); // defaults are 4:2:0
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(b.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    *size = memSize;
    std::free(mem);
}

// The scale libjpeg picks for a 200 × 143 thumbnail of the photograph, as the engine does.
unsigned thumbnailScale()
{
    FileInfo info;
    engine::fileInfo(g_photo, &info);
    const QSize box(200, 143);
    for (unsigned m = 1; m < 8; ++m) {
        const QSize fit = QSize(info.width, info.height).scaled(box, Qt::KeepAspectRatio);
        if ((info.width * int(m) + 7) / 8 >= fit.width() &&
            (info.height * int(m) + 7) / 8 >= fit.height())
            return m;
    }
    return 8;
}

void thumbnailEngine(benchmark::State &state, const QString &path)
{
    LoadOptions o;
    o.targetSize = QSize(200, 143);
    for (auto _ : state) {
        EngineBitmap b;
        if (engine::loadFile(path, &b, o) != EngineSuccess)
            state.SkipWithError("engine load failed");
        benchmark::DoNotOptimize(b.constScanLine(0));
    }
}

void thumbnailLibjpeg(benchmark::State &state, const QString &file)
{
    const QByteArray path = file.toLocal8Bit();
    const unsigned m = thumbnailScale();
    for (auto _ : state) {
        std::vector<unsigned char> out;
        rawDecode(path.constData(), m, &out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_ThumbnailEngine(benchmark::State &state)
{
    thumbnailEngine(state, g_photo);
}

void BM_ThumbnailLibjpeg(benchmark::State &state)
{
    thumbnailLibjpeg(state, g_photo);
}

void BM_ThumbnailBaselineEngine(benchmark::State &state)
{
    thumbnailEngine(state, g_baseline);
}

void BM_ThumbnailBaselineLibjpeg(benchmark::State &state)
{
    thumbnailLibjpeg(state, g_baseline);
}

void BM_FullLoadEngine(benchmark::State &state)
{
    for (auto _ : state) {
        EngineBitmap b;
        if (engine::loadFile(g_photo, &b) != EngineSuccess)
            state.SkipWithError("engine load failed");
        benchmark::DoNotOptimize(b.constScanLine(0));
    }
}

void BM_FullLoadLibjpeg(benchmark::State &state)
{
    const QByteArray path = g_photo.toLocal8Bit();
    for (auto _ : state) {
        std::vector<unsigned char> out;
        rawDecode(path.constData(), 8, &out);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_EncodeEngine(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray out;
        if (engine::saveMemory(g_decoded, &out, FormatJpeg420, 24, 20) != EngineSuccess)
            state.SkipWithError("engine save failed");
        benchmark::DoNotOptimize(out.constData());
    }
}

void BM_EncodeLibjpeg(benchmark::State &state)
{
    const int quality = engine::jpegQualityForFactor(20);
    for (auto _ : state) {
        unsigned long size = 0;
        rawEncode(g_decoded, quality, &size);
        benchmark::DoNotOptimize(size);
    }
}

// File information: the file is read into memory (not mapped), so this is mostly that read.
void BM_FileInfoEngine(benchmark::State &state)
{
    for (auto _ : state) {
        FileInfo info;
        if (engine::fileInfo(g_photo, &info) != EngineSuccess)
            state.SkipWithError("engine file information failed");
        benchmark::DoNotOptimize(info.width);
    }
}

BENCHMARK(BM_FileInfoEngine)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ThumbnailEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThumbnailLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThumbnailBaselineEngine)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThumbnailBaselineLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FullLoadEngine)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FullLoadLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeEngine)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_EncodeLibjpeg)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0)
                continue;
            // "BM_Name/min_time:2.000" -> "BM_Name"; with repetitions the fastest run counts.
            std::string name = r.benchmark_name();
            name = name.substr(0, name.find('/'));
            const double t = r.real_accumulated_time / double(r.iterations);
            auto it = times.find(name);
            if (it == times.end() || t < it->second)
                times[name] = t;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter &r, const char *what, const std::string &engine,
                const std::string &raw, double goal)
{
    const auto e = r.times.find(engine), b = r.times.find(raw);
    if (e == r.times.end() || b == r.times.end() || b->second <= 0)
        return;
    const double ratio = e->second / b->second;
    std::printf("%-36s engine %8.2f ms  libjpeg-turbo %8.2f ms  ratio %.3f (goal <= %.1f) %s\n",
                what, e->second * 1e3, b->second * 1e3, ratio, goal,
                ratio <= goal ? "met" : "NOT MET");
}

// Optional: the same thumbnail through vipsthumbnail, when it is installed.
void compareVips()
{
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty()) {
        std::printf("vipsthumbnail not installed: comparison skipped\n");
        return;
    }
    QTemporaryDir dir;
    QElapsedTimer t;
    const int runs = 10;
    t.start();
    for (int i = 0; i < runs; ++i) {
        QProcess p;
        p.start(vips, {g_photo, QStringLiteral("--size"), QStringLiteral("200x143"),
                       QStringLiteral("-o"), dir.filePath(QStringLiteral("t.jpg"))});
        p.waitForFinished(60000);
    }
    std::printf("vipsthumbnail (a process per picture) %8.2f ms per thumbnail\n",
                double(t.elapsed()) / runs);
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::string(argv[i]) == "--photo" && i + 1 < argc) {
            g_photo = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        args.push_back(argv[i]);
    }
    if (g_photo.isEmpty())
        g_photo = largestPhoto();
    if (g_photo.isEmpty()) {
        std::fprintf(stderr, "no photograph: install mate-backgrounds or pass --photo FILE\n");
        return 1;
    }
    if (engine::loadFile(g_photo, &g_decoded, {}) != EngineSuccess) {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(g_photo));
        return 1;
    }
    std::printf("photograph: %s (%d x %d)\n", qPrintable(g_photo), g_decoded.width(),
                g_decoded.height());
    // The same picture as a sequential JPEG, for the thumbnail path without progressive scans.
    QTemporaryDir dir;
    g_baseline = dir.filePath(QStringLiteral("baseline.jpg"));
    if (engine::saveFile(g_decoded, g_baseline, FormatJpeg420, 24, 20) != EngineSuccess) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(g_baseline));
        return 1;
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    printRatio(reporter, "thumbnail 200x143, the photograph", "BM_ThumbnailEngine",
               "BM_ThumbnailLibjpeg", 1.1);
    printRatio(reporter, "thumbnail 200x143, sequential", "BM_ThumbnailBaselineEngine",
               "BM_ThumbnailBaselineLibjpeg", 1.1);
    printRatio(reporter, "encode (factor 20, 4:2:0)", "BM_EncodeEngine", "BM_EncodeLibjpeg", 1.2);
    printRatio(reporter, "full load", "BM_FullLoadEngine", "BM_FullLoadLibjpeg", 1.3);
    compareVips();
    benchmark::Shutdown();
    return 0;
}
