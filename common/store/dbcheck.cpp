#include "store/dbcheck.h"

#include "database/identifiers.h"
#include "store/picdata.h"
#include "store/vtpicset.h"

#include <sqlite3.h>

#include <map>
#include <optional>

namespace lumora {

namespace {

// A number as the stored images write it: decimal digits, no sign, no leading zero.
std::optional<quint64> decimal(const QString &text)
{
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text[0] == QLatin1Char('0')))
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + quint64(c.unicode() - '0');
    }
    return value;
}

template <class Row>
void eachRow(Database &db, const QString &sql, const QVariantList &parameters, Row &&row)
{
    Statement s(db, sql);
    s.bindAll(parameters);
    while (s.step())
        row(s);
    s.reset();
}

struct Segment
{
    QString format;
    QString offset;
    QString total;
    bool hasBytes = false;
    qint64 length = 0;
    int copies = 1;
};

// One stored image, its segments by number: whether the blob store's reader can rebuild it, by
// the reader's own rules (segment 0 gives the kind and size; from there the segments must follow
// each other without a gap up to that size).
void checkImage(const QString &picture, const QString &image,
                const std::map<quint64, Segment> &segments, const QStringList &badNumbers,
                QStringList &problems)
{
    const QString what = QStringLiteral("damaged image: %1 image %2: ").arg(picture, image);
    for (const QString &n : badNumbers)
        problems << what + QStringLiteral("segment number \"%1\" is not a number").arg(n);
    for (const auto &[number, segment] : segments) {
        if (segment.copies > 1) {
            problems << what + QStringLiteral("segment %1 is stored %2 times")
                                   .arg(QString::number(number), QString::number(segment.copies));
        }
    }
    const auto head = segments.find(0);
    if (head == segments.end()) {
        problems << what + QStringLiteral("segment 0 is missing");
        return;
    }
    const QString format = head->second.format;
    const int kind = format.isEmpty() || format[0].unicode() > PicKindLast
                         ? int(PicKindEmpty)
                         : int(format[0].unicode());
    quint64 total = quint64(head->second.length);
    if (!head->second.total.isEmpty()) {
        const std::optional<quint64> given = decimal(head->second.total);
        if (!given) {
            problems
                << what + QStringLiteral("the size \"%1\" is not a number").arg(head->second.total);
            return;
        }
        total = *given;
    }
    if (kind == PicKindEmpty || total == 0)
        return; // an empty picture
    if (kind == PicKindBitmap) {
        problems << what + QStringLiteral("kind %1 is never stored").arg(kind);
        return;
    }
    for (const auto &[number, segment] : segments) {
        if (segment.total != head->second.total) {
            problems << what + QStringLiteral("segment %1 gives the size \"%2\", segment 0 \"%3\"")
                                   .arg(QString::number(number), segment.total, head->second.total);
        }
    }
    quint64 position = 0;
    for (quint64 n = 0; position < total; ++n) {
        const auto it = segments.find(n);
        if (it == segments.end()) {
            problems << what + QStringLiteral("segment %1 is missing (the image has %2 bytes, "
                                              "the segments before it %3)")
                                   .arg(n)
                                   .arg(total)
                                   .arg(position);
            return;
        }
        const Segment &segment = it->second;
        if (!segment.hasBytes || segment.length == 0) {
            problems << what + QStringLiteral("segment %1 is empty").arg(n);
            return;
        }
        const std::optional<quint64> offset = decimal(segment.offset);
        if (!offset || *offset != position) {
            problems << what +
                            QStringLiteral("segment %1 starts at byte \"%2\", not at byte %3")
                                .arg(QString::number(n), segment.offset, QString::number(position));
            return;
        }
        if (quint64(segment.length) > total - position) {
            problems << what + QStringLiteral("segment %1 reaches past the image's %2 bytes")
                                   .arg(n)
                                   .arg(total);
            return;
        }
        position += quint64(segment.length);
    }
}

void checkImages(Database &db, QStringList &problems)
{
    // In the order of the images' index, so that each image's segments come together; the
    // segments' bytes are measured, not read.
    Statement s(db, QStringLiteral("SELECT [BLOB_PERSON_ID], [BLOB_IMAGE_ID], [BLOB_SEGMENT_NO], "
                                   "[BLOB_FORMAT], [BLOB_SEG_OFFSET], [BLOB_TOTAL_SIZE], "
                                   "typeof([BLOB_SEGMENT]) = 'blob', length([BLOB_SEGMENT]) "
                                   "FROM [VT_BLOB] ORDER BY [BLOB_PERSON_ID], [BLOB_IMAGE_ID]"));
    QString picture, image;
    std::map<quint64, Segment> segments;
    QStringList badNumbers;
    bool any = false;
    while (s.step()) {
        const QString p = s.text(0), i = s.text(1);
        if (any && (p != picture || i != image)) {
            checkImage(picture, image, segments, badNumbers, problems);
            segments.clear();
            badNumbers.clear();
        }
        any = true;
        picture = p;
        image = i;
        const QString number = s.text(2);
        const std::optional<quint64> n = decimal(number);
        if (!n) {
            badNumbers << number;
            continue;
        }
        const auto found = segments.find(*n);
        if (found != segments.end()) {
            ++found->second.copies; // the reader takes the first
            continue;
        }
        Segment segment;
        segment.format = s.text(3);
        segment.offset = s.text(4);
        segment.total = s.text(5);
        segment.hasBytes = s.int64(6) != 0;
        segment.length = s.int64(7);
        segments.emplace(*n, segment);
    }
    s.reset();
    if (any)
        checkImage(picture, image, segments, badNumbers, problems);
}

} // namespace

