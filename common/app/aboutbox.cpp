#include "app/aboutbox.h"

#include "imaging/usermessage.h"
#include "platform/mail.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "platform/versioninfo.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

namespace lumora {

QString makerWebAddress()
{
    return Settings::value(QStringLiteral("Contact"), QStringLiteral("WebAddress"),
                           QStringLiteral("https://lumora.example/"))
        .toString();
}

QString makerFeedbackAddress()
{
    return Settings::value(QStringLiteral("Contact"), QStringLiteral("FeedbackAddress"),
                           QStringLiteral("feedback@lumora.example"))
        .toString();
}

AboutBox::AboutBox(QWidget *parent) : QDialog(parent)
{
    const VersionInfo v = VersionInfo::current();
    setObjectName(QStringLiteral("about10003"));
    setWindowTitle(str(16087).replace(QLatin1String("%1"), v.fileDescription));

    auto *icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        appIcon = style()->standardIcon(QStyle::SP_DesktopIcon);
    icon->setPixmap(appIcon.pixmap(64, 64));
    icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto makeLabel = [this](const QString &text, const char *name) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return l;
    };
    m_product = makeLabel(v.productName, "text10040");
    QFont big = m_product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_product->setFont(big);
    m_description = makeLabel(v.fileDescription, "text10041");
    m_version = makeLabel(str(16088)
                              .replace(QLatin1String("%1"), v.fileVersion)
                              .replace(QLatin1String("%2"), v.buildType),
                          "text10042");
    m_copyright = makeLabel(v.legalCopyright, "text10043");
    m_trademarks = makeLabel(v.legalTrademarks, "text10044");
    m_web = makeLabel(makerWebAddress(), "textWeb");
    m_mail = makeLabel(makerFeedbackAddress(), "textMail");

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_product);
    texts->addWidget(m_description);
    texts->addWidget(m_version);
    texts->addSpacing(8);
    texts->addWidget(m_copyright);
    texts->addWidget(m_trademarks);
    texts->addSpacing(8);
    auto *contact = new QGridLayout;
    contact->addWidget(new QLabel(QStringLiteral("WWW:"), this), 0, 0);
    contact->addWidget(m_web, 0, 1);
    contact->addWidget(new QLabel(QStringLiteral("EMail:"), this), 1, 0);
    contact->addWidget(m_mail, 1, 1);
    contact->setColumnStretch(1, 1);
    texts->addLayout(contact);

    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 12);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QString AboutBox::productText() const
{
    return m_product->text();
}
QString AboutBox::descriptionText() const
{
    return m_description->text();
}
QString AboutBox::versionText() const
{
    return m_version->text();
}
QString AboutBox::copyrightText() const
{
    return m_copyright->text();
}
QString AboutBox::trademarksText() const
{
    return m_trademarks->text();
}
QString AboutBox::webText() const
{
    return m_web->text();
}
QString AboutBox::mailText() const
{
    return m_mail->text();
}

void showAboutBox(QWidget *parent)
{
    AboutBox box(parent);
    box.exec();
}

bool canOpenWebPage()
{
    static const bool available =
        !QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
    return available;
}

void openMakerWebPage(QWidget *owner)
{
    Q_UNUSED(owner);
    // A failing open shows nothing.
    QDesktopServices::openUrl(QUrl(makerWebAddress()));
}

int sendMail(const QString &address, const QString &recipientName, const QString &subject,
             const QString &note, const QStringList &attachments)
{
    if (!MailClient::available()) {
        UserMessage::post(61840, Severity::Warning);
        return MailFailure;
    }
    MailRequest req{address, recipientName, subject, note, attachments};

    // The mail stays open as long as the user likes; the windows stay usable meanwhile (the
    // window may even be closed), and the one that asked gets the focus back afterwards.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const int code = MailClient::run(req);
    if (owner) {
        owner->activateWindow();
        owner->setFocus();
    }

    if (code == 0)
        return MailSent;
    UserMessage::post(61842, Severity::Warning);
    return MailFailure;
}

int sendFeedbackMail()
{
    const QString a = QStringLiteral("SMTP:") + makerFeedbackAddress();
    return sendMail(a, a, QString(), QString(), {});
}

void addHelpCommands(QMenu *menu, QWidget *owner)
{
    QAction *web = menu->addAction(QObject::tr("Contact on the &Web..."),
                                   [owner] { openMakerWebPage(owner); });
    web->setObjectName(QStringLiteral("actionContactWeb"));
    web->setEnabled(canOpenWebPage());
    QAction *mail =
        menu->addAction(QObject::tr("Contact by &E-mail..."), [] { sendFeedbackMail(); });
    mail->setObjectName(QStringLiteral("actionContactMail"));
    menu->addSeparator();
    QAction *about =
        menu->addAction(QObject::tr("&About %1...").arg(VersionInfo::current().fileDescription),
                        [owner] { showAboutBox(owner); });
    about->setObjectName(QStringLiteral("actionAbout"));
}

QMenu *addHelpMenu(QMenuBar *bar, QWidget *owner)
{
    QMenu *help = bar->addMenu(QObject::tr("&Help"));
    help->setObjectName(QStringLiteral("menuHelp"));
    addHelpCommands(help, owner);
    return help;
}

} // namespace lumora
