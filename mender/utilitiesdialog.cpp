#include "utilitiesdialog.h"

#include "maintenance.h"

#include "app/aboutbox.h"
#include "app/progressdialog.h"
#include "platform/stringtable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace lumora {

namespace {

constexpr int kStrDatabaseFilter = 59395;

// "Name|*.a;*.b|...||" as the file dialog's name filters.
QStringList nameFilters(const QString &filter)
{
    QStringList filters;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        filters << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
    }
    return filters;
}

class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The progress window of an action, shown once the action has taken a moment.
class ProgressFeedback : public MaintenanceFeedback
{
public:
    ProgressFeedback(QWidget *owner, const QString &caption, int delayMs)
        : m_owner(owner), m_caption(caption), m_delayMs(delayMs)
    {
        m_clock.start();
    }

    void step(const QString &text, qint64 total, bool canStop) override
    {
        m_text = text;
        m_total = total;
        m_canStop = canStop;
        if (m_window)
            show(0);
    }

    bool advance(qint64 done) override
    {
        if (!m_window) {
            if (m_clock.elapsed() < m_delayMs)
                return true;
            m_window = std::make_unique<ProgressDialog>(m_owner, m_caption);
            show(done);
        }
        if (m_total > 0) {
            m_window->setPos(permille(done));
        } else {
            m_window->setText(QStringLiteral("%1\n%2 rows").arg(m_text).arg(done));
        }
        return !(m_window->checkCancelButton() && m_canStop);
    }

private:
    void show(qint64 done)
    {
        m_window->setText(m_text);
        // Without a length the bar only shows that the work goes on.
        m_window->setRange(0, m_total > 0 ? 1000 : 0);
        if (m_total > 0)
            m_window->setPos(permille(done));
    }

    int permille(qint64 done) const
    {
        return int(std::clamp<qint64>(done * 1000 / m_total, 0, 1000));
    }

    QWidget *m_owner;
    QString m_caption;
    int m_delayMs;
    QElapsedTimer m_clock;
    std::unique_ptr<ProgressDialog> m_window;
    QString m_text;
    qint64 m_total = 0;
    bool m_canStop = false;
};

} // namespace

UtilitiesDialog::UtilitiesDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog102"));
    setWindowTitle(QStringLiteral("Lumora Utilities"));
    struct Row
    {
        int control;
        const char *label;
        const char *explanation;
    };
    static const Row rows[] = {
        {1000, "Compress", "Compress an image database."},
        {1001, "Repair", "Attempt to repair a corrupted image database."},
        {1002, "Backup", "Make a backup copy of an image database."},
        {1003, "Restore", "Restore an image database."},
        {9, "Help", "About Lumora Utilities, and how to contact Vantre."},
        {8, "Close", "Quit the application."},
    };
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    int r = 0;
    for (const Row &row : rows) {
        auto *b = new QPushButton(QString::fromLatin1(row.label), this);
        b->setObjectName(QStringLiteral("button%1").arg(row.control));
        b->setMinimumWidth(96);
        b->setAutoDefault(false);
        grid->addWidget(b, r, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(row.explanation), this), r, 1);
        ++r;
    }
    m_help = button(9);
    connect(button(1000), &QPushButton::clicked, this, &UtilitiesDialog::compact);
    connect(button(1001), &QPushButton::clicked, this, &UtilitiesDialog::repair);
    connect(button(1002), &QPushButton::clicked, this, &UtilitiesDialog::backup);
    connect(button(1003), &QPushButton::clicked, this, &UtilitiesDialog::restore);
    connect(m_help, &QPushButton::clicked, this, &UtilitiesDialog::showHelpMenu);
    connect(button(8), &QPushButton::clicked, this, &QDialog::accept);
    grid->setColumnStretch(1, 1);
    grid->setContentsMargins(18, 18, 18, 18);

    m_remembered = rememberedDatabase();
}

QPushButton *UtilitiesDialog::button(int control) const
{
    return findChild<QPushButton *>(QStringLiteral("button%1").arg(control));
}

void UtilitiesDialog::showHelpMenu()
{
    QMenu menu(this);
    menu.addAction(tr("&About Lumora Mender..."), this, [this] { showAboutBox(this); });
    QMenu *contact = menu.addMenu(tr("&Contact Vantre"));
    QAction *web =
        contact->addAction(tr("On the &World Wide Web"), this, [this] { openMakerWebPage(this); });
    web->setEnabled(canOpenWebPage());
    contact->addAction(tr("&Send Email"), this, [] { sendFeedbackMail(); });
    menu.exec(m_help->mapToGlobal(m_help->rect().topRight()));
}

