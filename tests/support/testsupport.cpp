#include "testsupport.h"

#include "imaging/usermessage.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QWidget>

namespace lumora::test {

QString artifactPath(const QString &fileName)
{
    QString dir = qEnvironmentVariable("LUMORA_TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/lumora-test-artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + fileName;
}

QString saveScreenshot(QWidget *widget, const QString &name)
{
    const QString path = artifactPath(name + QStringLiteral(".png"));
    widget->grab().save(path, "PNG");
    return path;
}

QString binDir()
{
    return qEnvironmentVariable("LUMORA_BIN_DIR");
}

QString sourceDir()
{
    return qEnvironmentVariable("LUMORA_SOURCE_DIR");
}

MessageCapture::MessageCapture()
{
    UserMessage::setPresenter([this](const QString &text, Severity severity, int help) {
        m_boxes.push_back({text, severity, help});
    });
}

MessageCapture::~MessageCapture()
{
    UserMessage::flush();
    UserMessage::resetPresenter();
}

std::vector<MessageCapture::Box> MessageCapture::take()
{
    UserMessage::flush();
    std::vector<Box> out;
    out.swap(m_boxes);
    return out;
}

bool writeWaitingProgram(const QString &folder, const QString &name, const QString &started,
                         const QString &release)
{
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(
        QStringLiteral("#!/bin/sh\n: > '%1'\nwhile [ ! -e '%2' ]; do sleep 0.05; done\nexit 0\n")
            .arg(started, release)
            .toUtf8());
    f.close();
    return f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace lumora::test
