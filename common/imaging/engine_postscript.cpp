// Encapsulated PostScript: the size comes from the file's bounding-box comment, and the
// picture from Ghostscript run as a child process. A PostScript file is a program: it may loop
// for ever, ask for a page of any size or allocate without end, so the renderer runs where it
// can be stopped: in its own process group, with a deadline, memory and CPU limits, a page of
// the size we chose, and killed when this process goes away.
#include "imaging/engine_p.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <atomic>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumora {

namespace {

std::atomic<int> g_timeLimitMs{engine::DefaultPostScriptTimeLimitMs};

// Ghostscript needs far less than this for the largest page the pixel limits allow (300 MB of
// raster); anything above is a program that allocates without end.
constexpr rlim_t kRendererMemory = rlim_t(2) << 30;

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

// The PostScript part of the file: all of it, or the section a DOS EPS header points to.
bool postScriptPart(detail::Span in, detail::Span *ps)
{
    if (in.size >= 30 && std::memcmp(in.data, "\xC5\xD0\xD3\xC6", 4) == 0) {
        const quint64 offset = le32(in.data + 4), length = le32(in.data + 8);
        if (offset < 30 || length == 0 || offset + length > quint64(in.size))
            return false;
        *ps = {in.data + offset, qsizetype(length)};
        return true;
    }
    *ps = in;
    return in.size > 0;
}

struct BoundingBox
{
    double llx = 0, lly = 0, urx = 0, ury = 0;
    double width() const { return urx - llx; }
    double height() const { return ury - lly; }
};

// The last "%%BoundingBox:" comment with four numbers in [from, to); "(atend)" does not count.
bool findBoundingBox(const char *from, const char *to, BoundingBox *box)
{
    static const char kKey[] = "%%BoundingBox:";
    const qsizetype keyLength = qsizetype(sizeof kKey) - 1;
    bool found = false;
    for (const char *p = from; to - p >= keyLength; ++p) {
        if (std::memcmp(p, kKey, size_t(keyLength)) != 0 ||
            (p != from && p[-1] != '\n' && p[-1] != '\r'))
            continue;
        const char *end = p + keyLength;
        while (end < to && *end != '\n' && *end != '\r')
            ++end;
        const QByteArray line(p + keyLength, qsizetype(end - p - keyLength));
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() != 4)
            continue;
        double v[4];
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            v[i] = words[i].toDouble(&ok);
            ok = ok && std::isfinite(v[i]);
        }
        if (!ok)
            continue;
        *box = {v[0], v[1], v[2], v[3]};
        found = true;
    }
    return found;
}

// The bounding box from the header comments, or from the trailer when the header defers it.
int boundingBox(detail::Span ps, BoundingBox *box)
{
    if (ps.size < 4 || std::memcmp(ps.data, "%!PS", 4) != 0)
        return EngineErrorFileRead;
    const char *begin = reinterpret_cast<const char *>(ps.data);
    const char *end = begin + ps.size;
    constexpr qsizetype kScan = 64 * 1024;
    const char *headEnd = begin + std::min(ps.size, kScan);
    if (!findBoundingBox(begin, headEnd, box) &&
        !findBoundingBox(std::max(begin, end - kScan), end, box))
        return EngineErrorFileRead;
    if (!(box->width() > 0) || !(box->height() > 0))
        return EngineErrorFileRead;
    return EngineSuccess;
}

// Pixels for a length in points at a resolution; far too large values stay far too large.
qint64 pixels(double points, int dpi)
{
    const double v = std::ceil(points * dpi / 72.0 - 1e-6);
    return v >= 1e12 ? qint64(1e12) : std::max<qint64>(1, qint64(v));
}

// The renderer's process, stopped with its whole group on every way out.
class Renderer
{
public:
    ~Renderer() { stop(); }

    bool start(const QString &program, const QStringList &arguments, int seconds)
    {
        const pid_t parent = ::getpid();
        const rlim_t cpu = rlim_t(seconds) + 1;
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.setChildProcessModifier([parent, cpu] {
            // Only async-signal-safe calls here: this runs between fork and exec.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            const rlimit memory{kRendererMemory, kRendererMemory};
            ::setrlimit(RLIMIT_AS, &memory);
            const rlimit time{cpu, cpu};
            ::setrlimit(RLIMIT_CPU, &time);
        });
        m_process.start(QIODevice::ReadOnly);
        return m_process.waitForStarted();
    }

