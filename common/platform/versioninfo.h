#pragma once

#include <QString>

namespace lumora {

// The facts a program reports about its own version (About box, --version).
struct VersionInfo
{
    QString productName;
    QString fileDescription;
    QString fileVersion;
    QString buildType;
    QString legalCopyright;
    QString legalTrademarks;
    QString companyName;

    // The running program's facts: the shared ones plus its own description.
    static VersionInfo current();
    static void setFileDescription(const QString &description);
};

} // namespace lumora
