#include "platform/versioninfo.h"

#include "lumora_version.h"

namespace lumora {

namespace {
QString &description()
{
    static QString d;
    return d;
}
} // namespace

VersionInfo VersionInfo::current()
{
    VersionInfo v;
    v.productName = QStringLiteral(LUMORA_PRODUCT_NAME);
    v.fileDescription = description();
    v.fileVersion = QStringLiteral(LUMORA_VERSION_TEXT);
    v.buildType = QStringLiteral(LUMORA_BUILD_TYPE);
    v.legalCopyright = QString::fromUtf8(LUMORA_LEGAL_COPYRIGHT);
    v.legalTrademarks = QStringLiteral(LUMORA_LEGAL_TRADEMARKS);
    v.companyName = QStringLiteral(LUMORA_COMPANY_NAME);
    return v;
}

void VersionInfo::setFileDescription(const QString &d)
{
    description() = d;
}

} // namespace lumora
