// The maintenance dialog on the offscreen platform, driven as the user drives it: its buttons,
// the real file dialogs and message boxes its actions open, and the files they leave.
#include "utilitiesdialog.h"

#include "dbrows.h"
#include "maintenance.h"
#include "mendertest.h"
#include "platform/stringtable.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

using namespace lumora;
using test::bytesOf;
using test::entriesOf;

namespace {

// What one modal window showed when it opened.
struct Seen
{
    QString kind;    // "file", "message", "question", "failure", "repairReport"
    QString name;    // the file dialog's object name
    QString title;   // window title
    QString text;    // message text; for a file dialog the file it proposed
    QString details; // a message's informative text
    QString filters; // a file dialog's name filters, its default suffix and whether the file
                     // must exist
    QString typed;   // a file dialog's name field
};

// Plays the user's part in the modal windows an action opens: each window that opens takes the
// next step; a window for which no step is left is cancelled and counted as unexpected.
class ModalScript
{
public:
    using Step = std::function<void(QWidget *)>;

    ModalScript()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    ModalScript &then(Step step)
    {
        m_steps.push_back(std::move(step));
        return *this;
    }

    // Chooses `path` in a file dialog: goes to its folder (the nearest one that exists) and
    // types the rest into the name field.
    ModalScript &choose(const QString &path)
    {
        return then([path](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            ASSERT_NE(dialog, nullptr) << w->objectName().toStdString();
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            QString folder = QFileInfo(path).absolutePath();
            while (!QFileInfo(folder).isDir())
                folder = QFileInfo(folder).absolutePath();
            dialog->setDirectory(folder);
            // Typing replaces the list's selection only in the window that has the focus.
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
            name->setFocus();
            ASSERT_TRUE(name->hasFocus());
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Delete);
            QTest::keyClicks(name, QDir(folder).relativeFilePath(path));
            static_cast<QDialog *>(dialog)->accept();
        });
    }
    // Accepts a file dialog with what it proposes.
    ModalScript &acceptProposal()
    {
        return then([](QWidget *w) { static_cast<QDialog *>(w)->accept(); });
    }
    ModalScript &cancel()
    {
        return then([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    }
    // Presses a message box's button.
    ModalScript &press(QMessageBox::StandardButton which)
    {
        return then([which](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            ASSERT_NE(box, nullptr) << w->objectName().toStdString();
            ASSERT_NE(box->button(which), nullptr);
            box->button(which)->click();
        });
    }

    // Ends the script's part once its action has ended.
    void stop() { m_timer.stop(); }

    const std::vector<Seen> &seen() const { return m_seen; }
    int unexpected() const { return m_unexpected; }
    bool finished() const { return m_steps.empty(); }

private:
    void poll()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w->property("scripted").toBool())
            return;
        w->setProperty("scripted", true);
        m_seen.push_back(describe(w));
        if (m_steps.empty()) {
            ++m_unexpected;
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(w);
        // A step that failed must not leave the action waiting for ever.
        if (w->isVisible()) {
            ADD_FAILURE() << "the step left " << s(w) << " open";
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
        }
    }

    static std::string s(QWidget *w)
    {
        return (w->objectName() + QLatin1Char(' ') + w->windowTitle()).toStdString();
    }

    static Seen describe(QWidget *w)
    {
        Seen s;
        s.title = w->windowTitle();
        if (auto *dialog = qobject_cast<QFileDialog *>(w)) {
            s.kind = QStringLiteral("file");
            s.name = dialog->objectName();
            const auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            s.typed = name ? name->text() : QString();
            s.text = QDir::cleanPath(QDir(dialog->directory()).filePath(s.typed));
            s.filters =
                dialog->nameFilters().join(QLatin1Char(';')) + QStringLiteral(" .") +
                dialog->defaultSuffix() +
                (dialog->fileMode() == QFileDialog::ExistingFile ? QStringLiteral(" existing")
                                                                 : QString());
        } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
            s.kind = box->objectName();
            s.text = box->text();
            s.details = box->informativeText();
        } else {
            s.kind = w->metaObject()->className();
        }
        return s;
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    std::vector<Seen> m_seen;
    int m_unexpected = 0;
};

class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StringTable::setProgramStrings(programStrings, programStrings_count);
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.filePath(QStringLiteral("Anna's \"best\" albums"));
        ASSERT_TRUE(QDir().mkpath(m_folder));
        m_db = m_folder + QStringLiteral("/Mnemo.mdb");
        m_backup = m_folder + QStringLiteral("/Backup");
        remember(m_db);
    }

    static void remember(const QVariant &value)
    {
        QSettings library(QCoreApplication::organizationName(), QStringLiteral("Lumora Library"));
        if (value.isValid())
            library.setValue(QStringLiteral("Recent File List/File1"), value);
        else
            library.remove(QStringLiteral("Recent File List"));
        library.sync();
    }

    static QString remembered()
    {
        QSettings library(QCoreApplication::organizationName(), QStringLiteral("Lumora Library"));
        return library.value(QStringLiteral("Recent File List/File1")).toString();
    }

    // Clicks one of the dialog's buttons; the action runs (with its modal windows) until it ends.
    static void click(UtilitiesDialog &dialog, int control, ModalScript &script)
    {
        dialog.button(control)->click();
        script.stop();
        EXPECT_TRUE(script.finished()) << "the action ended before the script";
        EXPECT_EQ(script.unexpected(), 0);
    }

    static QStringList fileDialogs(const ModalScript &script)
    {
        QStringList names;
        for (const Seen &s : script.seen())
            names << (s.kind == QLatin1String("file") ? s.name : s.kind);
        return names;
    }

    QTemporaryDir m_dir;
    QString m_folder, m_db, m_backup;
};

} // namespace

