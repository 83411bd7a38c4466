// lumora-db: the picture database from the command line, for scripts and tests.
// Exit status 0 on success, 1 on failure (the reason on standard error), 2 on a usage error.
// Output is UTF-8, one record a line, fields separated by tabs; a tab, a line break or a
// backslash inside a field is written as \t, \n, \r or \\.
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/database.h"
#include "store/dblocation.h"
#include "store/dbreport.h"
#include "store/picinfoset.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct UsageError
{
    QString message;
};

void writeOut(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

void writeErr(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

void fail(const QString &message)
{
    writeErr(QStringLiteral("lumora-db: %1\n").arg(message));
}

QString field(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

void record(const QStringList &fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString &f : fields)
        escaped << field(f);
    writeOut(escaped.join(QLatin1Char('\t')) + QLatin1Char('\n'));
}

// The arguments after the verb: positional ones in order, and the options the verb knows.
struct Arguments
{
    QStringList positional;
    std::map<QString, QString> options;

    static Arguments parse(const QStringList &args, const QStringList &valueOptions)
    {
        Arguments a;
        bool optionsEnded = false;
        for (qsizetype i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (!optionsEnded && arg == QLatin1String("--")) {
                optionsEnded = true;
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
};

// Opens an existing picture database for reading.
bool openForReading(CDatabase &db, const QString &path)
{
    return runReported([&] {
        db.openReadOnly(path);
        const QStringList missing = db.missingTables();
        if (!missing.isEmpty()) {
            throw CDbException(QStringLiteral("no such table: %1 (%2 holds no picture database)")
                                   .arg(missing.join(QStringLiteral(", ")), db.path()));
        }
        return true;
    });
}

bool openForWriting(CDatabase &db, const QString &path)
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
    CDatabase db;
    QStringList problems;
    if (!runReported([&] {
            db.openReadOnly(a.positional[0]);
            problems = db.integrityProblems();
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
    CDatabase db;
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
    CDatabase db;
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
    CDatabase db;
    if (!openForReading(db, a.positional[0]))
        return kExitFailure;
    CAlbumPicSet links(&db);
    CPicInfoSet pictures(&db);
    if (!links.openAlbum(a.positional[1]))
        return kExitFailure;
    return runReported([&] {
        for (; !links.isEOF(); links.moveNext()) {
            PictureRecord picture;
            pictures.doFind(links.picId());
            const bool known = pictures.isCurrent(links.picId());
            if (known)
                pictures.getRecord(picture);
            record({links.picId(), links.orderIndex(),
                    known ? QString::number(picture.sourceType) : QString(), picture.name,
                    picture.source});
        }
        return true;
    })
               ? kExitOk
               : kExitFailure;
}

struct Verb
{
    const char *name;
    const char *usage;
    QStringList valueOptions;
    std::function<int(const Arguments &)> run;
};

// Each verb is one entry; later verbs (adding files, exporting stored images) join the list.
const std::vector<Verb> &verbs()
{
    static const std::vector<Verb> list = {
        {"create", "create DB", {}, verbCreate},
        {"check", "check DB", {}, verbCheck},
        {"albums", "albums DB", {}, verbAlbums},
        {"add-album",
         "add-album DB NAME [--type N] [--description TEXT]",
         {QStringLiteral("--type"), QStringLiteral("--description")},
         verbAddAlbum},
        {"pictures", "pictures DB ALBUMID", {}, verbPictures},
    };
    return list;
}

void usage()
{
    QString text = QStringLiteral("usage: lumora-db VERB DB [ARGS...]\n");
    for (const Verb &v : verbs())
        text += QStringLiteral("  lumora-db %1\n").arg(QLatin1String(v.usage));
    writeErr(text);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StringTable::setProgramStrings(programStrings, programStrings_count);
    QCoreApplication::setOrganizationName(str(16001));
    QCoreApplication::setApplicationName(QStringLiteral("lumora-db"));
    UserMessage::initialize();
    // What a program would show in a message box goes to standard error.
    UserMessage::setPresenter([](const QString &text, int, int) { writeErr(text + '\n'); });

    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
        usage();
        return args.isEmpty() ? kExitUsage : kExitOk;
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
    int rc = kExitFailure;
    try {
        rc = verb->run(Arguments::parse(args.mid(1), verb->valueOptions));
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