QString UtilitiesDialog::chooseFile(FileDialog title, const QString &initialFile, bool mustExist)
{
    QFileDialog dialog(this, str(title));
    dialog.setObjectName(QStringLiteral("fileDialog%1").arg(int(title)));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters(nameFilters(str(kStrDatabaseFilter)));
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    if (!initialFile.isEmpty()) {
        const QFileInfo initial(initialFile);
        if (initial.isAbsolute()) {
            // A folder that does not exist yet (the backup folder) is named in the file name,
            // relative to the nearest one that does.
            QString folder = initial.absolutePath();
            QString name = initial.fileName();
            while (!QFileInfo(folder).isDir() && QDir(folder).cdUp()) {
                name = QDir(folder).dirName() + QLatin1Char('/') + name;
                folder = QFileInfo(folder).absolutePath();
            }
            dialog.setDirectory(folder);
            dialog.selectFile(name);
        } else {
            dialog.selectFile(initialFile);
        }
    }
    // What was accepted, as it was accepted: the list's selection may still change while the
    // dialog closes (a folder that finishes loading selects the file proposed at the start).
    QString chosen;
    connect(&dialog, &QFileDialog::fileSelected, this, [&](const QString &file) { chosen = file; });
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty())
        return QString();
    m_lastChosen = QDir::cleanPath(chosen);
    return m_lastChosen;
}

void UtilitiesDialog::tell(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    this);
    box.setObjectName(QStringLiteral("message"));
    box.exec();
}

bool UtilitiesDialog::ask(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("question"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void UtilitiesDialog::showFailure(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("failure"));
    box.exec();
}

void UtilitiesDialog::showRepairLosses(const RepairReport &report)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    QStringLiteral("The database was repaired, but part of it could not be read "
                                   "and is lost."),
                    QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("repairReport"));
    box.setInformativeText(repairSummary(report).join(QLatin1Char('\n')));
    box.exec();
}

void UtilitiesDialog::compact()
{
    for (;;) {
        const QString db = chooseFile(CompactSource, m_remembered, false);
        if (db.isEmpty())
            return;
        if (!QFileInfo(db).isFile())
            continue;
        MaintenanceResult result;
        {
            WaitCursor wait;
            ProgressFeedback progress(this, windowTitle(), m_progressDelayMs);
            result = compactDatabase(db, &progress);
        }
        if (result.ok() || result.outcome == MaintenanceResult::Stopped)
            return;
        if (result.outcome == MaintenanceResult::Failed)
            showFailure(result.message);
    }
}

void UtilitiesDialog::repair()
{
    for (;;) {
        const QString db = chooseFile(RepairSource, m_remembered, false);
        if (db.isEmpty())
            return;
        if (!QFileInfo(db).isFile())
            continue;
        MaintenanceResult result;
        {
            WaitCursor wait;
            ProgressFeedback progress(this, windowTitle(), m_progressDelayMs);
            result = repairDatabase(db, &progress);
        }
        if (result.ok()) {
            if (result.report.lostData())
                showRepairLosses(result.report);
            return;
        }
        if (result.outcome == MaintenanceResult::Stopped)
            return;
        if (result.outcome == MaintenanceResult::Failed)
            showFailure(result.message);
    }
}

void UtilitiesDialog::backup()
{
    for (;;) {
        const QString db = chooseFile(BackupSource, m_remembered, false);
        if (db.isEmpty())
            return;
        if (!QFileInfo(db).isFile()) {
            tell(QStringLiteral("File : ") + db + QStringLiteral(" does not exist!"));
            return;
        }
        const QString dest =
            chooseFile(BackupDestination, maintenancePaths::compactBackup(db), false);
        if (dest.isEmpty())
            return;
        MaintenanceResult result;
        {
            WaitCursor wait;
            ProgressFeedback progress(this, windowTitle(), m_progressDelayMs);
            result = backupDatabase(db, dest, &progress);
        }
        if (result.ok() || result.outcome == MaintenanceResult::Stopped)
            return;
        // The reason follows, so that a full disk or a folder without rights can be told apart.
        tell(QStringLiteral("File : ") + db + QStringLiteral(" could not be archived!\n\n") +
             result.message);
    }
}

void UtilitiesDialog::restore()
{
    const QString source = chooseFile(RestoreSource, Database::defaultFileName(), true);
    if (source.isEmpty())
        return;
    for (;;) {
        const QString initial =
            QFileInfo(m_remembered).isFile() ? m_remembered : Database::defaultFileName();
        const QString dest = chooseFile(RestoreDestination, initial, false);
        if (dest.isEmpty())
            return;
        if (QFileInfo::exists(dest) && !ask(QStringLiteral("File : ") + dest +
                                            QStringLiteral(" exist! Do you want to overwrite it?")))
            continue;
        MaintenanceResult result;
        {
            WaitCursor wait;
            ProgressFeedback progress(this, windowTitle(), m_progressDelayMs);
            result = restoreDatabase(source, dest, true, &progress);
        }
        if (result.outcome == MaintenanceResult::Stopped)
            return;
        if (!result.ok()) {
            if (!ask(QStringLiteral("File ") + source +
                     QStringLiteral(" could not be restored to ") + dest +
                     QStringLiteral(" ! Do you want to try again ?\n\n") + result.message))
                return;
            continue;
        }
        if (rememberDatabase(dest)) {
            m_remembered = dest;
            return;
        }
    }
}

} // namespace lumora
