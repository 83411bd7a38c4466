#include "platform/mail.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace lumora {

namespace {
int g_available = -1; // unknown
QString g_program;

QString plainAddress(const QString &address)
{
    QString a = address.trimmed();
    if (a.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive))
        a = a.mid(5);
    return a;
}
} // namespace

bool MailClient::available()
{
    if (g_available < 0) {
        g_program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
        g_available = g_program.isEmpty() ? 0 : 1;
    }
    return g_available == 1;
}

void MailClient::resetForTest()
{
    g_available = -1;
    g_program.clear();
}

QStringList MailClient::arguments(const MailRequest &r)
{
    QStringList args;
    args << QStringLiteral("--utf8");
    if (!r.subject.isEmpty())
        args << QStringLiteral("--subject") << r.subject;
    if (!r.note.isEmpty())
        args << QStringLiteral("--body") << r.note;
    for (const QString &file : r.attachments)
        args << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
    QString to = plainAddress(r.address);
    if (to.isEmpty())
        to = plainAddress(r.recipientName);
    // xdg-email takes bare addresses; the recipient's name has no place on its command line.
    if (!to.isEmpty())
        args << to;
    return args;
}

int MailClient::run(const MailRequest &request)
{
    if (!available())
        return -1;
    QProcess proc;
    proc.setProgram(g_program);
    proc.setArguments(arguments(request));
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    // A mail program that opens in the foreground only returns when the user is done with the
    // mail, so there is no limit on the wait: stopping xdg-email could lose a mail that is
    // still being sent.
    QEventLoop loop;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    proc.start();
    if (proc.state() != QProcess::NotRunning)
        loop.exec();
    // The loop also ends when the program quits; the mail still gets its answer.
    if (proc.state() != QProcess::NotRunning)
        proc.waitForFinished(-1);
    if (proc.error() == QProcess::FailedToStart || proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

} // namespace lumora
