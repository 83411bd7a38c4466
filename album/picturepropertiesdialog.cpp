#include "album/picturepropertiesdialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

CPicturePropertiesDialog::CPicturePropertiesDialog(const PictureRecord &record, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(tr("Picture Info"));
    m_name = new QLineEdit(record.name, this);
    m_name->setObjectName(QStringLiteral("control10011"));
    m_name->setMaxLength(kNameLength);
    m_source = new QLineEdit(record.source, this);
    m_source->setObjectName(QStringLiteral("control10013"));
    m_source->setReadOnly(true);
    m_source->setFrame(false);
    m_source->setCursorPosition(0);
    m_date =
        new QLineEdit(record.dateCreated.isValid()
                          ? QLocale::system().toString(record.dateCreated, QLocale::ShortFormat)
                          : QString(),
                      this);
    m_date->setObjectName(QStringLiteral("control10014"));
    m_date->setReadOnly(true);
    m_date->setFrame(false);
    m_notes = new QPlainTextEdit(record.description, this);
    m_notes->setObjectName(QStringLiteral("control10012"));
    m_notes->setTabChangesFocus(true);
    connect(m_notes, &QPlainTextEdit::textChanged, this, &CPicturePropertiesDialog::limitNotes);

    auto *form = new QFormLayout;
    auto *nameLabel = new QLabel(tr("&Picture name:"), this);
    nameLabel->setBuddy(m_name);
    form->addRow(nameLabel, m_name);
    form->addRow(tr("Picture source:"), m_source);
    form->addRow(tr("Date created:"), m_date);
    auto *notesLabel = new QLabel(tr("&Notes:"), this);
    notesLabel->setBuddy(m_notes);
    form->addRow(notesLabel, m_notes);

    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(tr("Save Changes"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    buttons->addButton(QDialogButtonBox::Help)->setText(tr("&Help"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(440, sizeHint().height());
}

QString CPicturePropertiesDialog::name() const
{
    return m_name->text();
}

QString CPicturePropertiesDialog::notes() const
{
    return m_notes->toPlainText();
}

void CPicturePropertiesDialog::limitNotes()
{
    const QString text = m_notes->toPlainText();
    if (text.size() <= kNotesLength)
        return;
    // Typing or pasting beyond the limit keeps what fits.
    QSignalBlocker block(m_notes);
    m_notes->setPlainText(text.left(kNotesLength));
    m_notes->moveCursor(QTextCursor::End);
}

} // namespace lumora
