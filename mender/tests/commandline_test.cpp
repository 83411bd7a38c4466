// mender's command line, run as a real process on real files: the four actions, the remembered
// database as the default, usage errors, and failures that must leave the database untouched
// (a folder without write permission, a full disk, a limit on file sizes).
#include "dbrows.h"
#include "mendertest.h"
#include "storetest.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lumora;
using test::bytesOf;
using test::entriesOf;

namespace {

struct Result
{
    int code;
    QString out;
    QString err;
};

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("it's \"our\" photos"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_db = m_folder + QStringLiteral("/Mnemo.mdb");
        forget();
    }

    static QString mender() { return test::binDir() + QStringLiteral("/mender"); }

    static Result run(const QStringList &args) { return runAs(mender(), args); }

    static Result runAs(const QString &program, const QStringList &args)
    {
        QByteArray out, err;
        const int code = test::runProgram(program, args, &out, &err);
        return {code, QString::fromUtf8(out), QString::fromUtf8(err)};
    }

    // As an ordinary user: with root rights permissions do not hold, so it then runs as
    // "nobody", which needs to reach the test's folder.
    Result runUnprivileged(const QStringList &args)
    {
        if (test::runningAsRoot())
            ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        QString program;
        const QStringList argv = test::unprivileged(mender(), args, &program);
        return runAs(program, argv);
    }

    // mender on a tmpfs of its own at `mountPoint` (lumoradb_scratch_mount) holding the files
    // of `source`, with `freeKb` left free (-1: not filled); `left` receives the names of the
    // files there afterwards. Code 77: the file system could not be set up.
    Result runOnScratch(const QString &mountPoint, int sizeKb, int freeKb, const QString &source,
                        const QStringList &args, QStringList *left)
    {
        EXPECT_TRUE(QDir().mkpath(mountPoint));
        QByteArray out, err;
        const int code = test::runProgram(
            test::binDir() + QStringLiteral("/lumoradb_scratch_mount"),
            QStringList{mountPoint, QString::number(sizeKb),
                        freeKb < 0 ? QStringLiteral("-") : QString::number(freeKb),
                        QStringLiteral("rw"), source.isEmpty() ? QStringLiteral("-") : source,
                        mender()} +
                args,
            &out, &err);
        QString text = QString::fromUtf8(out);
        const qsizetype marker = text.indexOf(QStringLiteral("--- files\n"));
        *left = marker < 0 ? QStringList() : text.mid(marker + 10).split('\n', Qt::SkipEmptyParts);
        left->sort();
        if (marker >= 0)
            text.truncate(marker);
        return {code, text, QString::fromUtf8(err)};
    }

    static void remember(const QString &path)
    {
        QSettings library(QCoreApplication::organizationName(), QStringLiteral("Lumora Library"));
        library.setValue(QStringLiteral("Recent File List/File1"), path);
        library.sync();
    }

    static void forget()
    {
        QSettings library(QCoreApplication::organizationName(), QStringLiteral("Lumora Library"));
        library.remove(QStringLiteral("Recent File List"));
        library.sync();
    }

    static QString remembered()
    {
        QSettings library(QCoreApplication::organizationName(), QStringLiteral("Lumora Library"));
        return library.value(QStringLiteral("Recent File List/File1")).toString();
    }

    QTemporaryDir m_dir;
    QString m_folder, m_db;
};

} // namespace

