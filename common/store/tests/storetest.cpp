#include "storetest.h"

#include "platform/stringtable.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace lumora {
extern const StringEntry programStrings[];
extern const int programStrings_count;
} // namespace lumora

namespace lumora::test {

void useLibraryStrings()
{
    StringTable::setProgramStrings(programStrings, programStrings_count);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString childProgram()
{
    return binDir() + QStringLiteral("/store_test_child");
}

int runProgram(const QString &program, const QStringList &arguments, QByteArray *out,
               QByteArray *err, int timeoutMs)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return -1;
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (err)
        *err = p.readAllStandardError();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

QStringList unprivileged(const QString &program, const QStringList &arguments, QString *runner)
{
    if (!runningAsRoot()) {
        *runner = program;
        return arguments;
    }
    *runner = QStringLiteral("setpriv");
    return QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                       QStringLiteral("--clear-groups"), program} +
           arguments;
}

} // namespace lumora::test
