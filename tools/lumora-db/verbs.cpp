// Every verb of lumora-db, the picture database from the command line, for scripts and tests.
// This program is libexec/lumora/lumora-db: bin/lumora-db (main.cpp) answers what it can without
// decoding and runs this one, with the same command line, for everything else.
// Exit status 0 on success, 1 on failure (the reason on standard error), 2 on a usage error.
// Output: records.h.
#include "acquire/folderwalk.h"
#include "acquire/picturepipeline.h"
#include "database/database.h"
#include "platform/statuscodes.h"
#include "print.h"
#include "records.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/dbcheck.h"
#include "store/dblocation.h"
#include "store/dbreport.h"
#include "store/imagefile.h"
#include "store/picdata.h"
#include "store/picinfoset.h"
#include "store/picturestore.h"
#include "store/vtpicset.h"

#include "imaging/engine.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QtEndian>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;
using namespace lumora_db;

namespace {

struct UsageError
{
    QString message;
};

// The arguments after the verb: positional ones in order, and the options the verb knows.
struct Arguments
{
    QStringList positional;
    std::map<QString, QString> options;
    std::set<QString> flags;

    static Arguments parse(const QStringList &args, const QStringList &valueOptions,
                           const QStringList &flagOptions = {})
    {
        Arguments a;
        bool optionsEnded = false;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
            } else if (!optionsEnded && flagOptions.contains(arg)) {
                a.flags.insert(arg);
            } else if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
                if (!valueOptions.contains(arg))
                    throw UsageError{QStringLiteral("unknown option %1").arg(arg)};
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("%1 needs a value").arg(arg)};
                a.options[arg] = args[++i];
            } else {
                a.positional << arg;
            }
        }
        return a;
    }

    std::optional<QString> option(const QString &name) const
    {
        const auto it = options.find(name);
        if (it == options.end())
            return std::nullopt;
        return it->second;
    }

    bool flag(const QString &name) const { return flags.count(name) != 0; }
};

// Opens an existing picture database for reading.
bool openForReading(Database &db, const QString &path)
{
    return runReported([&] {
        db.openReadOnly(path);
        const QStringList missing = db.missingTables();
        if (!missing.isEmpty()) {
            throw DbException(QStringLiteral("no such table: %1 (%2 holds no picture database)")
                                  .arg(missing.join(QStringLiteral(", ")), db.path()));
        }
        return true;
    });
}

bool openForWriting(Database &db, const QString &path)
{
    return runReported([&] {
        db.open(path);
        return true;
    });
}

int verbCreate(const Arguments &a)
{
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("create takes the database only")};
    return createPictureDatabase(a.positional[0]) ? kExitOk : kExitFailure;
}

int verbCheck(const Arguments &a)
{
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("check takes the database only")};
    Database db;
    QStringList problems;
    if (!runReported([&] {
            db.openReadOnly(a.positional[0]);
            problems = db.integrityProblems();
            // The rules are read from the tables; a file without them has said so already.
            if (db.missingTables().isEmpty()) {
                try {
                    problems += ruleProblems(db);
                } catch (const DbException &e) {
                    // Damage the integrity check found can stop the reading of the rules too.
                    if (problems.isEmpty())
                        throw;
                    problems
                        << QStringLiteral("the rules could not be checked: %1").arg(e.message());
                }
            }
            return true;
        }))
        return kExitFailure;
    if (problems.isEmpty()) {
        writeOut(QStringLiteral("ok\n"));
        return kExitOk;
    }
    for (const QString &p : problems)
        record({p});
    fail(QStringLiteral("%1: the database is damaged (%2 problems)")
             .arg(a.positional[0])
             .arg(problems.size()));
    return kExitFailure;
}

int verbAlbums(const Arguments &a)
{
    if (a.positional.size() != 1)
        throw UsageError{QStringLiteral("albums takes the database only")};
    Database db;
    if (!openForReading(db, a.positional[0]))
        return kExitFailure;
    CAlbumSet albums(&db);
    if (!albums.openAll())
        return kExitFailure;
    return runReported([&] {
        for (; !albums.isEOF(); albums.moveNext()) {
            record({albums.albumId(), albums.orderIndex(), QString::number(albums.albumType()),
                    albums.albumName()});
        }
        return true;
    })
               ? kExitOk
               : kExitFailure;
}

