#include "album/deletealldialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumora {

DeleteAllDialog::DeleteAllDialog(bool inDeletedAlbum, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("deleteAllDialog"));
    setWindowTitle(tr("Delete All Pictures"));

    auto *text = new QLabel(tr("You are about to delete all the pictures from this album."), this);
    auto *question = new QLabel(tr("Are you sure you want to:"), this);
    m_move =
        new QRadioButton(tr("&Move all the pictures to the \"Deleted Pictures\" album?"), this);
    m_move->setObjectName(QStringLiteral("move"));
    m_delete = new QRadioButton(tr("&Delete all the pictures in the album?"), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    // Pictures in "Deleted Pictures" have nowhere further to go.
    if (inDeletedAlbum) {
        m_move->setEnabled(false);
        m_delete->setChecked(true);
    } else {
        m_move->setChecked(true);
    }

    auto *yes = new QPushButton(tr("&Yes"), this);
    yes->setObjectName(QStringLiteral("yes"));
    yes->setDefault(true);
    auto *no = new QPushButton(tr("&No"), this);
    no->setObjectName(QStringLiteral("no"));
    auto *help = new QPushButton(tr("&Help"), this);
    help->setObjectName(QStringLiteral("help"));
    help->setEnabled(false); // there is no help system to open
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addWidget(help);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addSpacing(6);
    layout->addWidget(question);
    layout->addWidget(m_move);
    layout->addWidget(m_delete);
    layout->addSpacing(6);
    layout->addLayout(buttons);
}

bool DeleteAllDialog::moveChosen() const
{
    return m_move->isEnabled() && m_move->isChecked();
}

} // namespace lumora
