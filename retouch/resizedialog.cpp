#include "retouch/resizedialog.h"

#include "platform/settings.h"
#include "store/picdata.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

namespace lumora {

namespace {

const QString kSection = QStringLiteral("Resize");
const QString kKey = QStringLiteral("KeepAspectRatio");

// The number in the field when it is one of 1..32000.
int sideOf(const QLineEdit *edit)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok);
    return ok && v >= 1 && v <= CResizeDialog::kMaxSide ? v : 0;
}

} // namespace

CResizeDialog::CResizeDialog(const QSize &original, QWidget *parent)
    : QDialog(parent), m_original(original)
{
    setObjectName(QStringLiteral("dialog139"));
    setWindowTitle(tr("Resize"));
    auto *form = new QFormLayout;
    form->addRow(tr("Original width:"), new QLabel(QString::number(original.width()), this));
    form->addRow(tr("Original height:"), new QLabel(QString::number(original.height()), this));
    m_width = new QLineEdit(QString::number(original.width()), this);
    m_width->setObjectName(QStringLiteral("edit1021"));
    m_height = new QLineEdit(QString::number(original.height()), this);
    m_height->setObjectName(QStringLiteral("edit1022"));
    for (QLineEdit *edit : {m_width, m_height}) {
        edit->setMaxLength(5);
        edit->setValidator(new QIntValidator(0, 99999, edit));
    }
    form->addRow(tr("New width:"), m_width);
    form->addRow(tr("New height:"), m_height);
    m_keep = new QCheckBox(tr("&Keep image proportions"), this);
    m_keep->setObjectName(QStringLiteral("check1020"));
    m_keep->setChecked(Settings::value(kSection, kKey, 1).toInt() != 0);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CResizeDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_width, &QLineEdit::textEdited, this, &CResizeDialog::widthEdited);
    connect(m_height, &QLineEdit::textEdited, this, &CResizeDialog::heightEdited);
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            widthEdited(m_width->text());
    });
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_keep);
    layout->addWidget(buttons);
}

void CResizeDialog::widthEdited(const QString &text)
{
    if (m_updating || !m_keep->isChecked() || m_original.width() <= 0)
        return;
    m_updating = true;
    if (text.isEmpty()) {
        m_height->clear();
    } else if (const int w = sideOf(m_width)) {
        const int h = mulDiv(w, m_original.height(), m_original.width());
        if (h >= 1 && h <= kMaxSide)
            m_height->setText(QString::number(h));
    }
    m_updating = false;
}

void CResizeDialog::heightEdited(const QString &text)
{
    if (m_updating || !m_keep->isChecked() || m_original.height() <= 0)
        return;
    m_updating = true;
    if (text.isEmpty()) {
        m_width->clear();
    } else if (const int h = sideOf(m_height)) {
        const int w = mulDiv(h, m_original.width(), m_original.height());
        if (w >= 1 && w <= kMaxSide)
            m_width->setText(QString::number(w));
    }
    m_updating = false;
}

QSize CResizeDialog::newSize() const
{
    return QSize(sideOf(m_width), sideOf(m_height));
}

void CResizeDialog::accept()
{
    for (QLineEdit *edit : {m_width, m_height}) {
        if (!sideOf(edit)) {
            QMessageBox::warning(this, windowTitle(),
                                 tr("Please enter an integer between 1 and %1.").arg(kMaxSide));
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    Settings::setValue(kSection, kKey, m_keep->isChecked() ? 1 : 0);
    QDialog::accept();
}

} // namespace lumora
