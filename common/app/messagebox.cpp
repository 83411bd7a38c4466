#include "app/messagebox.h"

#include "imaging/usermessage.h"
#include "store/diskprompt.h"

#include <QApplication>
#include <QMessageBox>

namespace lumora {

void showMessageBox(const QString &text, Severity severity, int helpContext)
{
    Q_UNUSED(helpContext);
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return; // no window system: nothing can be shown
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (severity) {
    case Severity::Information:
        icon = QMessageBox::Information;
        break;
    case Severity::Warning:
        icon = QMessageBox::Warning;
        break;
    case Severity::Error:
        icon = QMessageBox::Critical;
        break;
    default:
        break;
    }
    QMessageBox box(icon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool askToInsertDisk(const QString &label, const QString &drive)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                    insertDiskText(label, drive), QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

void installMessageBoxPresenter()
{
    UserMessage::setDefaultPresenter(showMessageBox);
    setDefaultInsertDiskPrompt(askToInsertDisk);
}

} // namespace lumora