TEST_F(DialogTest, ShowsItsSixButtonsWithTheirExplanations)
{
    UtilitiesDialog dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), "Lumora Utilities");
    EXPECT_EQ(dialog.objectName(), "dialog102");
    const struct
    {
        int control;
        const char *label;
        const char *explanation;
    } rows[] = {
        {1000, "Compress", "Compress an image database."},
        {1001, "Repair", "Attempt to repair a corrupted image database."},
        {1002, "Backup", "Make a backup copy of an image database."},
        {1003, "Restore", "Restore an image database."},
        {9, "Help", "About Lumora Utilities, and how to contact Vantre."},
        {8, "Close", "Quit the application."},
    };
    QStringList explanations;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        explanations << label->text();
    int previousTop = -1;
    for (const auto &row : rows) {
        QPushButton *b = dialog.button(row.control);
        ASSERT_NE(b, nullptr) << row.control;
        EXPECT_EQ(b->text(), row.label);
        EXPECT_TRUE(b->isEnabled()) << row.label;
        EXPECT_GT(b->y(), previousTop) << "the buttons stand one below the other";
        previousTop = b->y();
        EXPECT_TRUE(explanations.contains(row.explanation)) << row.explanation;
    }
    test::saveScreenshot(&dialog, QStringLiteral("mender_dialog102"));

    // The Help button's menu, at the button's top right corner.
    QStringList entries;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        const QPoint corner = dialog.button(9)->mapToGlobal(dialog.button(9)->rect().topRight());
        EXPECT_EQ(menu->geometry().topLeft(), corner);
        for (QAction *a : menu->actions()) {
            entries << a->text();
            if (a->menu()) {
                for (QAction *sub : a->menu()->actions())
                    entries << QStringLiteral("  ") + sub->text();
            }
        }
        menu->close();
    });
    dialog.button(9)->click();
    EXPECT_EQ(entries, (QStringList{"&About Lumora Mender...", "&Contact Vantre",
                                    "  On the &World Wide Web", "  &Send Email"}));

    dialog.button(8)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DialogTest, FileDialogsHaveTheirTitlesFilterAndProposedFiles)
{
    test::makePictureDatabase(m_db, 10);
    UtilitiesDialog dialog;
    dialog.show();
    struct Case
    {
        int control;
        std::function<void(ModalScript &)> play;
        std::vector<Seen> expected; // kind, name, title, proposed file, -, filters
    };
    const QString filter = QStringLiteral("Lumora Databases (*.mdb) .mdb");
    const Case cases[] = {
        {1000,
         [](ModalScript &s) { s.cancel(); },
         {{"file", "fileDialog59399", "Select the Lumora Database to be Compressed", m_db, "",
           filter}}},
        {1001,
         [](ModalScript &s) { s.cancel(); },
         {{"file", "fileDialog59400", "Select the Lumora Database to be Repaired", m_db, "",
           filter}}},
        // The backup folder does not exist yet; it is proposed all the same.
        {1002,
         [](ModalScript &s) { s.acceptProposal().cancel(); },
         {{"file", "fileDialog59401", "Select the Lumora Database to be Backed-up", m_db, "",
           filter},
          {"file", "fileDialog59398", "Select the Destination of Backup Lumora Database",
           m_backup + "/Mnemo.mdb", "", filter}}},
        {1003,
         [&](ModalScript &s) { s.choose(m_db).cancel(); },
         {{"file", "fileDialog59396", "Select the Lumora Database to be Restored", "Mnemo.mdb", "",
           filter + " existing"},
          {"file", "fileDialog59397", "Select the Destination of the Restored Lumora Database",
           m_db, "", filter}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.control);
        ModalScript script;
        c.play(script);
        click(dialog, c.control, script);
        ASSERT_EQ(script.seen().size(), c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const Seen &got = script.seen()[i], &want = c.expected[i];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.title, want.title);
            // A file name alone is proposed in the folder the dialog shows.
            EXPECT_EQ(QFileInfo(want.text).isAbsolute() ? got.text : got.typed, want.text);
            EXPECT_EQ(got.filters, want.filters);
        }
    }
    EXPECT_FALSE(QFile::exists(m_backup)) << "a cancelled backup makes no folder";

    // Without a remembered database the dialogs propose no file; a restore proposes Mnemo.mdb
    // for both.
    remember(QVariant());
    UtilitiesDialog fresh;
    fresh.show();
    ModalScript script;
    script.cancel();
    click(fresh, 1000, script);
    ASSERT_EQ(script.seen().size(), 1u);
    EXPECT_EQ(script.seen()[0].typed, QString());
    ModalScript restore;
    restore.choose(m_db).cancel();
    click(fresh, 1003, restore);
    ASSERT_EQ(restore.seen().size(), 2u);
    EXPECT_EQ(restore.seen()[0].typed, "Mnemo.mdb");
    EXPECT_EQ(restore.seen()[1].typed, "Mnemo.mdb");
}

