// lumora-db: the picture database from the command line, for scripts and tests.
//
// A script calls it once per picture, so its start-up is most of what a call costs. This program
// links Qt Core and SQLite alone and answers at once what needs no decoding: --help, --version,
// an album's listing and the export of a stored JPEG to a JPEG file. Everything else, and every
// case where one of those does not go straight through (a usage error, an album or picture that
// is not there, damaged data, a file that cannot be written), runs the program with every verb
// (libexec/lumora/lumora-db, verbs.cpp) on the same command line: it reads nothing this one
// changed, so it starts over and gives the one answer and message each case has.
#include "records.h"

#include "database/database.h"
#include "database/storedimage.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace lumora;
using namespace lumora_db;

namespace {

bool isOption(const char *arg)
{
    return std::strncmp(arg, "--", 2) == 0;
}

QString argument(const char *arg)
{
    return QString::fromLocal8Bit(arg);
}

// Opens an existing picture database for reading; false for anything else. Pages are read from
// the mapped file rather than one call each (a 12 MP photo is some 700 calls, a listing of
// 50,000 pictures 1,600). A database file cut short underneath would end the process: that
// leaves at most an export's unfinished new file beside its target, never a wrong file under
// its name.
bool openPictureDatabase(Database &db, const QString &path)
{
    db.openReadOnly(path);
    db.exec(QStringLiteral("PRAGMA mmap_size = 268435456"));
    return db.missingTables().isEmpty();
}

// pictures DB ALBUMID, written only once the whole listing has been read.
std::optional<int> listPictures(int argc, char **argv)
{
    if (argc != 4 || isOption(argv[2]) || isOption(argv[3]))
        return std::nullopt;
    const QString albumId = argument(argv[3]);
    Database db;
    if (!openPictureDatabase(db, argument(argv[2])))
        return std::nullopt;
    {
        Statement album(db, QStringLiteral("SELECT [ALBUMID] FROM [VT_ALBUMS] WHERE [ALBUMID] = ? "
                                           "LIMIT 1"));
        album.bindText(1, albumId);
        const bool found = album.step() && album.text(0) == albumId;
        album.reset();
        if (!found)
            return std::nullopt;
    }
    QByteArray listing;
    listAlbumPictures(db, albumId, [&listing](const QByteArray &block) { listing += block; });
    db.close();
    std::fwrite(listing.constData(), 1, size_t(listing.size()), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

// Whether the bytes begin as a JPEG file that the imaging engine reads: the start of image,
// then marker segments up to a frame header of 8-bit samples that it decodes (baseline,
// extended, progressive, arithmetic) with a size and one to four components.
bool isReadableJpeg(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qsizetype i = 2;
    while (i + 4 <= n) {
        if (p[i] != 0xFF)
            return false;
        const uchar marker = p[i + 1];
        if (marker == 0xFF) { // fill byte
            ++i;
            continue;
        }
        const qsizetype length = (qsizetype(p[i + 2]) << 8) | p[i + 3];
        if (length < 2 || i + 2 + length > n)
            return false;
        switch (marker) {
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC9:
        case 0xCA: {
            const uchar *frame = p + i + 4;
            if (length < 8)
                return false;
            const int components = frame[5];
            const bool sized = ((frame[1] << 8) | frame[2]) > 0 && ((frame[3] << 8) | frame[4]) > 0;
            return frame[0] == 8 && sized && components >= 1 && components <= 4 &&
                   length >= 8 + 3 * components;
        }
        case 0xD8: // a second start of image, the scan or the end before any frame
        case 0xDA:
        case 0xD9:
            return false;
        default:
            // Other frame types (lossless, hierarchical, 12-bit) go to the engine's full check.
            if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC)
                return false;
            if (marker < 0xC0 || (marker >= 0xD0 && marker <= 0xD7))
                return false;
        }
        i += 2 + length;
    }
    return false;
}

// Thrown to stop a read that this program does not finish itself.
struct NotAnsweredHere
{
};

// A stored JPEG written to a new file beside `path` as its segments come, straight from the
// database's pages: the picture is never held in memory whole. The new file takes the name once
// the whole picture is there (commit()), so the name never holds part of a picture; until then,
// and when anything fails, it is removed again. Like cp, it does not wait for the disk: the
// picture is still in the database, and a flush would cost a call more than everything else
// (far more while other writes are on their way to the disk). A file replaced keeps its
// permissions; a new one gets those the user's umask leaves.
class JpegFileReceiver : public StoredImageReceiver
{
public:
    explicit JpegFileReceiver(const QString &path) : m_target(QFile::encodeName(path)) {}
    ~JpegFileReceiver() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temporary.isEmpty())
            ::unlink(m_temporary.constData());
    }
    JpegFileReceiver(const JpegFileReceiver &) = delete;
    JpegFileReceiver &operator=(const JpegFileReceiver &) = delete;