QStringList ruleProblems(Database &db)
{
    QStringList problems;
    if (db.queryValue(QStringLiteral("SELECT count(*) FROM [VT_ALBUMS] WHERE [ALBUMID] = ?"),
                      {deletedAlbumId()})
            .toLongLong() == 0)
        problems << QStringLiteral("Deleted Pictures missing: no album %1").arg(deletedAlbumId());

    eachRow(db,
            QStringLiteral("SELECT [ALBUMID], count(*) FROM [VT_ALBUMS] GROUP BY [ALBUMID] "
                           "HAVING count(*) > 1 ORDER BY [ALBUMID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("duplicate album identifier: %1 (%2 albums)")
                                .arg(s.text(0), QString::number(s.int64(1)));
            });
    eachRow(db,
            QStringLiteral("SELECT [PICID], count(*) FROM [VT_PICINFO] GROUP BY [PICID] "
                           "HAVING count(*) > 1 ORDER BY [PICID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("duplicate picture identifier: %1 (%2 records)")
                                .arg(s.text(0), QString::number(s.int64(1)));
            });

    eachRow(db,
            QStringLiteral("SELECT l.[PICID], l.[ALBUMID] FROM [VT_ALBUMPICS] l WHERE NOT EXISTS "
                           "(SELECT 1 FROM [VT_ALBUMS] a WHERE a.[ALBUMID] = l.[ALBUMID]) "
                           "ORDER BY l.[ALBUMID], l.[PICID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("link to a missing album: picture %1 in album %2")
                                .arg(s.text(0), s.text(1));
            });
    eachRow(db,
            QStringLiteral("SELECT l.[PICID], l.[ALBUMID] FROM [VT_ALBUMPICS] l WHERE NOT EXISTS "
                           "(SELECT 1 FROM [VT_PICINFO] p WHERE p.[PICID] = l.[PICID]) "
                           "ORDER BY l.[ALBUMID], l.[PICID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("link to a missing picture: picture %1 in album %2")
                                .arg(s.text(0), s.text(1));
            });

    // A picture belongs to exactly one album.
    eachRow(db,
            QStringLiteral("SELECT DISTINCT p.[PICID] FROM [VT_PICINFO] p WHERE NOT EXISTS "
                           "(SELECT 1 FROM [VT_ALBUMPICS] l WHERE l.[PICID] = p.[PICID]) "
                           "ORDER BY p.[PICID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("picture in no album: %1").arg(s.text(0));
            });
    {
        std::map<QString, QStringList> albumsOf;
        eachRow(db,
                QStringLiteral("SELECT [PICID], [ALBUMID] FROM [VT_ALBUMPICS] WHERE [PICID] IN "
                               "(SELECT [PICID] FROM [VT_ALBUMPICS] GROUP BY [PICID] "
                               "HAVING count(*) > 1) ORDER BY [PICID], [ALBUMID]"),
                {}, [&](Statement &s) { albumsOf[s.text(0)] << s.text(1); });
        for (const auto &[picture, albums] : albumsOf) {
            problems << QStringLiteral("picture linked %1 times: %2 (albums %3)")
                            .arg(QString::number(albums.size()), picture,
                                 albums.join(QStringLiteral(", ")));
        }
    }

    eachRow(db,
            QStringLiteral("SELECT DISTINCT p.[PICID] FROM [VT_PICINFO] p WHERE NOT EXISTS "
                           "(SELECT 1 FROM [VT_BLOB] b WHERE b.[BLOB_PERSON_ID] = p.[PICID] AND "
                           "b.[BLOB_IMAGE_ID] = ?) ORDER BY p.[PICID]"),
            {QString::number(CVTPicSet::ImagePicture)}, [&](Statement &s) {
                problems << QStringLiteral("picture without its image: %1 has no stored image %2")
                                .arg(s.text(0), QString::number(CVTPicSet::ImagePicture));
            });
    eachRow(db,
            QStringLiteral("SELECT DISTINCT b.[BLOB_PERSON_ID], b.[BLOB_IMAGE_ID] FROM [VT_BLOB] b "
                           "WHERE NOT EXISTS (SELECT 1 FROM [VT_PICINFO] p WHERE p.[PICID] = "
                           "b.[BLOB_PERSON_ID]) ORDER BY b.[BLOB_PERSON_ID], b.[BLOB_IMAGE_ID]"),
            {}, [&](Statement &s) {
                problems << QStringLiteral("image without its picture: %1 image %2")
                                .arg(s.text(0), s.text(1));
            });

    checkImages(db, problems);
    return problems;
}

} // namespace lumora
