#include "dialogs/slideshowoptionsdialog.h"

#include "imaging/usermessage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace lumora {

namespace {

// The resource number of each control, for tools that find controls by it.
template <typename W> W *tagged(W *widget, const char *name, int controlId)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("controlId", controlId);
    return widget;
}

} // namespace

SlideShowOptionsDialog::SlideShowOptionsDialog(QWidget *parent, SlideShowSettings *settings)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("slideShowOptionsDialog"));
    setWindowTitle(tr("Slide Show Options"));

    auto *group = new QGroupBox(tr("Show the next picture:"), this);
    group->setObjectName(QStringLiteral("nextPictureGroup"));
    m_automatic =
        tagged(new QRadioButton(tr("&Automatically after"), group), "automatic", kAutomaticId);
    m_seconds = tagged(new QLineEdit(group), "seconds", kSecondsId);
    m_seconds->setMaxLength(10);
    m_seconds->setFixedWidth(m_seconds->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                             16);
    m_seconds->setAlignment(Qt::AlignRight);
    auto *secondsLabel = new QLabel(tr("seconds"), group);
    m_manual =
        tagged(new QRadioButton(tr("&Manually by clicking the mouse"), group), "manual", kManualId);
    m_repeat = tagged(new QCheckBox(tr("Auto-&repeat"), this), "autoRepeat", kRepeatId);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    m_help = new QPushButton(tr("&Help"), this);
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &SlideShowOptionsDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SlideShowOptionsDialog::reject);
    connect(m_help, &QPushButton::clicked, this, &SlideShowOptionsDialog::showHelp);

    const SlideShowSettings shown = settings ? *settings : SlideShowSettings();
    m_seconds->setText(QString::number(secondsForDelay(shown.delay)));
    (shown.autoShow ? m_automatic : m_manual)->setChecked(true);
    m_repeat->setChecked(shown.autoRepeat);
    connect(m_automatic, &QRadioButton::toggled, this, &SlideShowOptionsDialog::updateEnabled);
    connect(m_manual, &QRadioButton::toggled, this, &SlideShowOptionsDialog::updateEnabled);

    auto *automaticRow = new QHBoxLayout;
    automaticRow->addWidget(m_automatic);
    automaticRow->addWidget(m_seconds);
    automaticRow->addWidget(secondsLabel);
    automaticRow->addStretch(1);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addLayout(automaticRow);
    groupLayout->addWidget(m_manual);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addSpacing(8);
    buttons->addWidget(m_help);
    buttons->addStretch(1);

    auto *left = new QVBoxLayout;
    left->addWidget(group);
    left->addSpacing(4);
    left->addWidget(m_repeat);
    left->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    updateEnabled();
    m_seconds->setFocus(Qt::OtherFocusReason);
    m_seconds->selectAll();
}

qint64 SlideShowOptionsDialog::secondsForDelay(int delayMs)
{
    // In 64 bits: the largest delays must not overflow when the half second is added.
    return (qint64(delayMs) + 500) / 1000;
}

void SlideShowOptionsDialog::updateEnabled()
{
    // The seconds and the repeat only mean something while the show advances by itself.
    const bool automatic = m_automatic->isChecked();
    m_seconds->setEnabled(automatic);
    m_repeat->setEnabled(automatic);
}

void SlideShowOptionsDialog::showHelp()
{
    QWhatsThis::showText(
        m_help->mapToGlobal(QPoint(0, m_help->height())),
        tr("Choose \"Automatically after\" and a number of seconds (0 to %1) to let the show "
           "move on by itself; with \"Auto-repeat\" it starts again at the first picture after "
           "the last. Choose \"Manually by clicking the mouse\" to move on only when you click "
           "or press Space (Backspace or the right mouse button goes back).")
            .arg(kMaxSeconds),
        m_help);
}

void SlideShowOptionsDialog::accept()
{
    bool ok = false;
    const qint64 seconds = m_seconds->text().trimmed().toLongLong(&ok);
    if (!ok || seconds < 0 || seconds > kMaxSeconds) {
        UserMessage::post(
            ok ? tr("Please enter an integer between %1 and %2.").arg(0).arg(kMaxSeconds)
               : tr("Please enter an integer."),
            Severity::Warning);
        UserMessage::flush();
        m_seconds->setFocus(Qt::OtherFocusReason);
        m_seconds->selectAll();
        return;
    }
    if (m_settings) {
        m_settings->delay = int(seconds * 1000);
        m_settings->autoShow = m_automatic->isChecked();
        m_settings->autoRepeat = m_repeat->isChecked();
    }
    QDialog::accept();
}

} // namespace lumora
