#include "dialogs/searchpicturesdialog.h"

#include "imaging/usermessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

// The resource number of each control, for tools that find controls by it.
template <typename W> W *tagged(W *widget, const char *name, int controlId)
{
    widget->setObjectName(QLatin1String(name));
    widget->setProperty("controlId", controlId);
    return widget;
}

SearchPicturesDialog::FolderBrowser &folderBrowser()
{
    static SearchPicturesDialog::FolderBrowser browser;
    return browser;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// "Add pictures to:"

AlbumChoiceGroup::AlbumChoiceGroup(QWidget *parent, const QString &albumName, bool chooseAlbum,
                                   const QStringList &albumNames, bool newAlbum)
    : QGroupBox(tr("Add pictures to:"), parent), m_chooseAlbum(chooseAlbum)
{
    setObjectName(QStringLiteral("albumChoice"));
    m_existing =
        tagged(new QRadioButton(tr("&Existing album:"), this), "existingAlbum", kExistingId);
    m_list = tagged(new QComboBox(this), "albumList", kAlbumListId);
    m_list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_list->setMinimumContentsLength(24);
    m_new = tagged(new QRadioButton(tr("&New album named:"), this), "newAlbum", kNewId);
    m_newName = tagged(new QLineEdit(this), "newAlbumName", kNewNameId);

    if (chooseAlbum) {
        m_list->addItems(albumNames);
        if (newAlbum) {
            m_newName->setText(albumName);
            m_new->setChecked(true);
        } else {
            // Album names compare ignoring case, as the database compares them.
            int at = int(albumNames.indexOf(albumName));
            for (int i = 0; at < 0 && i < albumNames.size(); ++i) {
                if (albumNames[i].compare(albumName, Qt::CaseInsensitive) == 0)
                    at = i;
            }
            m_list->setCurrentIndex(at);
            m_existing->setChecked(true);
        }
    } else {
        // The pictures go to the given album and nowhere else.
        m_list->addItem(albumName);
        m_list->setCurrentIndex(0);
        m_existing->setChecked(true);
    }
    connect(m_existing, &QRadioButton::toggled, this, &AlbumChoiceGroup::updateEnabled);
    connect(m_new, &QRadioButton::toggled, this, &AlbumChoiceGroup::updateEnabled);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_existing, 0, 0);
    grid->addWidget(m_list, 0, 1);
    grid->addWidget(m_new, 1, 0);
    grid->addWidget(m_newName, 1, 1);
    grid->setColumnStretch(1, 1);
    updateEnabled();
}

void AlbumChoiceGroup::updateEnabled()
{
    const bool chooseNew = m_new->isChecked();
    m_existing->setEnabled(m_chooseAlbum);
    m_new->setEnabled(m_chooseAlbum);
    m_list->setEnabled(m_chooseAlbum && !chooseNew);
    m_newName->setEnabled(m_chooseAlbum && chooseNew);
}

bool AlbumChoiceGroup::newAlbumChosen() const
{
    return m_new->isChecked();
}

QString AlbumChoiceGroup::albumName() const
{
    return (newAlbumChosen() ? m_newName->text() : m_list->currentText()).trimmed();
}

bool AlbumChoiceGroup::validate()
{
    if (!albumName().isEmpty())
        return true;
    UserMessage::post(16011, Severity::Warning);
    UserMessage::flush();
    if (newAlbumChosen())
        m_newName->setFocus(Qt::OtherFocusReason);
    else
        m_list->setFocus(Qt::OtherFocusReason);
    return false;
}

// ---------------------------------------------------------------------------------------------
// "Search for Pictures"

SearchPicturesDialog::SearchPicturesDialog(QWidget *parent, FileSearchRequest *request,
                                           QString *albumName, bool chooseAlbum,
                                           const QStringList &albumNames, bool *newAlbum)
    : QDialog(parent), m_request(request), m_albumName(albumName), m_newAlbum(newAlbum)
{
    setObjectName(QStringLiteral("searchPicturesDialog"));
    setWindowTitle(tr("Search for Pictures"));

    m_lookIn = tagged(new QLineEdit(request->folder, this), "lookIn", kLookInId);
    m_lookIn->setMinimumWidth(300);
    auto *lookInLabel = new QLabel(tr("&Look in:"), this);
    lookInLabel->setBuddy(m_lookIn);
    m_browse = tagged(new QPushButton(tr("&Browse..."), this), "browse", kBrowseId);
    m_browse->setAutoDefault(false);
    connect(m_browse, &QPushButton::clicked, this, &SearchPicturesDialog::browse);
    m_subfolders = tagged(new QCheckBox(tr("&Include subfolders"), this), "includeSubfolders",
                          kIncludeSubfoldersId);
    m_subfolders->setChecked(request->includeSubfolders);

    m_albumChoice = new AlbumChoiceGroup(this, albumName ? *albumName : QString(), chooseAlbum,
                                         albumNames, newAlbum && *newAlbum);

    m_copies = tagged(new QCheckBox(tr("Store &copies of the pictures in the database"), this),
                      "storeCopies", kStoreCopiesId);
    m_copies->setChecked(!request->referToFiles);
    m_thumbnails =
        tagged(new QCheckBox(tr("Store small &thumbnail pictures in the database"), this),
               "storeThumbnails", kStoreThumbnailsId);
    m_thumbnails->setChecked(request->storeThumbnails);

    m_start = new QPushButton(tr("&Start Search"), this);
    m_start->setObjectName(QStringLiteral("startSearch"));
    m_start->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setAutoDefault(false);
    connect(m_start, &QPushButton::clicked, this, &SearchPicturesDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &SearchPicturesDialog::reject);

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(lookInLabel);
    folderRow->addWidget(m_lookIn, 1);
    folderRow->addWidget(m_browse);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(folderRow);
    layout->addWidget(m_subfolders);
    layout->addSpacing(6);
    layout->addWidget(m_albumChoice);
    layout->addSpacing(6);
    layout->addWidget(m_copies);
    layout->addWidget(m_thumbnails);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    m_lookIn->setFocus(Qt::OtherFocusReason);
}

void SearchPicturesDialog::setFolderBrowser(FolderBrowser browser)
{
    folderBrowser() = std::move(browser);
}

void SearchPicturesDialog::browse()
{
    const QString start = m_lookIn->text();
    QString chosen;
    if (folderBrowser()) {
        chosen = folderBrowser()(this, start);
    } else {
        chosen = QFileDialog::getExistingDirectory(this, tr("Look in"), start,
                                                   QFileDialog::ShowDirsOnly);
    }
    if (!chosen.isEmpty())
        m_lookIn->setText(QDir::toNativeSeparators(chosen));
}

void SearchPicturesDialog::accept()
{
    if (!m_albumChoice->validate())
        return;
    m_request->folder = m_lookIn->text();
    m_request->includeSubfolders = m_subfolders->isChecked();
    m_request->referToFiles = !m_copies->isChecked();
    m_request->storeThumbnails = m_thumbnails->isChecked();
    if (m_albumName)
        *m_albumName = m_albumChoice->albumName();
    if (m_newAlbum)
        *m_newAlbum = m_albumChoice->newAlbumChosen();
    QDialog::accept();
}

} // namespace lumora
