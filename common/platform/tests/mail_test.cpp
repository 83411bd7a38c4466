#include "platform/mail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A stand-in for xdg-email that records its argument vector, one argument per line.
QString installFakeMailer(const QTemporaryDir &dir, int exitCode)
{
    const QString path = dir.filePath(QStringLiteral("xdg-email"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral(
                "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\nexit %2\n")
                .arg(dir.filePath(QStringLiteral("args.txt")))
                .arg(exitCode)
                .toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir.filePath(QStringLiteral("args.txt"));
}

class PathGuard
{
public:
    explicit PathGuard(const QString &path) : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
        lumora::MailClient::resetForTest();
    }
    ~PathGuard()
    {
        qputenv("PATH", m_old);
        lumora::MailClient::resetForTest();
    }

private:
    QByteArray m_old;
};

TEST(MailClient, HandsSubjectBodyAttachmentsAndRecipientAsSeparateArguments)
{
    QTemporaryDir dir;
    const QString argsFile = installFakeMailer(dir, 0);
    PathGuard path(dir.path() + QStringLiteral(":/usr/bin:/bin"));
    ASSERT_TRUE(lumora::MailClient::available());

    QFile attachment(dir.filePath(QStringLiteral("a picture; rm -rf ~.jpg")));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.close();
    lumora::MailRequest r;
    r.address = QStringLiteral("SMTP:friend@example.org");
    r.recipientName = QStringLiteral("A Friend");
    r.subject = QStringLiteral("Holiday \"pictures\"");
    r.note = QStringLiteral("Two lines\nof text");
    r.attachments = {attachment.fileName()};
    EXPECT_EQ(lumora::MailClient::run(r), 0);

    QFile got(argsFile);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(got.readAll()).split(QLatin1Char('\n'));
    const QStringList expected = {QStringLiteral("--utf8"),
                                  QStringLiteral("--subject"),
                                  QStringLiteral("Holiday \"pictures\""),
                                  QStringLiteral("--body"),
                                  QStringLiteral("Two lines"),
                                  QStringLiteral("of text"),
                                  QStringLiteral("--attach"),
                                  attachment.fileName(),
                                  QStringLiteral("friend@example.org"),
                                  QString()};
    EXPECT_EQ(args, expected);
}

TEST(MailClient, ExitCodeOfTheMailerIsReturned)
{
    QTemporaryDir dir;
    installFakeMailer(dir, 4);
    PathGuard path(dir.path());
    EXPECT_EQ(lumora::MailClient::run({}), 4);
}

TEST(MailClient, NotAvailableWithoutXdgEmail)
{
    QTemporaryDir dir;
    PathGuard path(dir.path());
    EXPECT_FALSE(lumora::MailClient::available());
    EXPECT_EQ(lumora::MailClient::run({}), -1);
}

} // namespace
