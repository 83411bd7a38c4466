#include "retouch/propertiesdialog.h"

#include "imaging/formats.h"
#include "platform/stringtable.h"
#include "retouch/picdoc.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumora {

namespace {
constexpr int kStringPixels = 1057; // "Pixels"
}

CImagePropertiesDialog::CImagePropertiesDialog(const CPicDoc &document, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog138"));
    setWindowTitle(tr("Image Properties"));
    const PicProperties &p = document.properties();
    auto *form = new QFormLayout;
    auto addLine = [&](const QString &key, const QString &label, const QString &text) {
        auto *value = new QLabel(text, this);
        value->setObjectName(key);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(label, value);
    };
    addLine(QStringLiteral("name"), tr("Name:"), p.name);
    addLine(QStringLiteral("width"), tr("Width:"),
            QString::number(p.width) + QLatin1Char(' ') + str(kStringPixels));
    addLine(QStringLiteral("height"), tr("Height:"),
            QString::number(p.height) + QLatin1Char(' ') + str(kStringPixels));
    addLine(QStringLiteral("format"), tr("Format:"), FormatName(p.format));
    addLine(QStringLiteral("type"), tr("Type:"), document.typeText());
    addLine(QStringLiteral("size"), tr("Size:"), document.sizeText());
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString CImagePropertiesDialog::value(const QString &line) const
{
    const auto *label = findChild<QLabel *>(line);
    return label ? label->text() : QString();
}

} // namespace lumora
