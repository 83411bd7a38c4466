#include "store/dbreport.h"

#include "database/dbexception.h"

#include "imaging/usermessage.h"

namespace lumora {

namespace {

constexpr int kDatabaseErrorMessage = 16009; // "Database error:\n%1"
constexpr int kEngineMessageRoom = 256;

void followWith(int messageId, const QString &text)
{
    if (messageId == 0)
        return;
    if (text.isNull())
        UserMessage::post(messageId, Severity::Warning);
    else
        UserMessage::post(messageId, text, Severity::Warning);
}

} // namespace

void reportDatabaseError(const std::exception &error, int messageId, const QString &text)
{
    if (dynamic_cast<const UserException *>(&error))
        return;
    if (const auto *db = dynamic_cast<const DbException *>(&error)) {
        if (!db->message().isEmpty())
            UserMessage::post(kDatabaseErrorMessage, db->message().left(kEngineMessageRoom),
                              Severity::Warning);
    } else {
        const QString message = QString::fromUtf8(error.what());
        if (!message.isEmpty())
            UserMessage::post(message, Severity::Warning);
    }
    followWith(messageId, text);
}

void reportDatabaseError(std::exception_ptr error, int messageId, const QString &text)
{
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        reportDatabaseError(e, messageId, text);
    } catch (...) {
        // Nothing to say about it but what the caller adds.
        followWith(messageId, text);
    }
}

} // namespace lumora
