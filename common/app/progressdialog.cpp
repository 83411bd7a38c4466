#include "app/progressdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The strips hold their frames side by side; the name tells the size of one frame and the
// number of frames: "<id>-<what>-<width>x<height>x<frames>.png".
struct StripName
{
    int width = 0;
    int height = 0;
    int frames = 0;
};

StripName parseStripName(const QString &fileName)
{
    StripName n;
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    const QString dims = base.section(QLatin1Char('-'), -1);
    const QStringList parts = dims.split(QLatin1Char('x'));
    if (parts.size() == 3) {
        n.width = parts[0].toInt();
        n.height = parts[1].toInt();
        n.frames = parts[2].toInt();
    }
    return n;
}

} // namespace

ProgressDialog::ProgressDialog(QWidget *owner, const QString &caption, int animationId,
                               bool autoPlay)
    : QDialog(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("progressDialog"));
    setWindowTitle(caption.isEmpty() ? tr("Please wait...") : caption);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("titleLine"));
    m_title->setVisible(false);
    m_animation = new QLabel(this);
    m_animation->setObjectName(QStringLiteral("animation"));
    m_animation->setAlignment(Qt::AlignCenter);
    m_text = new QLabel(tr("Busy.  Please wait."), this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("progress"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_stop = new QPushButton(tr("Stop"), this);
    m_stop->setObjectName(QStringLiteral("stop"));
    m_help = new QPushButton(tr("&Help"), this);
    m_help->setObjectName(QStringLiteral("help"));
    m_help->setEnabled(false); // there is no help system to open
    connect(m_stop, &QPushButton::clicked, this, &ProgressDialog::cancel);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    buttons->addWidget(m_help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_animation);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setInterval(kFrameMs);
    connect(m_timer, &QTimer::timeout, this, &ProgressDialog::nextFrame);
    loadAnimation(animationId);
    if (autoPlay)
        playAnimation(true);

    if (m_owner) {
        m_ownerWasEnabled = m_owner->isEnabled();
        m_owner->setEnabled(false);
        // The dialog itself must stay usable although its parent is disabled.
        setEnabled(true);
    }
    show();
    pumpEvents();
}

ProgressDialog::~ProgressDialog()
{
    finish();
}

QString ProgressDialog::animationResource(int animationId)
{
    if (animationId <= 0)
        return QString();
    const QDir dir(QStringLiteral(":/progress"));
    const QStringList found = dir.entryList(
        {QString::number(animationId) + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
    for (const QString &name : found) {
        if (!name.contains(QLatin1Char('@')))
            return dir.filePath(name);
    }
    return QString();
}

void ProgressDialog::loadAnimation(int animationId)
{
    m_frames.clear();
    QString path = animationResource(animationId);
    if (path.isEmpty()) {
        m_animation->setVisible(false);
        return;
    }
    const StripName name = parseStripName(path.section(QLatin1Char('/'), -1));
    qreal ratio = devicePixelRatioF();
    QString hiRes = path;
    hiRes.insert(hiRes.size() - 4, QStringLiteral("@2x"));
    QPixmap strip;
    if (ratio > 1 && strip.load(hiRes)) {
        ratio = 2;
    } else {
        strip.load(path);
        ratio = 1;
    }
    if (strip.isNull() || name.frames <= 0 || name.width <= 0) {
        m_animation->setVisible(false);
        return;
    }
    const int w = int(name.width * ratio), h = int(name.height * ratio);
    for (int i = 0; i < name.frames && (i + 1) * w <= strip.width(); ++i) {
        QPixmap frame = strip.copy(i * w, 0, w, h);
        frame.setDevicePixelRatio(ratio);
        m_frames.push_back(frame);
    }
    if (m_frames.isEmpty()) {
        m_animation->setVisible(false);
        return;
    }
    m_animation->setFixedSize(name.width, name.height);
    m_animation->setPixmap(m_frames.front());
}

void ProgressDialog::nextFrame()
{
    if (m_frames.isEmpty())
        return;
    m_frame = (m_frame + 1) % int(m_frames.size());
    m_animation->setPixmap(m_frames[m_frame]);
}

void ProgressDialog::playAnimation(bool play)
{
    if (play && !m_frames.isEmpty())
        m_timer->start();
    else
        m_timer->stop();
}

bool ProgressDialog::isAnimationPlaying() const
{
    return m_timer->isActive();
}

void ProgressDialog::setText(const QString &text)
{
    m_text->setText(text);
}

QString ProgressDialog::text() const
{
    return m_text->text();
}

void ProgressDialog::setTitleLine(const QString &text)
{
    m_title->setText(text);
    m_title->setVisible(!text.isEmpty());
}

void ProgressDialog::setRange(int lower, int upper)
{
    m_bar->setRange(lower, qMax(lower, upper));
    m_bar->setValue(lower);
}

void ProgressDialog::setStep(int step)
{
    m_step = step;
}

void ProgressDialog::stepIt()
{
    pumpEvents();
    int next = m_bar->value() + m_step;
    // Past the end the bar starts again, as a progress control does.
    if (next > m_bar->maximum())
        next = m_bar->minimum() + (next - m_bar->maximum());
    m_bar->setValue(qBound(m_bar->minimum(), next, m_bar->maximum()));
}

void ProgressDialog::setPos(int position)
{
    pumpEvents();
    m_bar->setValue(qBound(m_bar->minimum(), position, m_bar->maximum()));
}

int ProgressDialog::position() const
{
    return m_bar->value();
}

void ProgressDialog::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit stopPressed();
}

bool ProgressDialog::checkCancelButton()
{
    pumpEvents();
    return m_cancelled;
}

void ProgressDialog::pumpEvents()
{
    // Everything that waits, including user input for the dialog; the owner is disabled, so
    // input meant for it goes nowhere.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void ProgressDialog::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timer->stop();
    hide();
    if (m_owner)
        m_owner->setEnabled(m_ownerWasEnabled);
}

void ProgressDialog::closeEvent(QCloseEvent *event)
{
    // Closing the window while the work runs means Stop; the caller closes it at the end.
    if (!m_finished) {
        cancel();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProgressDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        cancel();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace lumora
