#pragma once

// The adjustments and effects of the example dialogs: their tabs, the parameter each variant
// position stands for, and the image operations behind them. No widgets: the dialog and the
// tests use the same functions.
//
// Threads: apply() may run on any thread, one call per picture at a time.

#include "store/picdata.h"

#include <optional>
#include <vector>

namespace lumora {

namespace effects {
struct Progress;
}

namespace example {

enum Operation
{
    OpBrightness = 1,
    OpContrast = 2,
    OpFocus = 3,
    OpExposure = 4,
    OpRed = 5,
    OpGreen = 6,
    OpBlue = 7,
    OpMosaic = 8,
    OpImpressionist = 9,
    OpWatercolor = 10,
    OpEmboss = 11,
    OpPosterize = 12,
};

struct Tab
{
    int nameId;
    int tipId;
    int operation;
    int step;
};

enum class Kind
{
    Adjust,  // "Adjust by Example" (1035)
    Effects, // "Special Effects by Example" (1036)
};

// The dialog's tabs for a picture of the given depth (1-bit pictures have no Focus, Exposure,
// Red, Green, Blue or Posterize).
std::vector<Tab> tabsFor(Kind kind, int bitsPerPixel);

// The parameter of variant position k (the accumulated offset plus the button's index) for the
// operation and its step; none when it is out of range (the variant is then empty). The
// parameter that leaves the picture unchanged is 0 (1 for Mosaic and Watercolor).
std::optional<int> parameter(int operation, int step, int k);

// Whether the parameter leaves the picture as it is.
bool isNeutral(int operation, int value);

// Applies the operation with the parameter to the picture (decoded; compressed kinds are
// refused). False when the operation failed: the picture is then as it was.
bool apply(CPicData &picture, int operation, int value, effects::Progress *progress = nullptr);

// The short text a variant shows for its parameter ("+16", "-8", "4", "16 levels").
QString parameterText(int operation, int value);

} // namespace example
} // namespace lumora
