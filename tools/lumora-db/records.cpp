#include "records.h"

#include "database/database.h"
#include "platform/versioninfo.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace lumora_db {

using lumora::Database;
using lumora::Statement;

namespace {

// A text column as the record sets read it: at most 255 characters, never half a character.
QString recordText(const QString &value)
{
    constexpr qsizetype kLimit = 255;
    if (value.size() <= kLimit)
        return value;
    return value.left(value[kLimit - 1].isHighSurrogate() ? kLimit - 1 : kLimit);
}

} // namespace

QString usageText()
{
    QString text = QStringLiteral("usage: lumora-db VERB DB [ARGS...] | --help | --version\n");
    for (const char *usage : {kUsageCreate, kUsageCheck, kUsageAlbums, kUsageAddAlbum,
                              kUsagePictures, kUsageAddFiles, kUsageExport, kUsagePrint})
        text += QStringLiteral("  lumora-db %1\n").arg(QLatin1String(usage));
    return text;
}

QString versionText()
{
    const lumora::VersionInfo v = lumora::VersionInfo::current();
    return QStringLiteral("lumora-db (%1) %2\nBuild: %3\n%4\n")
        .arg(v.productName, v.fileVersion, v.buildType, v.legalCopyright);
}

void writeOut(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
}

void writeErr(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
}

void fail(const QString &message)
{
    writeErr(QStringLiteral("lumora-db: %1\n").arg(message));
}

QString field(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QByteArray recordLine(const QStringList &fields)
{
    QStringList escaped;
    escaped.reserve(fields.size());
    for (const QString &f : fields)
        escaped << field(f);
    return (escaped.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
}

void record(const QStringList &fields)
{
    const QByteArray line = recordLine(fields);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// Short ASCII text (the usual identifiers, keys, names and paths) is escaped straight from the
// row, the runs between escapes appended whole; anything else is read as the record sets read
// it (cut, invalid UTF-8 replaced).
void appendTextField(QByteArray &out, sqlite3_stmt *row, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(row, column));
    const int bytes = sqlite3_column_bytes(row, column);
    if (!text)
        return;
    const bool plain = bytes <= 255 && std::all_of(text, text + bytes, [](char c) {
                           return static_cast<unsigned char>(c) < 0x80;
                       });
    if (!plain) {
        out += field(recordText(QString::fromUtf8(text, bytes))).toUtf8();
        return;
    }
    const char *run = text;
    const char *const end = text + bytes;
    for (const char *p = text; p != end; ++p) {
        const char *escape = nullptr;
        switch (*p) {
        case '\\':
            escape = "\\\\";
            break;
        case '\t':
            escape = "\\t";
            break;
        case '\n':
            escape = "\\n";
            break;
        case '\r':
            escape = "\\r";
            break;
        default:
            continue;
        }
        out.append(run, p - run);
        out.append(escape, 2);
        run = p + 1;
    }
    out.append(run, end - run);
}

void listAlbumPictures(Database &db, const QString &albumId,
                       const std::function<void(const QByteArray &)> &write)
{
    // One ordered query for the whole listing. A picture with several records shows its first,
    // as the record set finds it; a link to no record shows empty fields.
    Statement rows(db, QStringLiteral("SELECT l.[PICID], l.[ORDERINDEX], p.rowid, p.[SOURCETYPE], "
                                      "p.[NAME], p.[SOURCE] FROM [VT_ALBUMPICS] l "
                                      "LEFT JOIN [VT_PICINFO] p ON p.rowid = (SELECT MIN(rowid) "
                                      "FROM [VT_PICINFO] WHERE [PICID] = l.[PICID]) "
                                      "WHERE l.[ALBUMID] = ? ORDER BY l.[ORDERINDEX], l.rowid"));
    rows.bindText(1, albumId);
    constexpr qsizetype kBlock = 1 << 16;
    QByteArray out;
    out.reserve(kBlock + 4096);
    sqlite3_stmt *h = rows.handle();
    while (rows.step()) {
        const bool known = !rows.isNull(2);
        appendTextField(out, h, 0);
        out += '\t';
        appendTextField(out, h, 1);
        out += '\t';
        if (known) {
            char number[8];
            const auto written = std::to_chars(number, number + sizeof number,
                                               int(qint16(sqlite3_column_int64(h, 3))));
            out.append(number, written.ptr - number);
        }
        out += '\t';
        if (known)
            appendTextField(out, h, 4);
        out += '\t';
        if (known)
            appendTextField(out, h, 5);
        out += '\n';
        if (out.size() >= kBlock) {
            write(out);
            out.clear();
        }
    }
    if (!out.isEmpty())
        write(out);
}

} // namespace lumora_db
