#include "imaging/formats.h"

#include "imaging/engine.h"
#include "imaging/engine_p.h"
#include "platform/stringtable.h"

#include <QFileInfo>

#include <algorithm>

namespace lumora {

namespace {

// Depth flags.
constexpr unsigned D1 = 1u << 0;
constexpr unsigned D4 = 1u << 1;
constexpr unsigned D8 = 1u << 2;
constexpr unsigned D16 = 1u << 3;
constexpr unsigned D24 = 1u << 4;
constexpr unsigned D32 = 1u << 5;

// String-table numbers of the extensions.
enum : int
{
    ExtPcx = 17580,
    ExtGif,
    ExtTif,
    ExtTga,
    ExtCmp,
    ExtBmp,
    ExtWmf,
    ExtEps,
    ExtJpg,
    ExtFxs,
    ExtIca,
    ExtRaw,
    ExtCal,
    ExtMac,
    ExtImg,
    ExtMsp,
    ExtWpg,
    ExtRas,
    ExtPct,
    ExtPcd,
    ExtPsd,
    ExtPng,
};

constexpr int NameBase = 17520; // names in table order
constexpr int JpegExtensionId = 17617;
constexpr int UnknownFormatId = 17721;
constexpr int CcittGroup3Id = 17748;

const std::vector<FormatRow> &rows()
{
    static const std::vector<FormatRow> table = [] {
        struct R
        {
            int number;
            int ext;
            unsigned depths;
            bool available;
        };
        // Table order. The two proprietary compressed formats, the fax-program and the IOCA
        // container formats have no coder anywhere: they keep their rows but are never offered.
        const R r[] = {
            {FormatPcx, ExtPcx, D1 | D4 | D8 | D24, true},
            {FormatGif, ExtGif, D8, true},
            {FormatTif, ExtTif, D1 | D4 | D8 | D16 | D24, true},
            {FormatTga, ExtTga, D8 | D16 | D24 | D32, true},
            {FormatCmp, ExtCmp, D8 | D24, false},
            {FormatBmp, ExtBmp, D1 | D4 | D8 | D16 | D24 | D32, true},
            {FormatOs2Bmp, ExtBmp, D1 | D4 | D8 | D24, true},
            {FormatWmf, ExtWmf, D8 | D24, true},
            {FormatEps, ExtEps, D8, true},
            {FormatTifLzw, ExtTif, D1 | D4 | D8 | D16 | D24, true},
            {FormatJpeg420, ExtJpg, D8 | D24, true},
            {FormatTifJpeg, ExtTif, D8 | D24, true},
            {FormatCcittTif, ExtTif, D1, true},
            {FormatMonochrome, ExtCmp, D1, true},
            {FormatCcittG31D, ExtTif, D1, true},
            {FormatCcittG32D, ExtTif, D1, true},
            {FormatCcittG4, ExtTif, D1, true},
            {FormatWinfaxG31D, ExtFxs, D1, false},
            {FormatWinfaxG4, ExtFxs, D1, false},
            {FormatIocaG31D, ExtIca, D1, false},
            {FormatIocaG32D, ExtIca, D1, false},
            {FormatIocaG4, ExtIca, D1, false},
            {FormatRawG31D, ExtRaw, D1, true},
            {FormatRawG32D, ExtRaw, D1, true},
            {FormatRawG4, ExtRaw, D1, true},
            {FormatCals, ExtCal, D1, true},
            {FormatMacPaint, ExtMac, D1, true},
            {FormatGemImg, ExtImg, D1, true},
            {FormatMsp, ExtMsp, D1, true},
            {FormatWpg, ExtWpg, D1 | D4 | D8, true},
            {FormatSunRaster, ExtRas, D1 | D4 | D8 | D16 | D24 | D32, true},
            {FormatPict, ExtPct, D1 | D4 | D8 | D24, true},
            {FormatPhotoCd, ExtPcd, 0, true},
            {FormatPsd, ExtPsd, D1 | D8 | D24, true},
            {FormatPng, ExtPng, D1 | D4 | D8 | D24, true},
        };
        std::vector<FormatRow> t;
        int i = 0;
        for (const R &x : r)
            t.push_back({x.number, NameBase + i++, x.ext, x.depths, x.available});
        return t;
    }();
    return table;
}

int depthIndex(int bits)
{
    switch (bits) {
    case 1:
        return 0;
    case 4:
        return 1;
    case 8:
        return 2;
    case 16:
        return 3;
    case 24:
        return 4;
    case 32:
        return 5;
    default:
        return -1;
    }
}

constexpr int AllDepths[] = {1, 4, 8, 16, 24, 32};

} // namespace

QString FormatRow::name() const
{
    return str(nameId);
}

QString FormatRow::extension() const
{
    return str(extensionId);
}

bool FormatRow::canSave(int bitsPerPixel) const
{
    if (bitsPerPixel == 0)
        return depths != 0;
    const int i = depthIndex(bitsPerPixel);
    return i >= 0 && (depths & (1u << i)) != 0;
}

const std::vector<FormatRow> &formatTable()
{
    return rows();
}

const FormatRow *findFormat(int number)
{
    for (const FormatRow &r : rows()) {
        if (r.number == number)
            return &r;
    }
    return nullptr;
}

QString FormatName(int number)
{
    if (number == FormatCcittG31D)
        return str(CcittGroup3Id);
    const FormatRow *r = findFormat(number);
    return r ? r->name() : str(UnknownFormatId);
}

QString FormatExtension(int number)
{
    const FormatRow *r = findFormat(number);
    return r ? r->extension() : QString();
}

bool FormatCanSave(int number, int bitsPerPixel)
{
    // The table documents the depths a format has; only those the engine writes can be saved.
    const FormatRow *r = findFormat(number);
    return r && r->available && detail::engineWrites(number) && r->canSave(bitsPerPixel);
}

bool FormatAvailable(int number)
{
    const FormatRow *r = findFormat(number);
    return r && r->available;
}

int FormatFromFileInfo(const FileInfo &info)
{
    switch (info.format) {
    case FormatTif:
        if (info.compression == QLatin1String("LZW"))
            return FormatTifLzw;
        if (info.compression == QLatin1String("CCITT"))
            return FormatCcittTif;
        if (info.compression == QLatin1String("CCITT Group 3 Fax"))
            return FormatCcittG31D;
        if (info.compression == QLatin1String("CCITT Group 4 Fax"))
            return FormatCcittG4;
        return FormatTif;
    case FormatJpeg:
        return FormatJpeg420;
    case FormatJpegTif:
        return FormatTifJpeg;
    default:
        return info.format;
    }
}

QString FixExtension(const QString &path, int number, bool force)
{
    // Split off the file name; only its own last "." starts an extension.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const bool hasDot = dot > slash;
    const QString base = hasDot ? path.left(dot) : path;
    const QString ext = hasDot ? path.mid(dot + 1) : QString();
    if (!ext.isEmpty() && !force)
        return path;
    const QString wanted = FormatExtension(number);
    if (wanted.isEmpty())
        return path;
    return base + QLatin1Char('.') + wanted;
}

QString openDialogFilter()
{
    QString f = QStringLiteral("All Image Files|");
    for (const FormatRow &r : rows()) {
        if (!r.available)
            continue;
        f += QStringLiteral("*.") + r.extension() + QLatin1Char(';');
        if (r.number == FormatJpeg420 || r.number == FormatTifJpeg)
            f += QStringLiteral("*.") + str(JpegExtensionId) + QLatin1Char(';');
    }
    f += QStringLiteral("|All Files|*.*||");
    return f;
}

QStringList openDialogNameFilters()
{
    QStringList seen;
    auto add = [&seen](const QString &ext) {
        if (!seen.contains(ext, Qt::CaseInsensitive))
            seen << ext;
    };
    for (const FormatRow &r : rows()) {
        if (!r.available)
            continue;
        add(r.extension());
        if (r.number == FormatJpeg420 || r.number == FormatTifJpeg)
            add(str(JpegExtensionId));
    }
    QStringList patterns;
    for (const QString &e : seen)
        patterns << QStringLiteral("*.") + e.toLower() << QStringLiteral("*.") + e.toUpper();
    return {QStringLiteral("All Image Files (%1)").arg(patterns.join(QLatin1Char(' '))),
            QStringLiteral("All Files (*)")};
}

std::vector<const FormatRow *> saveDialogTypes()
{
    std::vector<const FormatRow *> t;
    for (const FormatRow &r : rows()) {
        if (r.available && r.depths != 0 && detail::engineWrites(r.number))
            t.push_back(&r);
    }
    std::stable_sort(t.begin(), t.end(), [](const FormatRow *a, const FormatRow *b) {
        return QString::compare(a->name(), b->name(), Qt::CaseInsensitive) < 0;
    });
    return t;
}

QString saveDialogFilter()
{
    QString f;
    for (const FormatRow *r : saveDialogTypes())
        f += r->name() + QStringLiteral("|*.") + r->extension() + QLatin1Char('|');
    f += QLatin1Char('|');
    return f;
}

QStringList saveDialogNameFilters()
{
    QStringList l;
    for (const FormatRow *r : saveDialogTypes()) {
        const QString e = r->extension();
        l << QStringLiteral("%1 (*.%2 *.%3)").arg(r->name(), e.toLower(), e.toUpper());
    }
    return l;
}

int saveDialogInitialFormat(int number)
{
    const FormatRow *r = findFormat(number);
    if (r && r->available && r->depths != 0 && detail::engineWrites(number))
        return number;
    return FormatBmp;
}

QList<int> saveDepths(int number)
{
    QList<int> l;
    const FormatRow *r = findFormat(number);
    if (!r)
        return l;
    for (int bits : AllDepths) {
        if (r->canSave(bits))
            l << bits;
    }
    return l;
}

QString depthText(int number, int bitsPerPixel)
{
    const int i = depthIndex(bitsPerPixel);
    if (i < 0)
        return QString();
    if (bitsPerPixel == 8 && formatHasQualityFactor(number))
        return str(17656);
    return str(17650 + i);
}

int chooseSaveDepth(int number, int bitsPerPixel)
{
    const QList<int> depths = saveDepths(number);
    if (depths.isEmpty())
        return 0;
    const int wanted = depthIndex(bitsPerPixel) < 0 ? 24 : bitsPerPixel;
    for (int d : depths) {
        if (d >= wanted)
            return d;
    }
    return depths.last();
}

bool formatHasQualityFactor(int number)
{
    return number == FormatCmp || number == FormatJpeg420 || number == FormatTifJpeg;
}

QString replaceExtension(const QString &path, int number)
{
    const QString ext = FormatExtension(number);
    if (ext.isEmpty())
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot + 1) + ext;
    return path + QLatin1Char('.') + ext;
}

} // namespace lumora
