#include "platform/mail.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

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

TEST(MailClient, QuittingWhileTheMailIsOpenStillWaitsForIt)
{
    // The user quits the program while the mail program is open: xdg-email is not stopped
    // (the mail may still be on its way) and its answer counts.
    QTemporaryDir dir;
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString release = dir.filePath(QStringLiteral("release"));
    ASSERT_TRUE(lumora::test::writeWaitingProgram(dir.path(), QStringLiteral("xdg-email"), started,
                                                  release));
    PathGuard path(dir.path() + QStringLiteral(":/usr/bin:/bin"));

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QFileInfo::exists(started))
            return;
        poll.stop();
        QCoreApplication::exit(0);
        // Only now may the mail end: the wait has been told to stop before.
        QFile(release).open(QIODevice::WriteOnly);
    });
    poll.start(10);
    EXPECT_EQ(lumora::MailClient::run({}), 0);
    EXPECT_TRUE(QFileInfo::exists(release));

    // The quit ends every event loop until the application's own loop has run again.
    QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

TEST(MailClient, NotAvailableWithoutXdgEmail)
{
    QTemporaryDir dir;
    PathGuard path(dir.path());
    EXPECT_FALSE(lumora::MailClient::available());
    EXPECT_EQ(lumora::MailClient::run({}), -1);
}

} // namespace
