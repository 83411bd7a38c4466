#pragma once

#include <QDialog>

class QPushButton;

// The maintenance utility's main dialog: one button per action with a line of explanation.
class CUtilitiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CUtilitiesDialog(QWidget *parent = nullptr);

    QPushButton *button(int control) const;

private:
    void showHelpMenu();

    QPushButton *m_help = nullptr;
};