TEST_F(DialogTest, CompactingAskesAgainForAMissingFileThenCompactsTheChosenOne)
{
    test::makePictureDatabase(m_db, 200);
    const QByteArray before = bytesOf(m_db);
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.choose(m_folder + "/gone.mdb").acceptProposal();
    click(dialog, 1000, script);
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59399", "fileDialog59399"}));
    EXPECT_EQ(entriesOf(m_backup), QStringList{"Mnemo.mdb"});
    EXPECT_EQ(bytesOf(m_backup + "/Mnemo.mdb"), before);
    EXPECT_EQ(test::pictureNames(m_db).size(), 200);
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DialogTest, AFailedCompactShowsTheReasonAndAsksAgain)
{
    QFile f(m_db);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QByteArray before = bytesOf(m_db);
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.acceptProposal().press(QMessageBox::Ok).cancel();
    click(dialog, 1000, script);
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59399", "failure", "fileDialog59399"}));
    EXPECT_TRUE(script.seen()[1].text.contains("not a database"))
        << script.seen()[1].text.toStdString();
    EXPECT_EQ(bytesOf(m_db), before);
}

TEST_F(DialogTest, RepairingADamagedDatabaseReportsWhatWasLostAndLeavesNoWorkingFiles)
{
    test::makePictureDatabase(m_db, 3000);
    const QStringList all = test::pictureNames(m_db);
    const QStringList lost = test::overwritePageHolding(m_db, "MARKp0700MARK");
    ASSERT_FALSE(lost.isEmpty());
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.acceptProposal().then([](QWidget *w) {
        test::saveScreenshot(w, QStringLiteral("mender_repair_report"));
        static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
    });
    click(dialog, 1001, script);
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59400", "repairReport"}));
    const Seen &report = script.seen()[1];
    EXPECT_TRUE(report.details.contains(QStringLiteral("VT_PICINFO: %1 rows kept, %2 lost")
                                            .arg(all.size() - lost.size())
                                            .arg(lost.size())))
        << report.details.toStdString();
    EXPECT_EQ(test::pictureNames(m_db).size(), all.size() - lost.size());
    EXPECT_EQ(entriesOf(m_backup), QStringList());
    EXPECT_EQ(entriesOf(m_folder), (QStringList{"Backup", "Mnemo.mdb"}));
}

