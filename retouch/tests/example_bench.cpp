// One recompute of the example grid (the full-size result, its preview and nine variants on the
// detail rectangle) against one full-size pass of the same operation, on a 12-megapixel
// photograph. The goal is a ratio of at most 1.3: the variants cost almost nothing. Prints the
// figures; asserts nothing.

#include "retouchtest.h"

#include "retouch/exampledialog.h"
#include "retouch/exampleops.h"
#include "store/imagefile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    CPicData photo;
    if (!loadImageFile(&photo, test::largePhotographPath(), false)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(test::largePhotographPath()));
        return 1;
    }
    // 4240 x 2832: 12 megapixels.
    if (!photo.resize(4240, 2832, false, true)) {
        std::fprintf(stderr, "cannot resize\n");
        return 1;
    }
    const QRect detail =
        CExampleDialog::detailAround(QPoint(2120, 1416), QSize(336, 252), photo.size());
    const QSize previewSize(480, 360);
    struct Case
    {
        const char *name;
        example::Tab tab;
        int offset;
        int selected;
    };
    const Case cases[] = {
        {"Brightness +16", {1024, 1046, example::OpBrightness, 8}, 0, 6},
        {"Contrast +20", {1025, 1047, example::OpContrast, 10}, 0, 6},
        {"Red +10", {1030, 1050, example::OpRed, 5}, 0, 6},
        {"Focus +23", {1026, 1048, example::OpFocus, 23}, 0, 5},
        {"Exposure +18", {1027, 1049, example::OpExposure, 9}, 0, 6},
        {"Mosaic 3", {1028, 1053, example::OpMosaic, 1}, 0, 6},
        {"Impressionist 2", {1044, 1054, example::OpImpressionist, 1}, 0, 6},
        {"Watercolor 3", {1066, 1065, example::OpWatercolor, 1}, 0, 6},
        {"Emboss +200", {1034, 1055, example::OpEmboss, 100}, 0, 6},
        {"Posterize 16", {1033, 1056, example::OpPosterize, 0}, 0, 6},
    };
    const int runs = 5;
    std::printf("%-16s %12s %12s %8s\n", "operation", "pass ms", "recompute ms", "ratio");
    for (const Case &c : cases) {
        const int value = *example::parameter(c.tab.operation, c.tab.step, c.offset + c.selected);
        std::vector<double> pass, recompute;
        for (int r = 0; r < runs; ++r) {
            CPicData once;
            QElapsedTimer t;
            t.start();
            once.copyFrom(photo);
            example::apply(once, c.tab.operation, value);
            pass.push_back(t.nsecsElapsed() / 1e6);

            CPicData result;
            EngineBitmap preview;
            std::array<CPicData, 9> variants;
            t.restart();
            CExampleDialog::recomputeOnce(photo, c.tab, c.offset, c.selected, detail, previewSize,
                                          result, preview, variants);
            recompute.push_back(t.nsecsElapsed() / 1e6);
        }
        const double p = medianMs(pass), q = medianMs(recompute);
        std::printf("%-16s %12.1f %12.1f %8.2f\n", c.name, p, q, q / p);
    }
    return 0;
}