int verbAddAlbum(const Arguments &a)
{
    if (a.positional.size() != 2)
        throw UsageError{QStringLiteral("add-album takes the database and a name")};
    AlbumRecord album;
    album.name = a.positional[1];
    if (album.name.trimmed().isEmpty())
        throw UsageError{QStringLiteral("the album needs a name")};
    if (const auto type = a.option(QStringLiteral("--type"))) {
        bool ok = false;
        const int t = type->toInt(&ok);
        if (!ok || t < AlbumTypeUser || t > AlbumTypeSearch)
            throw UsageError{QStringLiteral("--type is 0, 1 or 2")};
        album.type = qint16(t);
    }
    if (const auto description = a.option(QStringLiteral("--description")))
        album.description = *description;
    Database db;
    if (!openForWriting(db, a.positional[0]))
        return kExitFailure;
    CAlbumSet albums(&db);
    QString id;
    if (!albums.appendAlbum(album, id))
        return kExitFailure;
    record({id});
    return kExitOk;
}

int verbPictures(const Arguments &a)
{
    if (a.positional.size() != 2)
        throw UsageError{QStringLiteral("pictures takes the database and an album identifier")};
    Database db;
    if (!openForReading(db, a.positional[0]))
        return kExitFailure;
    const QString albumId = a.positional[1];
    {
        CAlbumSet albums(&db);
        if (!albums.findById(albumId))
            return kExitFailure;
        if (albums.isEOF() || albums.albumId() != albumId) {
            fail(QStringLiteral("%1 has no album %2").arg(db.path(), albumId));
            return kExitFailure;
        }
    }
    return runReported([&] {
        listAlbumPictures(db, albumId, [](const QByteArray &block) {
            std::fwrite(block.constData(), 1, size_t(block.size()), stdout);
        });
        return true;
    })
               ? kExitOk
               : kExitFailure;
}

// ---------------------------------------------------------------------------------------------
// add-files

// The picture files in a folder (and, recursively, its subfolders) as the file search finds
// them, each folder's in name order: plain files with a picture extension.
void collectPictureFiles(const QString &folder, bool recursive, QStringList &files)
{
    FolderWalk walk(recursive, {}, true);
    walk.run(QFile::encodeName(folder),
             [&files](const QByteArray &fullName) -> quint32 {
                 const QString path = QFile::decodeName(fullName);
                 struct stat st;
                 if (hasPictureExtension(path) && ::stat(fullName.constData(), &st) == 0 &&
                     S_ISREG(st.st_mode))
                     files << path;
                 return S_FALSE;
             },
             {});
}

QString notPictureReason(const QString &path)
{
    FileInfo info;
    int rc = EngineSuccess;
    switch (checkPictureFile(path, true, &info, &rc)) {
    case PictureFileCheck::WrongExtension:
        return QStringLiteral("not a picture file (no picture extension)");
    case PictureFileCheck::UnsupportedDepth:
        return QStringLiteral("not a picture file (a %1-bit Windows bitmap)")
            .arg(info.bitsPerPixel);
    case PictureFileCheck::Unreadable: {
        const int id = engineErrorMessage(rc);
        QString reason = id == 0 ? QString() : str(id);
        reason.replace(QLatin1String("%1"), QString::number(rc));
        return reason.isEmpty() ? QStringLiteral("not a picture file")
                                : QStringLiteral("not a picture file (%1)").arg(reason);
    }
    case PictureFileCheck::Picture:
        break;
    }
    return QStringLiteral("not a picture file");
}

