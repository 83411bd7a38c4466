#include "print.h"
#include "records.h"

#include "database/database.h"
#include "database/dbexception.h"
#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "print/printpages.h"
#include "store/dbreport.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;

namespace lumora_db {

namespace {

int usageError(const QString &message)
{
    fail(message);
    writeErr(QStringLiteral("usage: lumora-db %1\n").arg(QLatin1String(kUsagePrint)));
    return kExitUsage;
}

int print(const QStringList &args)
{
    QStringList positional;
    QString layoutWord;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && arg == QLatin1String("--layout")) {
            if (i + 1 >= args.size())
                return usageError(QStringLiteral("--layout needs a value"));
            layoutWord = args[++i];
        } else if (!optionsEnded && arg.startsWith(QLatin1String("--"))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else {
            positional << arg;
        }
    }
    if (positional.size() != 3)
        return usageError(
            QStringLiteral("print takes the database, an album identifier and a PDF file"));
    PageLayout layout = PageLayout::Medium;
    if (layoutWord.isEmpty() || !pageLayoutFromWord(layoutWord, &layout))
        return usageError(QStringLiteral("--layout is small, medium, large or full"));
    const QString target = positional[2];
    if (QFileInfo(target).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        return usageError(QStringLiteral("%1: the file name needs the extension pdf").arg(target));

    Database db;
    const bool opened = runReported([&] {
        db.openReadOnly(positional[0]);
        const QStringList missing = db.missingTables();
        if (!missing.isEmpty()) {
            throw DbException(QStringLiteral("no such table: %1 (%2 holds no picture database)")
                                  .arg(missing.join(QStringLiteral(", ")), db.path()));
        }
        return true;
    });
    if (!opened)
        return kExitFailure;
    DatabasePrintSource source(db, positional[1]);
    if (!source.ok()) {
        fail(QStringLiteral("%1 has no album %2").arg(db.path(), positional[1]));
        return kExitFailure;
    }

    // Written beside the target and moved over it at the end: a failed print leaves no file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("%1: %2").arg(target, file.errorString()));
        return kExitFailure;
    }
    bool printed = false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(source.albumName());
        writer.setCreator(QStringLiteral("Lumora"));
        // A Letter page with a quarter inch of margin, as a printer would leave.
        writer.setPageSize(QPageSize(QPageSize::Letter));
        writer.setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
        writer.setResolution(600);
        PagePrinter::Job job;
        job.layout = layout;
        job.albumName = source.albumName();
        job.pageLabel = QStringLiteral("Page %1");
        PagePrinter pages(source, job);
        printed = pages.print(&writer);
    }
    UserMessage::flush();
    if (!printed || !file.commit()) {
        fail(QStringLiteral("%1: %2").arg(
            target, printed ? file.errorString() : QStringLiteral("the pages could not be drawn")));
        return kExitFailure;
    }
    return kExitOk;
}

} // namespace

bool isPrintVerb(int argc, char **argv)
{
    return argc >= 2 && std::strcmp(argv[1], "print") == 0;
}

int runPrintVerb(int argc, char **argv)
{
    // Pages are drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    StringTable::setProgramStrings(programStrings, programStrings_count);
    QCoreApplication::setOrganizationName(str(16001));
    QCoreApplication::setApplicationName(QStringLiteral("lumora-db"));
    UserMessage::initialize();
    UserMessage::setPresenter([](const QString &text, Severity, int) { writeErr(text + '\n'); });
    const int rc = print(app.arguments().mid(2));
    std::fflush(stdout);
    return rc;
}

} // namespace lumora_db
