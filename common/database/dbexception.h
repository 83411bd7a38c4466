#pragma once

#include <QString>

#include <exception>

namespace lumora {

// A failure of the database engine: every engine operation that goes wrong raises one, carrying
// the engine's own message. The record sets and documents catch it and show it to the user.
class DbException : public std::exception
{
public:
    explicit DbException(QString message, int code = 0);

    const QString &message() const { return m_message; }
    // The SQLite result code (extended where the engine gave one), 0 for the layer's own checks.
    int code() const { return m_code; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    int m_code;
};

// An operation the user cancelled: reported by showing nothing.
class UserException : public std::exception
{
public:
    const char *what() const noexcept override { return ""; }
};

} // namespace lumora
