#include "platform/mail.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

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

int MailClient::run(const MailRequest &request, int timeoutMs)
{
    if (!available())
        return -1;
    QProcess proc;
    proc.setProgram(g_program);
    proc.setArguments(arguments(request));
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    QEventLoop loop;
    QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&proc, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    proc.start();
    if (!proc.waitForStarted(5000))
        return -1;
    if (proc.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (proc.state() != QProcess::NotRunning) {
        proc.kill();
        proc.waitForFinished(2000);
        return -1;
    }
    if (proc.exitStatus() != QProcess::NormalExit)
        return -1;
    return proc.exitCode();
}

} // namespace lumora
