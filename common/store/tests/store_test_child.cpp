// A second program on the same database file, for the tests that need another process:
//   store_test_child add-albums DB PREFIX COUNT PARTNER
//                                                 opens, says "ready", waits for a line on standard
//                                                 input, adds COUNT albums, prints their
//                                                 identifiers; after the first it waits until the
//                                                 partner's first album ("PARTNER 0") is there
//   store_test_child hold DB MILLISECONDS          holds the write lock, says "holding", waits
//   store_test_child open-add DB NAME              opens as the library does and adds an album
//   store_test_child open-wait-add DB NAME         opens, says "open", waits for a line on standard
//                                                 input, adds an album, prints its identifier
// Messages the user would see are printed to standard error, each followed by a line "--".
#include "database/database.h"
#include "store/albumset.h"
#include "store/dbreport.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;

namespace {

void print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int addAlbums(const QString &path, const QString &prefix, int count, const QString &partner)
{
    Database db;
    if (!runReported([&] {
            db.open(path);
            return true;
        }))
        return 1;
    CAlbumSet albums(&db);
    // Both writers start together, so their additions really overlap.
    print(QStringLiteral("ready\n"));
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    for (int i = 0; i < count; ++i) {
        AlbumRecord record;
        record.name = QStringLiteral("%1 %2").arg(prefix).arg(i);
        QString id;
        if (!albums.appendAlbum(record, id))
            return 1;
        print(id + QLatin1Char('\n'));
        // A loaded machine may start one writer late; they must overlap all the same.
        for (int waited = 0; i == 0 && waited < 30000; waited += 5) {
            const QVariant seen =
                db.queryValue(QStringLiteral("SELECT COUNT(*) FROM VT_ALBUMS WHERE ALBUMNAME = ?"),
                              {partner + QStringLiteral(" 0")});
            if (seen.toInt() > 0)
                break;
            QThread::msleep(5);
        }
    }
    return 0;
}

int hold(const QString &path, int milliseconds)
{
    Database db;
    db.open(path);
    Transaction transaction(db);
    print(QStringLiteral("holding\n"));
    QThread::msleep(ulong(milliseconds));
    transaction.rollback();
    return 0;
}

int openAndAdd(const QString &path, const QString &name)
{
    Database db;
    // As the library opens its document: failures are reported, followed by message 103.
    const bool opened = runReported(
        [&] {
            db.open(path);
            CAlbumSet albums(&db);
            albums.doEnsureDeletedAlbum();
            return true;
        },
        103);
    if (!opened)
        return 1;
    CAlbumSet albums(&db);
    AlbumRecord record;
    record.name = name;
    QString id;
    return albums.appendAlbum(record, id) ? 0 : 1;
}

int openWaitAdd(const QString &path, const QString &name)
{
    Database db;
    db.open(path);
    CAlbumSet albums(&db);
    print(QStringLiteral("open\n"));
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    AlbumRecord record;
    record.name = name;
    QString id;
    if (!albums.appendAlbum(record, id))
        return 1;
    print(id + QLatin1Char('\n'));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    StringTable::setProgramStrings(programStrings, programStrings_count);
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &text, Severity, int) {
        std::fputs((text + QStringLiteral("\n--\n")).toUtf8().constData(), stderr);
    });
    const QStringList args = app.arguments();
    int rc = 2;
    try {
        if (args.size() == 6 && args[1] == QLatin1String("add-albums"))
            rc = addAlbums(args[2], args[3], args[4].toInt(), args[5]);
        else if (args.size() == 4 && args[1] == QLatin1String("hold"))
            rc = hold(args[2], args[3].toInt());
        else if (args.size() == 4 && args[1] == QLatin1String("open-add"))
            rc = openAndAdd(args[2], args[3]);
        else if (args.size() == 4 && args[1] == QLatin1String("open-wait-add"))
            rc = openWaitAdd(args[2], args[3]);
        else
            std::fputs("usage: store_test_child add-albums|hold|open-add|open-wait-add DB ...\n",
                       stderr);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    UserMessage::flush();
    return rc;
}
