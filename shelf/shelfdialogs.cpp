#include "shelf/shelfdialogs.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kMsgAlbumExists = 104;
constexpr int kStrAboutToDelete = 107;
constexpr int kStrFoundPicture = 111;

} // namespace

NewAlbumDialog::NewAlbumDialog(QWidget *parent, const QString &proposedName,
                               std::function<bool(const QString &)> nameTaken)
    : QDialog(parent), m_nameTaken(std::move(nameTaken))
{
    setObjectName(QStringLiteral("dialog130"));
    setWindowTitle(tr("New Album"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(proposedName, this);
    m_name->setObjectName(QStringLiteral("albumName"));
    m_name->selectAll();
    m_description = new QLineEdit(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setMaxLength(kMaxDescriptionLength);
    form->addRow(tr("&Album name:"), m_name);
    form->addRow(tr("&Description:"), m_description);
    auto *buttons = new QDialogButtonBox(this);
    m_create = buttons->addButton(tr("&Create Album"), QDialogButtonBox::AcceptRole);
    m_create->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(380, sizeHint().height());
}

QString NewAlbumDialog::name() const
{
    return m_name->text();
}

QString NewAlbumDialog::description() const
{
    return m_description->text();
}

void NewAlbumDialog::accept()
{
    if (m_nameTaken && m_nameTaken(name())) {
        UserMessage::post(kMsgAlbumExists, name(), Severity::Warning);
        UserMessage::flush();
        m_name->setFocus();
        m_name->selectAll();
        return;
    }
    QDialog::accept();
}

AlbumInfoDialog::AlbumInfoDialog(QWidget *parent, const QString &name, int pictureCount,
                                 const QString &date, const QString &description)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog101"));
    setWindowTitle(tr("Album Info"));
    auto *form = new QFormLayout;
    m_name = new QLineEdit(name.left(kMaxAlbumNameInfoLength), this);
    m_name->setObjectName(QStringLiteral("albumName"));
    m_name->setMaxLength(kMaxAlbumNameInfoLength);
    m_count = new QLabel(QString::number(qMax(0, pictureCount)), this);
    m_count->setObjectName(QStringLiteral("pictureCount"));
    m_date = new QLabel(date, this);
    m_date->setObjectName(QStringLiteral("dateCreated"));
    m_description = new QLineEdit(description.left(kMaxDescriptionLength), this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setMaxLength(kMaxDescriptionLength);
    form->addRow(tr("&Album name:"), m_name);
    form->addRow(tr("Number of pictures:"), m_count);
    form->addRow(tr("Date created:"), m_date);
    form->addRow(tr("&Description:"), m_description);
    auto *buttons = new QDialogButtonBox(this);
    m_save = buttons->addButton(tr("&Save Changes"), QDialogButtonBox::AcceptRole);
    m_save->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

QString AlbumInfoDialog::name() const
{
    return m_name->text();
}

QString AlbumInfoDialog::description() const
{
    return m_description->text();
}

DeleteAlbumDialog::DeleteAlbumDialog(QWidget *parent, const QString &albumName) : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog132"));
    setWindowTitle(tr("Delete Album"));
    auto *text = new QLabel(str(kStrAboutToDelete).arg(albumName), this);
    text->setObjectName(QStringLiteral("text"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    m_keep = new QRadioButton(tr("Delete the album but save its pictures in \"Deleted Pictures\"?"),
                              this);
    m_keep->setObjectName(QStringLiteral("keep"));
    m_delete = new QRadioButton(tr("Delete the album and all the pictures it contains?"), this);
    m_delete->setObjectName(QStringLiteral("deleteAll"));
    m_keep->setChecked(true);
    auto *buttons = new QDialogButtonBox(this);
    m_yes = buttons->addButton(QDialogButtonBox::Yes);
    buttons->addButton(QDialogButtonBox::No);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_keep);
    layout->addWidget(m_delete);
    layout->addWidget(buttons);
}

bool DeleteAlbumDialog::keepPictures() const
{
    return m_keep->isChecked();
}

FoundPictureDialog::FoundPictureDialog(QWidget *parent, const QString &pictureName,
                                       const QString &albumName)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog178"));
    setWindowTitle(tr("Search in Albums"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_text = new QLabel(str(kStrFoundPicture).arg(pictureName, albumName), this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    auto *next = new QPushButton(tr("Find &Next Picture"), this);
    next->setObjectName(QStringLiteral("findNext"));
    next->setDefault(true);
    auto *all = new QPushButton(tr("Find &All Pictures"), this);
    all->setObjectName(QStringLiteral("findAll"));
    auto *stop = new QPushButton(tr("&Stop Searching"), this);
    stop->setObjectName(QStringLiteral("stop"));
    connect(next, &QPushButton::clicked, this, [this] { done(FindNext); });
    connect(all, &QPushButton::clicked, this, [this] { done(FindAll); });
    connect(stop, &QPushButton::clicked, this, [this] { done(StopSearching); });
    auto *row = new QHBoxLayout;
    row->addWidget(next);
    row->addWidget(all);
    row->addWidget(stop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addLayout(row);
}

} // namespace lumora