TEST_F(DialogTest, BackupOfAMissingFileEndsAfterTheMessage)
{
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.choose(m_folder + "/gone.mdb").press(QMessageBox::Ok);
    click(dialog, 1002, script);
    // No destination is asked for.
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59401", "message"}));
    EXPECT_EQ(script.seen()[1].text, "File : " + m_folder + "/gone.mdb does not exist!");
    EXPECT_EQ(script.seen()[1].title, QCoreApplication::applicationName());
    EXPECT_TRUE(entriesOf(m_folder).isEmpty());
}

TEST_F(DialogTest, BackupCopiesToTheChosenFileAndAFailedCopyStartsAgain)
{
    test::makePictureDatabase(m_db, 50);
    const QByteArray original = bytesOf(m_db);
    // A file where the destination's folder would be: its folder cannot be made, root or not.
    const QString blocked = m_dir.filePath("blocked");
    QFile block(blocked);
    ASSERT_TRUE(block.open(QIODevice::WriteOnly));
    block.close();
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.acceptProposal()
        .choose(blocked + "/Mnemo.mdb")
        .then([](QWidget *w) {
            test::saveScreenshot(w, QStringLiteral("mender_backup_failed"));
            static_cast<QMessageBox *>(w)->button(QMessageBox::Ok)->click();
        })
        .acceptProposal()
        .acceptProposal();
    click(dialog, 1002, script);
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59401", "fileDialog59398", "message",
                                                "fileDialog59401", "fileDialog59398"}));
    const QString message = script.seen()[2].text;
    EXPECT_TRUE(message.startsWith("File : " + m_db + " could not be archived!"))
        << message.toStdString();
    EXPECT_TRUE(message.contains(blocked)) << message.toStdString();
    EXPECT_EQ(bytesOf(m_backup + "/Mnemo.mdb"), original);
    EXPECT_EQ(bytesOf(m_db), original);
}

