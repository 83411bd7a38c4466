#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

// One mail to hand to the desktop's mail program.
struct MailRequest
{
    QString address;       // "SMTP:someone@example.org" or a plain address; may be empty
    QString recipientName; // shown name; may be empty
    QString subject;
    QString note;
    QStringList attachments; // file paths
};

// Mail goes through xdg-email; "the mail system is available" means it is on the PATH.
class MailClient
{
public:
    static bool available(); // looked up once per run
    // The argument vector handed to xdg-email (no shell is involved).
    static QStringList arguments(const MailRequest &request);
    // Runs xdg-email and waits for it, however long the user keeps the mail open, while the
    // event loop keeps running (user input included: the windows stay usable). Returns the
    // program's exit code, or -1 when it could not be started or did not end normally. When
    // the program is asked to quit meanwhile, it still waits for xdg-email, without the event
    // loop: the mail is never cut off.
    static int run(const MailRequest &request);
    // For tests: forget the cached look-up.
    static void resetForTest();
};

} // namespace lumora
