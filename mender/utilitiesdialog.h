#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace lumora {

struct RepairReport;

// The maintenance utility's main dialog: one button per action with a line of explanation.
// Each action asks for its files in file dialogs, runs in maintenance.h under a wait cursor with
// a progress window, and asks again where a step failed. User-interface thread only.
class UtilitiesDialog : public QDialog
{
    Q_OBJECT
public:
    // The file dialogs' titles in the string table.
    enum FileDialog
    {
        RestoreSource = 59396,
        RestoreDestination = 59397,
        BackupDestination = 59398,
        CompactSource = 59399,
        RepairSource = 59400,
        BackupSource = 59401,
    };

    explicit UtilitiesDialog(QWidget *parent = nullptr);

    QPushButton *button(int control) const;
    // The database the library remembers, read at start and written after a restore.
    const QString &rememberedPath() const { return m_remembered; }

    // How long an action runs before its progress window shows (the wait cursor alone says
    // enough for a moment's work).
    void setProgressDelay(int milliseconds) { m_progressDelayMs = milliseconds; }

    // The buttons' actions.
    void compact();
    void repair();
    void backup();
    void restore();

private:
    void showHelpMenu();
    // An open-file dialog for databases (object name "fileDialog<title>"); empty on Cancel.
    QString chooseFile(FileDialog title, const QString &initialFile, bool mustExist);
    // A plain box with OK, or with OK and Cancel (true for OK).
    void tell(const QString &text);
    bool ask(const QString &text);
    // A failure of the engine or of a file step, in its own words.
    void showFailure(const QString &text);
    void showRepairLosses(const RepairReport &report);

    QPushButton *m_help = nullptr;
    QString m_remembered;
    QString m_lastChosen;
    int m_progressDelayMs = 400;
};

} // namespace lumora
