// A program that writes stored images, for the tests that kill a writer:
//   blob_test_child write DB PICID BYTES SEED [STALL]
// stores BYTES bytes of noise (from SEED) as image 0 of PICID: it prints "writing" before and
// "written" after. With STALL,
// it prints "stalled" once STALL segments of the new image are in the file (inside the write's
// transaction) and waits there to be killed.
#include "database/database.h"
#include "store/dbreport.h"
#include "store/picdata.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include "imaging/usermessage.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <cstdio>
#include <random>

using namespace lumora;

namespace {

struct Stall
{
    sqlite3 *db = nullptr;
    int start = 0;
    int after = 0;
};

int onProgress(void *context)
{
    auto *stall = static_cast<Stall *>(context);
    if (sqlite3_total_changes(stall->db) - stall->start >= stall->after) {
        std::fputs("stalled\n", stdout);
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &text, Severity, int) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    });
    const QStringList args = app.arguments();
    if (args.size() < 6 || args[1] != QLatin1String("write"))
        return 2;
    const qsizetype size = args[4].toLongLong();
    std::mt19937 random(args[5].toUInt());
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(random() & 0xff);

    Database db;
    if (!runReported([&] {
            db.open(args[2]);
            return true;
        }))
        return 1;
    Stall stall;
    if (args.size() > 6) {
        stall.db = db.handle();
        stall.start = sqlite3_total_changes(db.handle());
        stall.after = args[6].toInt();
        sqlite3_progress_handler(db.handle(), 100, onProgress, &stall);
    }
    CVTPicSet images(&db);
    std::fputs("writing\n", stdout);
    std::fflush(stdout);
    CPicData data;
    if (!data.setMemory(bytes, PicKindCompressed) ||
        !images.write(args[3], CVTPicSet::ImagePicture, StoreOptions(), data)) {
        UserMessage::flush();
        return 1;
    }
    std::fputs("written\n", stdout);
    std::fflush(stdout);
    return 0;
}
