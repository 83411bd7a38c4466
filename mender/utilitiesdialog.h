#pragma once

#include <QDialog>

class QPushButton;

// The maintenance utility's main dialog: one button per action with a line of explanation.
class UtilitiesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UtilitiesDialog(QWidget *parent = nullptr);

    QPushButton *button(int control) const;

private:
    void showHelpMenu();

    QPushButton *m_help = nullptr;
};