// Adds every picture file under the paths. A file that cannot be added is named on standard
// error and skipped; the others are still added. Only a database that cannot be written ends
// the run early (exit 1).
int verbAddFiles(const Arguments &a)
{
    if (a.positional.size() < 3)
        throw UsageError{QStringLiteral("add-files takes the database, an album and paths")};
    const QString albumId = a.positional[1];
    AddFileOptions options;
    options.copy = a.flag(QStringLiteral("--copy"));
    options.thumbnail = a.flag(QStringLiteral("--thumbnails"));
    const bool recursive = a.flag(QStringLiteral("--recursive"));

    Database db;
    if (!openForWriting(db, a.positional[0]))
        return kExitFailure;
    {
        CAlbumSet albums(&db);
        if (!albums.findById(albumId))
            return kExitFailure;
        if (albums.isEOF() || albums.albumId() != albumId) {
            fail(QStringLiteral("%1 has no album %2").arg(db.path(), albumId));
            return kExitFailure;
        }
    }

    // Paths named on the command line are taken whatever their extension; folders give their
    // picture files.
    QStringList files;
    int missing = 0;
    for (qsizetype i = 2; i < a.positional.size(); ++i) {
        const QString &path = a.positional[i];
        const QFileInfo fi(path);
        if (fi.isDir()) {
            collectPictureFiles(path, recursive, files);
        } else if (fi.exists()) {
            files << path;
        } else {
            fail(QStringLiteral("%1: no such file or folder").arg(path));
            ++missing;
        }
    }

    const bool showProgress = files.size() >= 20;
    const bool terminal = isatty(fileno(stderr)) != 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    CPicInfoSet records(&db);
    CVTPicSet images(&db);
    CAlbumPicSet links(&db);
    const StoreSets sets{records, images, links};
    int added = 0;
    int skipped = missing;
    int done = 0;
    bool databaseFailed = false;
    // The files are prepared on every core and stored here, one transaction each, in the
    // order given.
    PicturePipeline pipeline;
    addFilesInOrder(pipeline, files, options, [&](PicturePipeline::File &prepared) {
        const QString &file = prepared.path;
        const AddFileResult result = storePictureFile(sets, albumId, prepared.prepared, {});
        UserMessage::flush();
        ++done;
        switch (result) {
        case AddFileResult::Added:
            ++added;
            break;
        case AddFileResult::NotPicture:
            fail(QStringLiteral("%1: skipped: %2").arg(file, notPictureReason(file)));
            ++skipped;
            break;
        case AddFileResult::Unreadable:
            fail(QStringLiteral("%1: skipped: the picture could not be read").arg(file));
            ++skipped;
            break;
        case AddFileResult::DatabaseFailed:
            fail(QStringLiteral("%1: not added: the database could not be written; %2 pictures "
                                "were added before it")
                     .arg(file)
                     .arg(added));
            databaseFailed = true;
            return false;
        }
        const bool last = done == files.size();
        if (showProgress && (last || sinceProgress.elapsed() >= 1000)) {
            sinceProgress.restart();
            writeErr(QStringLiteral("%1%2 of %3 files, %4 pictures added%5")
                         .arg(terminal ? QStringLiteral("\r") : QString())
                         .arg(done)
                         .arg(files.size())
                         .arg(added)
                         .arg(terminal && !last ? QString() : QStringLiteral("\n")));
        }
        return true;
    });
    if (databaseFailed) {
        record({QString::number(added)});
        return kExitFailure;
    }
    if (skipped > 0)
        fail(QStringLiteral("%1 of %2 files skipped").arg(skipped).arg(files.size() + missing));
    record({QString::number(added)});
    return kExitOk;
}

// ---------------------------------------------------------------------------------------------
// export

// The engine format written for a file name's extension: the usual format of that extension
// where there is one, else the first writable format that has it.
int exportFormatFor(const QString &extension)
{
    static const std::map<QString, int> preferred = {
        {"jpg", FormatJpeg420},  {"jpeg", FormatJpeg420}, {"jpe", FormatJpeg420},
        {"jfif", FormatJpeg420}, {"jff", FormatJpeg420},  {"tif", FormatTifLzw},
        {"tiff", FormatTifLzw},  {"bmp", FormatBmp},      {"dib", FormatBmp},
        {"png", FormatPng},      {"gif", FormatGif},      {"pcx", FormatPcx},
        {"tga", FormatTga},      {"psd", FormatPsd},
    };
    const QString e = extension.toLower();
    if (const auto it = preferred.find(e); it != preferred.end())
        return it->second;
    for (const FormatRow *row : saveDialogTypes()) {
        if (row->extension().compare(e, Qt::CaseInsensitive) == 0)
            return row->number;
    }
    return 0;
}

