#include "dialogs/loadpicturedialog.h"

#include "platform/stringtable.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

namespace lumora {

LoadPictureDialog::LoadPictureDialog(QWidget *parent, const QString &caption, const QImage &picture,
                                     bool offerRotation)
    : QDialog(parent), m_picture(picture)
{
    setObjectName(QStringLiteral("loadPictureDialog"));
    setWindowTitle(caption);

    m_view = new QLabel(this);
    m_view->setObjectName(QStringLiteral("picture"));
    m_view->setAlignment(Qt::AlignCenter);
    m_view->setMinimumSize(kPreviewSize, kPreviewSize * 3 / 4);
    m_view->setFrameShape(QFrame::StyledPanel);
    showPicture();

    auto *question = new QLabel(tr("Do you want to load this picture into the album?"), this);
    question->setObjectName(QStringLiteral("question"));

    const struct
    {
        LoadPictureAnswer answer;
        const char *text;
        const char *name;
    } kinds[] = {
        {LoadPictureAnswer::Yes, QT_TR_NOOP("&Yes"), "yes"},
        {LoadPictureAnswer::YesToAll, QT_TR_NOOP("Yes to &All"), "yesToAll"},
        {LoadPictureAnswer::No, QT_TR_NOOP("&No"), "no"},
        {LoadPictureAnswer::Quit, QT_TR_NOOP("&Quit"), "quit"},
    };
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const auto &k : kinds) {
        auto *b = new QPushButton(tr(k.text), this);
        b->setObjectName(QLatin1String(k.name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, a = k.answer] { choose(a); });
        m_buttons[int(k.answer)] = b;
        buttons->addWidget(b);
    }
    m_buttons[int(LoadPictureAnswer::Yes)]->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_view, 1);
    if (offerRotation) {
        m_rotateLeft = new QPushButton(tr("Rotate counter-clockwise"), this);
        m_rotateLeft->setObjectName(QStringLiteral("rotateCounterClockwise"));
        m_rotateRight = new QPushButton(tr("Rotate clockwise"), this);
        m_rotateRight->setObjectName(QStringLiteral("rotateClockwise"));
        for (QPushButton *b : {m_rotateLeft, m_rotateRight})
            b->setAutoDefault(false);
        connect(m_rotateLeft, &QPushButton::clicked, this, [this] { turn(270); });
        connect(m_rotateRight, &QPushButton::clicked, this, [this] { turn(90); });
        auto *turns = new QHBoxLayout;
        turns->addStretch();
        turns->addWidget(m_rotateLeft);
        turns->addWidget(m_rotateRight);
        turns->addStretch();
        layout->addLayout(turns);
    }
    layout->addWidget(question);
    layout->addLayout(buttons);
}

QPushButton *LoadPictureDialog::button(LoadPictureAnswer answer) const
{
    return m_buttons[int(answer)];
}

void LoadPictureDialog::showPicture()
{
    if (m_picture.isNull()) {
        m_view->setText(str(16044)); // "No image"
        return;
    }
    QImage shown = m_picture;
    if (m_rotation != 0)
        shown = shown.transformed(QTransform().rotate(m_rotation));
    if (shown.width() > kPreviewSize || shown.height() > kPreviewSize)
        shown =
            shown.scaled(kPreviewSize, kPreviewSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_view->setPixmap(QPixmap::fromImage(shown));
}

void LoadPictureDialog::turn(int degrees)
{
    m_rotation = (m_rotation + degrees) % 360;
    showPicture();
}

void LoadPictureDialog::choose(LoadPictureAnswer answer)
{
    m_answer = answer;
    done(answer == LoadPictureAnswer::Quit ? QDialog::Rejected : QDialog::Accepted);
}

void LoadPictureDialog::reject()
{
    // Escape and the window's close box: stop asking, as "&Quit" does.
    m_answer = LoadPictureAnswer::Quit;
    QDialog::reject();
}

LoadPictureAnswer LoadPictureDialog::ask()
{
    m_answer = LoadPictureAnswer::Quit;
    exec();
    return m_answer;
}

LoadPictureAnswer askLoadPicture(const QImage &preview, QWidget *owner)
{
    LoadPictureDialog dialog(owner, QObject::tr("Load Picture"), preview);
    return dialog.ask();
}

} // namespace lumora
