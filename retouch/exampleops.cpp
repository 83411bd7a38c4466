#include "retouch/exampleops.h"

#include "imaging/effects.h"
#include "store/coloradjust.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>

namespace lumora::example {

std::vector<Tab> tabsFor(Kind kind, int bitsPerPixel)
{
    static const Tab adjust[] = {
        {1024, 1046, OpBrightness, 8}, {1025, 1047, OpContrast, 10}, {1026, 1048, OpFocus, 23},
        {1027, 1049, OpExposure, 9},   {1030, 1050, OpRed, 5},       {1031, 1051, OpGreen, 5},
        {1032, 1052, OpBlue, 5},
    };
    static const Tab effects[] = {
        {1028, 1053, OpMosaic, 1},     {1044, 1054, OpImpressionist, 1},
        {1066, 1065, OpWatercolor, 1}, {1034, 1055, OpEmboss, 100},
        {1033, 1056, OpPosterize, 0},
    };
    std::vector<Tab> tabs;
    auto take = [&](const Tab &tab) {
        const bool colourOnly =
            (tab.operation >= OpFocus && tab.operation <= OpBlue) || tab.operation == OpPosterize;
        if (bitsPerPixel != 1 || !colourOnly)
            tabs.push_back(tab);
    };
    if (kind == Kind::Adjust) {
        for (const Tab &tab : adjust)
            take(tab);
    } else {
        for (const Tab &tab : effects)
            take(tab);
    }
    return tabs;
}

std::optional<int> parameter(int operation, int step, int k)
{
    const int d = k - 4;
    switch (operation) {
    case OpBrightness:
    case OpContrast:
    case OpFocus:
    case OpExposure:
    case OpRed:
    case OpGreen:
    case OpBlue: {
        const int v = d * step;
        return std::abs(v) > 100 ? std::nullopt : std::optional<int>(v);
    }
    case OpMosaic: {
        const int v = d * step + 1;
        return v < 1 || v > 17 ? std::nullopt : std::optional<int>(v);
    }
    case OpImpressionist: {
        const int v = d * step;
        return v < 0 || v > 8 ? std::nullopt : std::optional<int>(v);
    }
    case OpWatercolor: {
        const int v = d * step + 1;
        return v < 1 || v > 9 ? std::nullopt : std::optional<int>(v);
    }
    case OpEmboss: {
        const int v = d * step;
        return std::abs(v) > 800 ? std::nullopt : std::optional<int>(v);
    }
    case OpPosterize: {
        static const int levels[] = {0, 64, 16, 12, 8, 7, 6, 5, 4, 3, 2};
        if (d < 0 || d > 10)
            return std::nullopt;
        return levels[d];
    }
    default:
        return std::nullopt;
    }
}

bool isNeutral(int operation, int value)
{
    if (operation == OpMosaic || operation == OpWatercolor)
        return value <= 1;
    return value == 0;
}

namespace {

int onBitmap(CPicData &picture, const std::function<int(EngineBitmap *)> &op)
{
    if (!picture.hasBitmap() && !picture.makeBitmap())
        return EngineErrorNoBitmap;
    EngineBitmap work;
    if (const int rc = engine::copy(picture.bitmap(), &work); rc != EngineSuccess)
        return rc;
    const int rc = op(&work);
    if (rc == EngineSuccess) {
        *picture.mutableBitmap() = std::move(work);
        picture.changed();
    }
    return rc;
}

// 16-bit pictures go through 24 bits and back, as the engine's table operations want them.
int via24For16(EngineBitmap *b, const std::function<int(EngineBitmap *)> &op)
{
    if (b->bitsPerPixel() != 16)
        return op(b);
    if (const int rc = engine::changeBitsPerPixel(b, 24); rc != EngineSuccess)
        return rc;
    if (const int rc = op(b); rc != EngineSuccess)
        return rc;
    return engine::changeBitsPerPixel(b, 16);
}

} // namespace

bool apply(CPicData &picture, int operation, int value, effects::Progress *progress)
{
    if (picture.isCompressed() || picture.isEmpty())
        return false;
    if (isNeutral(operation, value) && operation != OpPosterize)
        return true;
    if (operation == OpPosterize && value == 0)
        return true;
    switch (operation) {
    case OpBrightness:
        return onBitmap(picture, [value](EngineBitmap *b) {
                   return via24For16(
                       b, [value](EngineBitmap *x) { return engine::brightness(x, value * 10); });
               }) == EngineSuccess;
    case OpContrast: {
        ColorAdjust adjust;
        adjust.contrast = value;
        return picture.adjust(adjust);
    }
    case OpFocus:
        return onBitmap(picture, [value](EngineBitmap *b) {
                   return engine::sharpen(b, value * 10);
               }) == EngineSuccess;
    case OpExposure: {
        ColorAdjust adjust;
        const float gamma = float(std::pow(5.0, value * 0.01));
        adjust.gammaR = adjust.gammaG = adjust.gammaB = gamma;
        return picture.adjust(adjust);
    }
    case OpRed:
    case OpGreen:
    case OpBlue:
        return onBitmap(picture, [&](EngineBitmap *b) {
                   return effects::channelShift(b, operation - OpRed, value, progress);
               }) == EngineSuccess;
    case OpMosaic:
        return onBitmap(picture, [value](EngineBitmap *b) { return engine::mosaic(b, value); }) ==
               EngineSuccess;
    case OpImpressionist:
        return onBitmap(picture, [&](EngineBitmap *b) {
                   return effects::impressionist(b, value, {}, progress);
               }) == EngineSuccess;
    case OpWatercolor:
        return onBitmap(picture, [&](EngineBitmap *b) {
                   return effects::watercolor(b, value, progress);
               }) == EngineSuccess;
    case OpEmboss:
        return onBitmap(picture, [value](EngineBitmap *b) {
                   return value > 0 ? engine::emboss(b, 7, value) : engine::emboss(b, 3, -value);
               }) == EngineSuccess;
    case OpPosterize:
        return onBitmap(picture, [value](EngineBitmap *b) {
                   return via24For16(
                       b, [value](EngineBitmap *x) { return engine::posterize(x, value); });
               }) == EngineSuccess;
    default:
        return false;
    }
}

QString parameterText(int operation, int value)
{
    switch (operation) {
    case OpMosaic:
    case OpWatercolor:
    case OpImpressionist:
        return QString::number(value);
    case OpPosterize:
        return value == 0 ? QStringLiteral("0")
                          : QCoreApplication::translate("example", "%1 levels").arg(value);
    default:
        return value > 0 ? QStringLiteral("+%1").arg(value) : QString::number(value);
    }
}

} // namespace lumora::example
