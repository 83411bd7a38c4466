#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QMenu;
class QMenuBar;
class QAction;

namespace lumora {

// The About box every program shows: icon, the five version texts, the maker's addresses.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget *parent = nullptr);

    // Control texts, for tests.
    QString productText() const;
    QString descriptionText() const;
    QString versionText() const;
    QString copyrightText() const;
    QString trademarksText() const;
    QString webText() const;
    QString mailText() const;

private:
    QLabel *m_product = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_version = nullptr;
    QLabel *m_copyright = nullptr;
    QLabel *m_trademarks = nullptr;
    QLabel *m_web = nullptr;
    QLabel *m_mail = nullptr;
};

// The maker's endpoints: settings with neutral defaults.
QString makerWebAddress();
QString makerFeedbackAddress();

void showAboutBox(QWidget *parent);

// Opens the maker's web page through the desktop's URL handler.
bool canOpenWebPage(); // tested once per run
void openMakerWebPage(QWidget *owner);

// Result codes of sendMail.
enum MailResult : int
{
    MailSent = 0,
    MailCancelled = 1,
    MailFailure = 2, // no mail system, or it failed
    MailLogonFailed = 3,
};

// Opens a new mail in the user's mail program. Every argument may be empty.
int sendMail(const QString &address, const QString &recipientName, const QString &subject,
             const QString &note, const QStringList &attachments);
// Mail to the maker's feedback address.
int sendFeedbackMail();

// Adds About and the two Contact commands to a menu (a program's Help menu).
void addHelpCommands(QMenu *menu, QWidget *owner);
// Adds a Help menu with those commands to a menu bar.
QMenu *addHelpMenu(QMenuBar *bar, QWidget *owner);

} // namespace lumora
