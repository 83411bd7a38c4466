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
    // Runs xdg-email and waits for it while the event loop keeps running.
    // Returns the program's exit code, or -1 when it could not be started or timed out.
    static int run(const MailRequest &request, int timeoutMs = 120000);
    // For tests: forget the cached look-up.
    static void resetForTest();
};

} // namespace lumora
