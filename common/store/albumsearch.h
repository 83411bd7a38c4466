#pragma once

// The search across albums: the pictures whose name, description or source contain the user's
// words, in every album or in one. The words are bound as LIKE patterns: "*" and "?" stay the
// user's wildcards and every other character (quotes, "%", "_", ";", brackets) matches itself,
// so nothing the user types becomes part of the statement. "Deleted Pictures" is never searched.
//
// Not thread-safe: a search runs on the thread that owns its database connection.

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace lumora {

class Database;

// The words of the keywords: blank-separated, or everything between two double quotes (a
// missing closing quote ends the word at the end of the text; a quote that ends a word starts
// the next, quoted, one). Empty words are dropped; case is kept.
QStringList splitSearchKeywords(const QString &keywords);

// The LIKE pattern (for "LIKE ? ESCAPE '\'") that finds a word anywhere in a text.
QString containsPattern(const QString &word);

struct AlbumSearchQuery
{
    QStringList words;
    bool matchAll = false; // every word must match; otherwise any
    QString albumId;       // empty: every album but "Deleted Pictures"
};

// The statement and its parameters, in the order of the placeholders.
struct AlbumSearchStatement
{
    QString sql;
    QVariantList parameters;
};
AlbumSearchStatement buildAlbumSearch(const AlbumSearchQuery &query);

// One row of the search's result: a picture in an album (the columns of CAlbumSearchSet).
struct AlbumSearchHit
{
    QString albumId;
    QString orderKey;
    QString picId;
    QString name;
    QString description;
    QString source;
};

// The hits in album and album order (texts cut to 255 characters, as the record sets read
// them). A query without words finds nothing. False after a database failure was reported.
bool runAlbumSearch(Database &db, const AlbumSearchQuery &query, std::vector<AlbumSearchHit> &hits);
// The throwing form.
std::vector<AlbumSearchHit> doRunAlbumSearch(Database &db, const AlbumSearchQuery &query);

} // namespace lumora