    QProcess &process() { return m_process; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        const qint64 pid = m_process.processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        m_process.kill();
        m_process.waitForFinished(-1);
    }

private:
    QProcess m_process;
};

// Reads the PPM header "P6 <w> <h> 255" and one blank from the front of buffer. 0: more bytes
// needed; -1: not a header we take; else its length.
qsizetype parsePpmHeader(const QByteArray &buffer, int *width, int *height)
{
    qsizetype i = 0;
    const qsizetype n = buffer.size();
    if (n < 2)
        return 0;
    if (buffer[0] != 'P' || buffer[1] != '6')
        return -1;
    i = 2;
    qint64 values[3] = {0, 0, 0};
    for (qint64 &v : values) {
        for (;;) {
            if (i >= n)
                return 0;
            if (buffer[i] == '#') {
                while (i < n && buffer[i] != '\n')
                    ++i;
            } else if (std::isspace(uchar(buffer[i]))) {
                ++i;
            } else {
                break;
            }
        }
        if (!std::isdigit(uchar(buffer[i])))
            return -1;
        while (i < n && std::isdigit(uchar(buffer[i]))) {
            v = v * 10 + (buffer[i] - '0');
            if (v > 1'000'000'000)
                return -1;
            ++i;
        }
        if (i >= n)
            return 0;
    }
    if (values[2] != 255 || !std::isspace(uchar(buffer[i])))
        return -1;
    *width = int(values[0]);
    *height = int(values[1]);
    return i + 1;
}

// The first page Ghostscript writes, read into bitmap. expected: the page size we asked for.
int readPage(Renderer &renderer, const QSize &expected, const QDeadlineTimer &deadline,
             EngineBitmap *bitmap)
{
    QProcess &p = renderer.process();
    QByteArray header;
    QImage image;
    qsizetype rowBytes = 0, filled = 0, total = 0;
    for (;;) {
        // The header a few bytes at a time, so that it never takes pixels with it.
        while (image.isNull()) {
            const QByteArray more = p.read(16);
            if (more.isEmpty())
                break;
            header += more;
            int w = 0, h = 0;
            const qsizetype length = parsePpmHeader(header, &w, &h);
            if (length < 0 || (length == 0 && header.size() > 256))
                return EngineErrorFileRead;
            if (length > 0) {
                // The page may not be larger than the one we chose (FIXEDMEDIA keeps it so).
                if (w != expected.width() || h != expected.height())
                    return EngineErrorFileRead;
                if (const int rc = detail::checkLimits(w, h); rc != EngineSuccess)
                    return rc;
                image = QImage(w, h, QImage::Format_RGB888);
                if (image.isNull())
                    return EngineErrorNoMemory;
                rowBytes = qsizetype(w) * 3;
                total = rowBytes * h;
                // What came with the header already belongs to the first rows.
                const QByteArray rest = header.mid(length);
                for (qsizetype i = 0; i < rest.size() && filled < total; ++i, ++filled)
                    image.scanLine(int(filled / rowBytes))[filled % rowBytes] = uchar(rest[i]);
            }
        }
        if (!image.isNull()) {
            while (filled < total) {
                const int row = int(filled / rowBytes);
                const qsizetype at = filled % rowBytes;
                const qint64 got =
                    p.read(reinterpret_cast<char *>(image.scanLine(row)) + at, rowBytes - at);
                if (got <= 0)
                    break;
                filled += got;
            }
            if (filled == total)
                break;
        }
        if (p.state() == QProcess::NotRunning && p.bytesAvailable() == 0)
            return EngineErrorFileRead; // ended (failed) before a whole page
        if (deadline.hasExpired())
            return EngineErrorFileRead; // still running at the deadline: stopped, unread
        p.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    image.setDotsPerMeterX(0);
    image.setDotsPerMeterY(0);
    bitmap->adopt(std::move(image), 24);
    return EngineSuccess;
}

} // namespace

namespace engine {

void setPostScriptTimeLimit(int milliseconds)
{
    g_timeLimitMs = milliseconds > 0 ? milliseconds : DefaultPostScriptTimeLimitMs;
}

int postScriptTimeLimit()
{
    return g_timeLimitMs;
}

} // namespace engine

namespace detail {

int epsInfo(Span in, FileInfo *info)
{
    Span ps;
    if (!postScriptPart(in, &ps))
        return EngineErrorFileRead;
    BoundingBox box;
    if (const int rc = boundingBox(ps, &box); rc != EngineSuccess)
        return rc;
    const qint64 w = pixels(box.width(), 72), h = pixels(box.height(), 72);
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;
    info->width = int(w);
    info->height = int(h);
    info->bitsPerPixel = 24;
    info->compression = QStringLiteral("None");
    info->xResolution = 72;
    info->yResolution = 72;
    return EngineSuccess;
}

int epsLoad(Span in, EngineBitmap *bitmap, const LoadOptions &options)
{
    Span ps;
    if (!postScriptPart(in, &ps))
        return EngineErrorFileRead;
    BoundingBox box;
    if (const int rc = boundingBox(ps, &box); rc != EngineSuccess)
        return rc;
    // 72 dots per inch is the picture's own size; a small box renders at a lower density.
    int dpi = 72;
    const qint64 fullW = pixels(box.width(), 72), fullH = pixels(box.height(), 72);
    if (options.targetSize.isValid() && !options.targetSize.isEmpty() && fullW <= EngineMaxSide &&
        fullH <= EngineMaxSide) {
        const QSize fit = fitSize(int(fullW), int(fullH), options.targetSize);
        const double scale = std::min(1.0, double(fit.width()) / double(fullW));
        dpi = int(std::max(4.0, 72.0 * scale) + 0.5);
    }
    const qint64 w = pixels(box.width(), dpi), h = pixels(box.height(), dpi);
    // Refused before anything is run or allocated.
    if (const int rc = checkLimits(w, h); rc != EngineSuccess)
        return rc;

    const QString gs = QStandardPaths::findExecutable(QStringLiteral("gs"));
    if (gs.isEmpty())
        return EngineErrorNotSupported;
    QTemporaryFile source(QDir::tempPath() + QStringLiteral("/lumora-eps-XXXXXX.ps"));
    if (!source.open() ||
        source.write(reinterpret_cast<const char *>(ps.data), ps.size) != ps.size ||
        !source.flush())
        return EngineErrorFileRead;
    source.close();

    const QStringList arguments = {
        QStringLiteral("-q"),
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"),
        QStringLiteral("-sDEVICE=ppmraw"),
        QStringLiteral("-r%1").arg(dpi),
        QStringLiteral("-g%1x%2").arg(w).arg(h),
        // The page stays the size chosen here, whatever the program asks for.
        QStringLiteral("-dFIXEDMEDIA"),
        QStringLiteral("-dFIXEDRESOLUTION"),
        QStringLiteral("-dTextAlphaBits=4"),
        QStringLiteral("-dGraphicsAlphaBits=4"),
        // What the program prints must not mix with the picture on standard output.
        QStringLiteral("-sstdout=%stderr"),
        QStringLiteral("-sOutputFile=-"),
        // The bounding box's corner to the page's: set as the device's own transformation,
        // which a reset of the graphics state (initgraphics, setpagedevice) keeps.
        QStringLiteral("-c"),
        QStringLiteral("<< /Install { %1 %2 translate } >> setpagedevice")
            .arg(-box.llx, 0, 'f', 4)
            .arg(-box.lly, 0, 'f', 4),
        QStringLiteral("-f"),
        source.fileName(),
    };
    const int limitMs = engine::postScriptTimeLimit();
    const QDeadlineTimer deadline(limitMs);
    Renderer renderer;
    if (!renderer.start(gs, arguments, (limitMs + 999) / 1000))
        return EngineErrorNotSupported;
    EngineBitmap page;
    const int rc = readPage(renderer, QSize(int(w), int(h)), deadline, &page);
    // Further pages are not wanted, and a program still running is stopped.
    renderer.stop();
    if (rc != EngineSuccess)
        return rc;
    *bitmap = std::move(page);
    return EngineSuccess;
}

} // namespace detail

} // namespace lumora
