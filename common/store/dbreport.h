#pragma once

#include <QString>

#include <exception>

namespace lumora {

// The one report of database failures. A cancelled operation (UserException) shows nothing;
// a database exception shows "Database error:\n<the engine's message>"; any other exception its
// own message; an exception without a message nothing. When the caller names a message of its
// own, it follows, with `text` as its argument. Everything is shown as a warning through the
// user message queue.
void reportDatabaseError(const std::exception &error, int messageId = 0, const QString &text = {});
void reportDatabaseError(std::exception_ptr error, int messageId = 0, const QString &text = {});

// Runs `operation` and reports whatever it throws; true only when it returned true.
template <class Operation>
bool runReported(Operation &&operation, int messageId = 0, const QString &text = {})
{
    try {
        return operation();
    } catch (...) {
        reportDatabaseError(std::current_exception(), messageId, text);
        return false;
    }
}

} // namespace lumora
