#include "utilitiesdialog.h"

#include "app/aboutbox.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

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
        grid->addWidget(b, r, 0);
        grid->addWidget(new QLabel(QString::fromLatin1(row.explanation), this), r, 1);
        ++r;
        if (row.control >= 1000) {
            // The maintenance actions arrive with the database maintenance work.
            b->setEnabled(false);
        }
    }
    m_help = button(9);
    connect(m_help, &QPushButton::clicked, this, &UtilitiesDialog::showHelpMenu);
    connect(button(8), &QPushButton::clicked, this, &QDialog::accept);
    grid->setColumnStretch(1, 1);
    grid->setContentsMargins(18, 18, 18, 18);
}

QPushButton *UtilitiesDialog::button(int control) const
{
    return findChild<QPushButton *>(QStringLiteral("button%1").arg(control));
}

void UtilitiesDialog::showHelpMenu()
{
    QMenu menu(this);
    menu.addAction(tr("&About Lumora Mender..."), this, [this] { lumora::showAboutBox(this); });
    QMenu *contact = menu.addMenu(tr("&Contact Vantre"));
    QAction *web = contact->addAction(tr("On the &World Wide Web"), this,
                                      [this] { lumora::openMakerWebPage(this); });
    web->setEnabled(lumora::canOpenWebPage());
    contact->addAction(tr("&Send Email"), this, [] { lumora::sendFeedbackMail(); });
    menu.exec(m_help->mapToGlobal(m_help->rect().topRight()));
}