// Formats whose files are told apart only by their compression count as one.
int formatFamily(int format)
{
    switch (format) {
    case FormatJpeg:
    case FormatJpeg422:
    case FormatJpeg420:
        return FormatJpeg;
    case FormatTif:
    case FormatJpegTif:
    case FormatTifLzw:
    case FormatTifJpeg:
    case FormatCcittTif:
    case FormatMonochrome:
    case FormatCcittG31D:
    case FormatCcittG32D:
    case FormatCcittG4:
        return FormatTif;
    default:
        return format;
    }
}

// Whether bytes of the given file information are already a file of the extension's format.
bool bytesMatchExtension(const FileInfo &info, const QString &extension)
{
    const int wanted = exportFormatFor(extension);
    return wanted != 0 && formatFamily(wanted) == formatFamily(info.format);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

// A device-independent bitmap with the 14-byte file header in front is a Windows bitmap file
// (empty when the header is cut short).
QByteArray bitmapFileOf(const QByteArray &dib)
{
    const auto *p = reinterpret_cast<const uchar *>(dib.constData());
    const quint32 headerSize = dib.size() >= 4 ? qFromLittleEndian<quint32>(p) : 0;
    if ((headerSize != 12 && headerSize < 40) || dib.size() < qsizetype(headerSize))
        return QByteArray();
    quint32 table = 0;
    if (headerSize == 12) {
        const int bits = qFromLittleEndian<quint16>(p + 10);
        table = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        const int bits = qFromLittleEndian<quint16>(p + 14);
        const quint32 compression = qFromLittleEndian<quint32>(p + 16);
        const quint32 used = qFromLittleEndian<quint32>(p + 32);
        table = (used != 0 ? used : (bits <= 8 ? (1u << bits) : 0)) * 4;
        if (headerSize == 40 && compression == 3)
            table += 12;
    }
    QByteArray out(14, '\0');
    auto *h = reinterpret_cast<uchar *>(out.data());
    h[0] = 'B';
    h[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + dib.size()), h + 2);
    qToLittleEndian<quint32>(14 + headerSize + table, h + 10);
    return out + dib;
}

int verbExport(const Arguments &a)
{
    if (a.positional.size() != 3)
        throw UsageError{QStringLiteral("export takes the database, a picture and a file")};
    const QString picId = a.positional[1];
    const QString target = a.positional[2];
    int imageId = CVTPicSet::ImagePicture;
    if (const auto image = a.option(QStringLiteral("--image"))) {
        bool ok = false;
        imageId = image->toInt(&ok);
        if (!ok || imageId < 0)
            throw UsageError{QStringLiteral("--image is a number from 0")};
    }
    const QString extension = QFileInfo(target).suffix();
    const int format = exportFormatFor(extension);
    if (format == 0)
        throw UsageError{QStringLiteral("%1: the file name needs the extension of a format "
                                        "that can be written (jpg, tif, bmp, png, ...)")
                             .arg(target)};

    Database db;
    if (!openForReading(db, a.positional[0]))
        return kExitFailure;
    CVTPicSet images(&db);
    CPicData picture;
    if (!images.read(picId, imageId, picture))
        return kExitFailure;
    if (picture.isEmpty()) {
        fail(QStringLiteral("%1 has no stored image %2 of picture %3")
                 .arg(db.path())
                 .arg(imageId)
                 .arg(picId));
        return kExitFailure;
    }

    // Stored file bytes of the wanted kind are written as they are.
    if (picture.kind() == PicKindJpeg || picture.kind() == PicKindMono ||
        picture.kind() == PicKindCompressed) {
        FileInfo info;
        if (engine::fileInfo(picture.memory(), &info, DataSource::Outside) == EngineSuccess &&
            bytesMatchExtension(info, extension))
            return writeBytes(target, picture.memory()) ? kExitOk : kExitFailure;
    } else if (picture.kind() == PicKindDib && format == FormatBmp) {
        const QByteArray file = bitmapFileOf(picture.memory());
        if (!file.isEmpty())
            return writeBytes(target, file) ? kExitOk : kExitFailure;
    } else if (picture.kind() == PicKindFile) {
        FileInfo info;
        const QString source = picture.filePath();
        if (picture.checkVolume() && engine::fileInfo(source, &info) == EngineSuccess &&
            bytesMatchExtension(info, extension)) {
            QFile file(source);
            if (!file.open(QIODevice::ReadOnly)) {
                fail(QStringLiteral("%1: %2").arg(source, file.errorString()));
                return kExitFailure;
            }
            return writeBytes(target, file.readAll()) ? kExitOk : kExitFailure;
        }
    }

    if (!picture.decompress() || !picture.makeBitmap()) {
        UserMessage::flush();
        fail(QStringLiteral("the stored image of %1 could not be decoded").arg(picId));
        return kExitFailure;
    }
    const int bits = chooseSaveDepth(format, picture.bitsPerPixel());
    if (bits == 0 || !saveImageFile(&picture, target, format, bits, 0))
        return kExitFailure;
    return kExitOk;
}

