#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

namespace lumora {

// Settings live under the company key and the program's title (QCoreApplication's names);
// on Linux that is ~/.config/Vantre/<title>.conf. A missing or unreadable file gives defaults.
class Settings
{
public:
    static QVariant value(const QString &section, const QString &key,
                          const QVariant &defaultValue = {});
    static void setValue(const QString &section, const QString &key, const QVariant &value);

    // The settings of another program of the suite (mender reads the library's recent file).
    static QVariant valueOf(const QString &programTitle, const QString &section, const QString &key,
                            const QVariant &defaultValue = {});
    static void setValueOf(const QString &programTitle, const QString &section, const QString &key,
                           const QVariant &value);
};

} // namespace lumora