    void start(int kind, quint64) override
    {
        if (kind != PicKindJpeg)
            throw NotAnsweredHere{};
        // A link keeps pointing where it did: the file it names gets the picture.
        struct stat link;
        if (::lstat(m_target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
            char *real = ::realpath(m_target.constData(), nullptr);
            if (!real)
                throw NotAnsweredHere{};
            m_target = real;
            std::free(real);
        }
        QByteArray name = m_target + ".XXXXXX";
        m_fd = mkstemp(name.data());
        if (m_fd < 0)
            throw NotAnsweredHere{};
        m_temporary = name;
        struct stat existing;
        mode_t mode = 0;
        if (::stat(m_target.constData(), &existing) == 0) {
            // A file that cannot be written is not replaced either.
            if (::access(m_target.constData(), W_OK) != 0)
                throw NotAnsweredHere{};
            mode = existing.st_mode & 07777;
        } else {
            const mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        if (fchmod(m_fd, mode) != 0)
            throw NotAnsweredHere{};
    }

    void place(quint64 offset, const void *bytes, quint64 length) override
    {
        const auto *p = static_cast<const char *>(bytes);
        if (offset == 0)
            m_head = QByteArray(p, qsizetype(length));
        for (quint64 done = 0; done < length;) {
            const ssize_t n = ::pwrite(m_fd, p + done, size_t(length - done), off_t(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw NotAnsweredHere{};
            done += quint64(n);
        }
    }

    // The first segment: where the file's headers are.
    const QByteArray &head() const { return m_head; }

    bool commit()
    {
        const int fd = std::exchange(m_fd, -1);
        if (fd < 0 || ::close(fd) != 0 ||
            std::rename(m_temporary.constData(), m_target.constData()) != 0)
            return false;
        m_temporary.clear();
        return true;
    }

private:
    QByteArray m_target;
    QByteArray m_temporary;
    QByteArray m_head;
    int m_fd = -1;
};

bool isJpegExtension(const QString &target)
{
    const QString e = QFileInfo(target).suffix().toLower();
    return e == QLatin1String("jpg") || e == QLatin1String("jpeg") || e == QLatin1String("jpe") ||
           e == QLatin1String("jfif") || e == QLatin1String("jff");
}

// export DB PICID [--image N] FILE, when the stored image is a JPEG and the file one too: its
// bytes are written as they are.
std::optional<int> exportStoredJpeg(int argc, char **argv)
{
    QStringList positional;
    int imageId = 0;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--image") == 0 && i + 1 < argc) {
            bool ok = false;
            imageId = argument(argv[++i]).toInt(&ok);
            if (!ok || imageId < 0)
                return std::nullopt;
        } else if (isOption(argv[i])) {
            return std::nullopt;
        } else {
            positional << argument(argv[i]);
        }
    }
    if (positional.size() != 3 || !isJpegExtension(positional[2]))
        return std::nullopt;
    Database db;
    Statement statements[3];
    if (!openPictureDatabase(db, positional[0]))
        return std::nullopt;
    JpegFileReceiver file(positional[2]);
    readStoredImage(
        db, positional[1], imageId,
        [&](int which, const QString &sql) -> Statement & {
            if (!statements[which].isValid())
                statements[which].prepare(db, sql);
            return statements[which];
        },
        file);
    if (!isReadableJpeg(file.head()) || !file.commit())
        return std::nullopt;
    return kExitOk;
}

// The program with every verb: libexec/lumora/ beside bin/, in the build tree as installed.
std::string everyVerbProgram()
{
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return "lumora-db";
    std::string path(self, size_t(n));
    path.erase(path.rfind('/') + 1);
    return path + "../libexec/lumora/lumora-db";
}

} // namespace

int main(int argc, char **argv)
{
    const char *verb = argc > 1 ? argv[1] : "";
    if (argc < 2 || std::strcmp(verb, "--help") == 0 || std::strcmp(verb, "-h") == 0) {
        writeErr(usageText());
        return argc < 2 ? kExitUsage : kExitOk;
    }
    if (std::strcmp(verb, "--version") == 0 || std::strcmp(verb, "-v") == 0) {
        writeOut(versionText());
        return kExitOk;
    }
    std::optional<int> answered;
    try {
        if (std::strcmp(verb, "pictures") == 0)
            answered = listPictures(argc, argv);
        else if (std::strcmp(verb, "export") == 0)
            answered = exportStoredJpeg(argc, argv);
    } catch (...) {
        // The program with every verb meets the same case (or failure) and answers it.
        answered.reset();
    }
    if (answered)
        return *answered;
    const std::string program = everyVerbProgram();
    execv(program.c_str(), argv);
    fail(QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(program.c_str()),
                                      QString::fromLocal8Bit(std::strerror(errno))));
    return kExitFailure;
}
