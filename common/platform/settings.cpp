#include "platform/settings.h"

#include <QCoreApplication>

namespace lumora {

namespace {
QString fullKey(const QString &section, const QString &key)
{
    return section.isEmpty() ? key : section + QLatin1Char('/') + key;
}
} // namespace

QVariant Settings::value(const QString &section, const QString &key, const QVariant &defaultValue)
{
    QSettings s;
    return s.value(fullKey(section, key), defaultValue);
}

void Settings::setValue(const QString &section, const QString &key, const QVariant &v)
{
    QSettings s;
    s.setValue(fullKey(section, key), v);
}

QVariant Settings::valueOf(const QString &programTitle, const QString &section, const QString &key,
                           const QVariant &defaultValue)
{
    QSettings s(QCoreApplication::organizationName(), programTitle);
    return s.value(fullKey(section, key), defaultValue);
}

void Settings::setValueOf(const QString &programTitle, const QString &section, const QString &key,
                          const QVariant &v)
{
    QSettings s(QCoreApplication::organizationName(), programTitle);
    s.setValue(fullKey(section, key), v);
}

} // namespace lumora