TEST_F(DialogTest, RestoringOntoAnExistingFileWithCancelLeavesItAndAsksForAnotherDestination)
{
    const QString backup = m_dir.filePath("saved/Mnemo.mdb");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("saved")));
    test::makePictureDatabase(backup, 20);
    test::makePictureDatabase(m_db, 5);
    const QByteArray existing = bytesOf(m_db);
    const QString elsewhere = m_dir.filePath("new place/Mnemo.mdb");
    ASSERT_TRUE(QDir().mkpath(m_dir.filePath("new place")));

    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.choose(backup)
        .acceptProposal()
        .then([](QWidget *w) {
            test::saveScreenshot(w, QStringLiteral("mender_restore_question"));
            static_cast<QMessageBox *>(w)->button(QMessageBox::Cancel)->click();
        })
        .cancel();
    click(dialog, 1003, script);
    EXPECT_EQ(fileDialogs(script),
              (QStringList{"fileDialog59396", "fileDialog59397", "question", "fileDialog59397"}));
    EXPECT_EQ(script.seen()[2].text, "File : " + m_db + " exist! Do you want to overwrite it?");
    EXPECT_EQ(bytesOf(m_db), existing);
    EXPECT_EQ(remembered(), m_db);

    // OK replaces it; a new place is remembered.
    ModalScript again;
    again.choose(backup).choose(elsewhere);
    click(dialog, 1003, again);
    EXPECT_EQ(fileDialogs(again), (QStringList{"fileDialog59396", "fileDialog59397"}));
    EXPECT_EQ(bytesOf(elsewhere), bytesOf(backup));
    EXPECT_EQ(remembered(), elsewhere);
    EXPECT_EQ(dialog.rememberedPath(), elsewhere);

    ModalScript replace;
    replace.choose(backup).choose(m_db).press(QMessageBox::Ok);
    click(dialog, 1003, replace);
    EXPECT_EQ(bytesOf(m_db), bytesOf(backup));
    EXPECT_EQ(remembered(), m_db);
}

TEST_F(DialogTest, AFailedRestoreAsksWhetherToTryAgain)
{
    const QString backup = m_dir.filePath("saved.mdb");
    test::makePictureDatabase(backup, 20);
    const QString nowhere = m_dir.filePath("no such folder/Mnemo.mdb");
    UtilitiesDialog dialog;
    dialog.show();
    ModalScript script;
    script.choose(backup)
        .choose(nowhere)
        .press(QMessageBox::Ok)
        .choose(nowhere)
        .press(QMessageBox::Cancel);
    click(dialog, 1003, script);
    EXPECT_EQ(fileDialogs(script), (QStringList{"fileDialog59396", "fileDialog59397", "question",
                                                "fileDialog59397", "question"}));
    EXPECT_TRUE(script.seen()[2].text.startsWith("File " + backup + " could not be restored to " +
                                                 nowhere + " ! Do you want to try again ?"))
        << script.seen()[2].text.toStdString();
    EXPECT_EQ(remembered(), m_db);
}

TEST_F(DialogTest, LongWorkShowsItsProgressAndStopLeavesTheDatabaseAsItWas)
{
    test::makePictureDatabase(m_db, 20000);
    const QByteArray original = bytesOf(m_db);
    UtilitiesDialog dialog;
    dialog.show();
    dialog.setProgressDelay(0);
    // The progress window is not modal: the user presses its Stop button.
    QString text;
    bool ownerEnabled = true;
    QTimer stopper;
    stopper.setInterval(0); // every pass of the event loop: each time the window handles events
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String("progressDialog") || !w->isVisible())
                continue;
            // The shared window handles events as it opens, before the action gives it its
            // text; the user sees it with the text.
            text = w->findChild<QLabel *>(QStringLiteral("text"))->text();
            if (text == QLatin1String("Busy.  Please wait."))
                continue;
            stopper.stop();
            ownerEnabled = dialog.isEnabled();
            test::saveScreenshot(w, QStringLiteral("mender_progress"));
            QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("stop")), Qt::LeftButton);
        }
    });
    stopper.start();
    ModalScript script;
    script.acceptProposal();
    click(dialog, 1000, script);
    EXPECT_FALSE(stopper.isActive()) << "no progress window was shown";
    EXPECT_EQ(text, "Compressing Mnemo.mdb");
    EXPECT_FALSE(ownerEnabled);
    // Stopped: no message, no second dialog, the file as it was.
    EXPECT_EQ(fileDialogs(script), QStringList{"fileDialog59399"});
    EXPECT_EQ(bytesOf(m_db), original);
    EXPECT_EQ(entriesOf(m_backup), QStringList());
    EXPECT_TRUE(dialog.isEnabled());
}
