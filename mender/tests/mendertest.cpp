#include "mendertest.h"

#include "database/database.h"
#include "dbrows.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace lumora::test {

namespace {

void insertPictures(Database &db, const QString &prefix, int pictures)
{
    Transaction t(db);
    Statement insert(db, QStringLiteral("INSERT INTO VT_PICINFO (PICID, NAME, DESCRIPTION) "
                                        "VALUES (?, ?, ?)"));
    for (int i = 0; i < pictures; ++i) {
        insert.bindAll({QStringLiteral("%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0')),
                        QStringLiteral("MARK%1%2MARK").arg(prefix).arg(i, 4, 10, QLatin1Char('0')),
                        QString(150, QLatin1Char('d'))});
        insert.run();
    }
    t.commit();
}

} // namespace

void makePictureDatabase(const QString &path, int pictures)
{
    Database db;
    db.create(path);
    db.exec(QStringLiteral("INSERT INTO VT_ALBUMS (ALBUMID, ALBUMNAME, ORDERINDEX) VALUES "
                           "('abcd', 'Trip', 'bbbbb')"));
    insertPictures(db, QStringLiteral("p"), pictures);
}

void addPictures(const QString &path, int pictures)
{
    Database db;
    db.open(path);
    insertPictures(db, QStringLiteral("q"), pictures);
}

QStringList pictureNames(const QString &path)
{
    return rowsOf(path, QStringLiteral("SELECT NAME FROM VT_PICINFO ORDER BY PICID"));
}

QStringList overwritePageHolding(const QString &path, const QByteArray &marker)
{
    QByteArray bytes = bytesOf(path);
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0)
        return {};
    const int pageSize = (uchar(bytes[16]) << 8 | uchar(bytes[17])) == 1
                             ? 65536
                             : (uchar(bytes[16]) << 8 | uchar(bytes[17]));
    const qsizetype first = at / pageSize * pageSize;
    const QByteArray page = bytes.mid(first, pageSize);
    QStringList lost;
    static const QRegularExpression markers(QStringLiteral("MARK[pq][0-9]{4}MARK"));
    for (const QRegularExpressionMatch &m : markers.globalMatch(QString::fromLatin1(page)))
        lost << m.captured();
    for (qsizetype i = first; i < first + pageSize; ++i)
        bytes[i] = char(0xA5 ^ (i & 0x3f) ^ ((i >> 6) & 0x11));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    lost.removeDuplicates();
    lost.sort();
    return lost;
}

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList entriesOf(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

} // namespace lumora::test
