#pragma once

// How lumora-db writes: UTF-8, one record a line, fields separated by tabs; a tab, a line break
// or a backslash inside a field is written as \t, \n, \r or \\. Shared by the program that
// answers the reading verbs at once (main.cpp) and the one that runs every verb (verbs.cpp).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct sqlite3_stmt;

namespace lumora {
class Database;
}

namespace lumora_db {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Every verb's usage line, in the order --help lists them.
inline constexpr char kUsageCreate[] = "create DB";
inline constexpr char kUsageCheck[] = "check DB";
inline constexpr char kUsageAlbums[] = "albums DB";
inline constexpr char kUsageAddAlbum[] = "add-album DB NAME [--type N] [--description TEXT]";
inline constexpr char kUsagePictures[] = "pictures DB ALBUMID";
inline constexpr char kUsageAddFiles[] =
    "add-files DB ALBUMID [--copy] [--thumbnails] [--recursive] PATH...";
inline constexpr char kUsageExport[] = "export DB PICID [--image N] FILE";
inline constexpr char kUsagePrint[] = "print DB ALBUMID --layout small|medium|large|full FILE.pdf";

// The whole --help text, and the --version text.
QString usageText();
QString versionText();

void writeOut(const QString &text);
void writeErr(const QString &text);
// "lumora-db: <message>" on standard error.
void fail(const QString &message);

// One field, escaped.
QString field(const QString &value);
QByteArray recordLine(const QStringList &fields);
void record(const QStringList &fields);
// A text column of a row appended as a field, cut and mended as the record sets read it.
void appendTextField(QByteArray &out, sqlite3_stmt *row, int column);

// The album's pictures in its order, one record each (picture, order key, source type, name,
// source), handed to `write` in blocks. The album is not looked up: an unknown one lists
// nothing. Raises DbException.
void listAlbumPictures(lumora::Database &db, const QString &albumId,
                       const std::function<void(const QByteArray &)> &write);

} // namespace lumora_db