TEST_F(CommandLineTest, EveryActionOnTheRememberedDatabase)
{
    test::makePictureDatabase(m_db, 300);
    const QStringList names = test::pictureNames(m_db);
    remember(m_db);

    Result r = run({"compact"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "the copy from before compressing is " + m_folder + "/Backup/Mnemo.mdb\n");
    EXPECT_EQ(entriesOf(m_folder + "/Backup"), QStringList{"Mnemo.mdb"});
    EXPECT_EQ(test::pictureNames(m_db), names);

    r = run({"repair"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("VT_PICINFO: 300 rows kept\n")) << r.out.toStdString();
    EXPECT_EQ(entriesOf(m_folder + "/Backup"), QStringList{"Mnemo.mdb"});

    // The backup file is named as the dialog would name it; the folder is made.
    const QString folder = m_dir.filePath("saved \"copies\"/2026");
    r = run({"backup", folder});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(bytesOf(folder + "/Mnemo.mdb"), bytesOf(m_db));

    // Restoring onto the existing database needs --force.
    test::addPictures(m_db, 5);
    const QByteArray changed = bytesOf(m_db);
    r = run({"restore", folder + "/Mnemo.mdb"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "mender: File : " + m_db + " exist! Give --force to overwrite it.\n");
    EXPECT_EQ(bytesOf(m_db), changed);
    r = run({"restore", folder + "/Mnemo.mdb", "--force"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(test::pictureNames(m_db), names);

    // A restore to another place remembers it.
    const QString other = m_dir.filePath("other 'place'.mdb");
    r = run({"restore", "--", folder + "/Mnemo.mdb", other});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(remembered(), other);
    EXPECT_EQ(test::pictureNames(other), names);
}

TEST_F(CommandLineTest, ARepairOfADamagedDatabaseReportsWhatWasLost)
{
    test::makePictureDatabase(m_db, 3000);
    const QStringList lost = test::overwritePageHolding(m_db, "MARKp2100MARK");
    ASSERT_FALSE(lost.isEmpty());
    const Result r = run({"repair", m_db});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("VT_PICINFO: %1 rows kept, %2 lost\n")
                                   .arg(3000 - lost.size())
                                   .arg(lost.size())))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("VT_PICINFO: rows ")) << r.out.toStdString();
    EXPECT_EQ(test::pictureNames(m_db).size(), 3000 - lost.size());
    EXPECT_EQ(entriesOf(m_folder + "/Backup"), QStringList());
}

TEST_F(CommandLineTest, UsageErrorsAndMissingFiles)
{
    test::makePictureDatabase(m_db, 10);
    const QByteArray original = bytesOf(m_db);
    const struct
    {
        QStringList args;
        int code;
        QString error;
    } cases[] = {
        {{"compact"}, 2, "no database given, and the library remembers none"},
        {{"backup", m_dir.path()}, 2, "no database given, and the library remembers none"},
        {{"compact", m_db, m_db}, 2, "compact takes the database only"},
        {{"repair", "--force", m_db}, 2, "unknown option --force"},
        {{"backup"}, 2, "backup takes the database and a folder"},
        {{"backup", m_db, m_dir.path(), "x"}, 2, "backup takes the database and a folder"},
        {{"restore"}, 2, "restore takes a backup file and the database"},
        {{"restore", "--forse", m_db, m_db}, 2, "unknown option --forse"},
        {{"compres", m_db}, 2, "unknown command compres"},
        {{"compact", m_folder + "/none.mdb"},
         1,
         "File : " + m_folder + "/none.mdb does not exist!"},
        {{"repair", m_folder + "/none.mdb"}, 1, "File : " + m_folder + "/none.mdb does not exist!"},
        {{"backup", m_folder + "/none.mdb", m_dir.filePath("out")},
         1,
         "File : " + m_folder + "/none.mdb does not exist!"},
        {{"restore", m_folder + "/none.mdb", m_dir.filePath("x.mdb")},
         1,
         "File : " + m_folder + "/none.mdb does not exist!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("mender: ") + c.error)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_EQ(bytesOf(m_db), original);
    EXPECT_EQ(entriesOf(m_folder), QStringList{"Mnemo.mdb"});
    EXPECT_EQ(entriesOf(m_dir.path()), QStringList{"it's \"our\" photos"});
}

TEST_F(CommandLineTest, AFolderWithoutWritePermissionFailsWithTheReasonAndChangesNothing)
{
    test::makePictureDatabase(m_db, 100);
    const QByteArray original = bytesOf(m_db);
    const QString locked = m_dir.filePath("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    // The database's own folder cannot be written: no backup folder, no compacted file.
    ASSERT_EQ(::chmod(QFile::encodeName(m_folder).constData(), 0555), 0);

    Result r = runUnprivileged({"backup", m_db, locked});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith("mender: File : " + m_db + " could not be archived! "))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Permission denied")) << r.err.toStdString();
    EXPECT_EQ(entriesOf(locked), QStringList());

    for (const char *action : {"compact", "repair"}) {
        r = runUnprivileged({action, m_db});
        EXPECT_EQ(r.code, 1) << action;
        EXPECT_TRUE(r.err.contains("Permission denied")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(m_folder + "/Backup")) << r.err.toStdString();
    }
    EXPECT_EQ(bytesOf(m_db), original);
    EXPECT_EQ(entriesOf(m_folder), QStringList{"Mnemo.mdb"});
    ::chmod(QFile::encodeName(m_folder).constData(), 0755);
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST_F(CommandLineTest, AFullDiskDuringABackupLeavesNoPartialFile)
{
    test::makePictureDatabase(m_db, 3000);
    const QByteArray original = bytesOf(m_db);
    ASSERT_GT(original.size(), 400 * 1024);

    // The destination is a small file system of its own, with an older backup on it.
    const QString mount = m_dir.filePath("usb stick");
    const QString older = m_dir.filePath("older");
    ASSERT_TRUE(QDir().mkpath(older));
    QFile f(older + "/Mnemo.mdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("an older backup");
    f.close();
    QStringList left;
    Result r = runOnScratch(mount, 256, -1, older, {"backup", m_db, mount}, &left);
    if (r.code == 77) {
        std::cout << "no tmpfs of its own here (" << r.err.toStdString()
                  << "); the file size limit below stands for the full disk\n";
    } else {
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("mender: File : " + m_db + " could not be archived! "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("No space left on device")) << r.err.toStdString();
        // The older backup is still the only file there.
        EXPECT_EQ(left, QStringList{"Mnemo.mdb"});
    }
    EXPECT_EQ(bytesOf(m_db), original);

    // A limit on the size of the files this process writes (a scheduled job's): the write fails
    // instead of the program being ended.
    const QString out = m_dir.filePath("out");
    r = runAs("prlimit", QStringList{"--fsize=65536", mender(), "backup", m_db, out});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("File too large")) << r.err.toStdString();
    EXPECT_EQ(entriesOf(out), QStringList());
    EXPECT_EQ(bytesOf(m_db), original);
}

TEST_F(CommandLineTest, AFullDiskDuringACompactPutsTheDatabaseBack)
{
    test::makePictureDatabase(m_db, 3000);
    const QString mount = m_dir.filePath("small disk");
    QStringList left;
    // Room to move the file into the backup folder, none for the compacted copy.
    const Result r =
        runOnScratch(mount, 2048, 64, m_folder, {"compact", mount + "/Mnemo.mdb"}, &left);
    if (r.code == 77)
        GTEST_SKIP() << "no tmpfs of its own here: " << r.err.toStdString();
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cannot compress")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("full")) << r.err.toStdString();
    EXPECT_EQ(left, (QStringList{"Backup", "Mnemo.mdb"}));
}
