#include "store/albumsearch.h"

#include "database/database.h"
#include "database/identifiers.h"
#include "store/dbreport.h"

namespace lumora {

namespace {

constexpr int kTextRoom = 255;

bool isBlank(QChar c)
{
    return c.isSpace();
}

} // namespace

QStringList splitSearchKeywords(const QString &keywords)
{
    QStringList words;
    const qsizetype n = keywords.size();
    qsizetype i = 0;
    const QChar quote = QLatin1Char('"');
    while (i < n) {
        while (i < n && isBlank(keywords[i]))
            ++i;
        if (i >= n)
            break;
        QString word;
        if (keywords[i] == quote) {
            const qsizetype close = keywords.indexOf(quote, i + 1);
            const qsizetype end = close < 0 ? n : close;
            word = keywords.mid(i + 1, end - i - 1);
            i = close < 0 ? n : close + 1;
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(keywords[i]) && keywords[i] != quote)
                ++i;
            word = keywords.mid(start, i - start);
        }
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

QString containsPattern(const QString &word)
{
    QString out;
    out.reserve(word.size() + 8);
    out += QLatin1Char('%');
    for (const QChar c : word) {
        if (c == QLatin1Char('*')) {
            out += QLatin1Char('%');
        } else if (c == QLatin1Char('?')) {
            out += QLatin1Char('_');
        } else {
            if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
    }
    out += QLatin1Char('%');
    return out;
}

AlbumSearchStatement buildAlbumSearch(const AlbumSearchQuery &query)
{
    AlbumSearchStatement s;
    s.sql = QStringLiteral(
        "SELECT DISTINCT [VT_ALBUMPICS].[ALBUMID], [VT_ALBUMPICS].[ORDERINDEX], "
        "[VT_PICINFO].[PICID], [VT_PICINFO].[NAME], [VT_PICINFO].[DESCRIPTION], "
        "[VT_PICINFO].[SOURCE] FROM [VT_ALBUMPICS] INNER JOIN [VT_PICINFO] ON "
        "[VT_ALBUMPICS].[PICID] = [VT_PICINFO].[PICID] WHERE [VT_ALBUMPICS].[ALBUMID] <> ? AND ");
    s.parameters << deletedAlbumId();
    if (!query.albumId.isEmpty()) {
        s.sql += QStringLiteral("[VT_ALBUMPICS].[ALBUMID] = ? AND ");
        s.parameters << query.albumId;
    }
    s.sql += QLatin1Char('(');
    for (qsizetype i = 0; i < query.words.size(); ++i) {
        if (i > 0)
            s.sql += query.matchAll ? QStringLiteral(" AND") : QStringLiteral(" OR");
        s.sql += QStringLiteral(" ([VT_PICINFO].[NAME] LIKE ? ESCAPE '\\' OR "
                                "[VT_PICINFO].[DESCRIPTION] LIKE ? ESCAPE '\\' OR "
                                "[VT_PICINFO].[SOURCE] LIKE ? ESCAPE '\\')");
        const QString pattern = containsPattern(query.words[i]);
        s.parameters << pattern << pattern << pattern;
    }
    s.sql += QStringLiteral(
        ") ORDER BY [VT_ALBUMPICS].[ALBUMID], [VT_ALBUMPICS].[ORDERINDEX], [VT_PICINFO].[PICID]");
    return s;
}

std::vector<AlbumSearchHit> doRunAlbumSearch(Database &db, const AlbumSearchQuery &query)
{
    std::vector<AlbumSearchHit> hits;
    if (query.words.isEmpty())
        return hits;
    const AlbumSearchStatement built = buildAlbumSearch(query);
    Statement statement(db, built.sql);
    statement.bindAll(built.parameters);
    while (statement.step()) {
        AlbumSearchHit hit;
        hit.albumId = statement.text(0).left(kTextRoom);
        hit.orderKey = statement.text(1).left(kTextRoom);
        hit.picId = statement.text(2).left(kTextRoom);
        hit.name = statement.text(3).left(kTextRoom);
        hit.description = statement.text(4).left(kTextRoom);
        hit.source = statement.text(5).left(kTextRoom);
        hits.push_back(std::move(hit));
    }
    statement.reset();
    return hits;
}

bool runAlbumSearch(Database &db, const AlbumSearchQuery &query, std::vector<AlbumSearchHit> &hits)
{
    return runReported([&] {
        hits = doRunAlbumSearch(db, query);
        return true;
    });
}

} // namespace lumora