struct Verb
{
    const char *name;
    const char *usage;
    QStringList valueOptions;
    std::function<int(const Arguments &)> run;
    QStringList flagOptions;
};

// Each verb is one entry.
const std::vector<Verb> &verbs()
{
    static const std::vector<Verb> list = {
        {"create", kUsageCreate, {}, verbCreate},
        {"check", kUsageCheck, {}, verbCheck},
        {"albums", kUsageAlbums, {}, verbAlbums},
        {"add-album",
         kUsageAddAlbum,
         {QStringLiteral("--type"), QStringLiteral("--description")},
         verbAddAlbum},
        {"pictures", kUsagePictures, {}, verbPictures},
        {"add-files",
         kUsageAddFiles,
         {},
         verbAddFiles,
         {QStringLiteral("--copy"), QStringLiteral("--thumbnails"), QStringLiteral("--recursive")}},
        {"export", kUsageExport, {QStringLiteral("--image")}, verbExport},
    };
    return list;
}

void usage()
{
    writeErr(usageText());
}

} // namespace

int main(int argc, char **argv)
{
    if (lumora_db::isPrintVerb(argc, argv))
        return lumora_db::runPrintVerb(argc, argv);
    // Nothing is set up before a verb needs it: --help and --version answer at once, and the
    // verbs that decode pictures load their codecs when they first decode (the engine's
    // GraphicsMagick coders included).
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? kExitUsage : kExitOk;
    }
    if (args[0] == QLatin1String("--version") || args[0] == QLatin1String("-v")) {
        writeOut(versionText());
        return kExitOk;
    }
    const Verb *verb = nullptr;
    for (const Verb &v : verbs()) {
        if (args[0] == QLatin1String(v.name))
            verb = &v;
    }
    if (!verb) {
        fail(QStringLiteral("unknown verb %1").arg(args[0]));
        usage();
        return kExitUsage;
    }

    QCoreApplication app(argc, argv);
    StringTable::setProgramStrings(programStrings, programStrings_count);
    QCoreApplication::setOrganizationName(str(16001));
    QCoreApplication::setApplicationName(QStringLiteral("lumora-db"));
    UserMessage::initialize();
    // What a program would show in a message box goes to standard error.
    UserMessage::setPresenter([](const QString &text, Severity, int) { writeErr(text + '\n'); });

    int rc = kExitFailure;
    try {
        rc = verb->run(Arguments::parse(args.mid(1), verb->valueOptions, verb->flagOptions));
    } catch (const UsageError &e) {
        fail(e.message);
        writeErr(QStringLiteral("usage: lumora-db %1\n").arg(QLatin1String(verb->usage)));
        rc = kExitUsage;
    } catch (const std::exception &e) {
        reportDatabaseError(e);
        rc = kExitFailure;
    }
    UserMessage::flush();
    std::fflush(stdout);
    return rc;
}
