#include "dialogs/searchalbumsdialog.h"

#include "imaging/usermessage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace lumora {

namespace {

constexpr int kMsgNoAlbumName = 16011;
constexpr int kMsgNoKeywords = 16013;

QString idName(int id)
{
    return QStringLiteral("control%1").arg(id);
}

} // namespace

SearchAlbumsDialog::SearchAlbumsDialog(QWidget *parent, const QStringList &albumNames,
                                       const QString &preselected)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialog%1").arg(kDialogId));
    setWindowTitle(tr("Search in Albums"));
    auto *prompt =
        new QLabel(tr("Enter one or more &keywords describing the images to find:"), this);
    m_keywords = new QLineEdit(this);
    m_keywords->setObjectName(idName(kKeywordsId));
    prompt->setBuddy(m_keywords);

    m_any = new QRadioButton(tr("Find pictures matching &ANY of these keywords"), this);
    m_any->setObjectName(idName(kAnyId));
    m_all = new QRadioButton(tr("Find pictures matching A&LL of these keywords"), this);
    m_all->setObjectName(idName(kAllId));
    m_any->setChecked(true);
    auto *match = new QButtonGroup(this);
    match->addButton(m_any);
    match->addButton(m_all);

    auto *scope = new QGroupBox(tr("Search for pictures in:"), this);
    m_allAlbums = new QRadioButton(tr("All of the al&bums"), scope);
    m_allAlbums->setObjectName(idName(kAllAlbumsId));
    m_onlyAlbum = new QRadioButton(tr("&Only the album:"), scope);
    m_onlyAlbum->setObjectName(idName(kOnlyAlbumId));
    m_albums = new QComboBox(scope);
    m_albums->setObjectName(idName(kAlbumListId));
    m_albums->setEditable(true);
    m_albums->setInsertPolicy(QComboBox::NoInsert);
    m_albums->addItems(albumNames);
    auto *scopeLayout = new QVBoxLayout(scope);
    scopeLayout->addWidget(m_allAlbums);
    scopeLayout->addWidget(m_onlyAlbum);
    scopeLayout->addWidget(m_albums);
    if (preselected.isEmpty()) {
        m_allAlbums->setChecked(true);
        m_albums->setCurrentIndex(albumNames.isEmpty() ? -1 : 0);
    } else {
        m_onlyAlbum->setChecked(true);
        const int at = int(albumNames.indexOf(preselected));
        if (at >= 0)
            m_albums->setCurrentIndex(at);
        else
            m_albums->setEditText(preselected);
    }
    m_albums->setEnabled(m_onlyAlbum->isChecked());
    connect(m_onlyAlbum, &QRadioButton::toggled, m_albums, &QWidget::setEnabled);

    auto *buttons = new QDialogButtonBox(this);
    m_start = buttons->addButton(tr("&Start Search"), QDialogButtonBox::AcceptRole);
    m_start->setObjectName(QStringLiteral("startSearch"));
    m_start->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(m_keywords);
    layout->addWidget(m_any);
    layout->addWidget(m_all);
    layout->addWidget(scope);
    layout->addWidget(buttons);
    m_keywords->setFocus();
}

QString SearchAlbumsDialog::keywords() const
{
    return m_keywords->text();
}

bool SearchAlbumsDialog::matchAll() const
{
    return m_all->isChecked();
}

QString SearchAlbumsDialog::albumName() const
{
    return m_onlyAlbum->isChecked() ? m_albums->currentText().trimmed() : QString();
}

void SearchAlbumsDialog::accept()
{
    if (m_keywords->text().trimmed().isEmpty()) {
        UserMessage::post(kMsgNoKeywords, Severity::Warning);
        UserMessage::flush();
        m_keywords->setFocus();
        return;
    }
    if (m_onlyAlbum->isChecked() && albumName().isEmpty()) {
        UserMessage::post(kMsgNoAlbumName, Severity::Warning);
        UserMessage::flush();
        m_albums->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace lumora
