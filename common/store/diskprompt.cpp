#include "store/diskprompt.h"

#include "platform/stringtable.h"

namespace lumora {

namespace {

InsertDiskPrompt &slot()
{
    static InsertDiskPrompt prompt;
    return prompt;
}

} // namespace

void setDefaultInsertDiskPrompt(InsertDiskPrompt prompt)
{
    slot() = std::move(prompt);
}

const InsertDiskPrompt &defaultInsertDiskPrompt()
{
    return slot();
}

QString insertDiskText(const QString &label, const QString &drive)
{
    QString text = str(16006);
    text.replace(QLatin1String("%1"), label);
    text.replace(QLatin1String("%2"), drive);
    return text;
}

} // namespace lumora
