// The 52-byte picture record of the clipboard and of drag and drop.
#include "store/picrecord52.h"

#include <QMimeData>
#include <QtEndian>

#include <gtest/gtest.h>

namespace lumora {
namespace {

QByteArray utf16(const char *text)
{
    QByteArray bytes;
    for (const char *p = text; *p; ++p) {
        bytes.append(*p);
        bytes.append('\0');
    }
    return bytes;
}

TEST(PicRecord52, LayoutOfAPictureRecord)
{
    const QByteArray bytes =
        encodePicRecord(kPicRecordPictureFormat, QStringLiteral("sjny"), QStringLiteral("abcde"));
    ASSERT_EQ(bytes.size(), 52);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData()), 52u);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 4), 0xC1A1);
    EXPECT_EQ(bytes.mid(6, 8), utf16("sjny"));
    EXPECT_EQ(bytes.mid(14, 14), QByteArray(14, '\0')); // rest of the field and terminator
    EXPECT_EQ(bytes.mid(28, 10), utf16("abcde"));
    EXPECT_EQ(bytes.mid(38, 14), QByteArray(14, '\0'));

    const QByteArray album =
        encodePicRecord(kPicRecordAlbumFormat, QStringLiteral("c"), QStringLiteral("ignored"));
    EXPECT_EQ(qFromLittleEndian<quint16>(album.constData() + 4), 0xC1A0);
    EXPECT_EQ(album.mid(28, 24), QByteArray(24, '\0'));
}

TEST(PicRecord52, RoundTripAndLongIdentifiersCutToTen)
{
    const auto back = decodePicRecord(
        encodePicRecord(kPicRecordPictureFormat, QStringLiteral("000"), QStringLiteral("zQxyA")),
        kPicRecordPictureFormat);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->albumId, QStringLiteral("000"));
    EXPECT_EQ(back->picId, QStringLiteral("zQxyA"));

    const auto cut =
        decodePicRecord(encodePicRecord(kPicRecordPictureFormat, QStringLiteral("0123456789abc"),
                                        QString::fromUtf8("Übersichtlich")),
                        kPicRecordPictureFormat);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->albumId, QStringLiteral("0123456789"));
    EXPECT_EQ(cut->picId, QString::fromUtf8("Übersichtl"));

    const auto album = decodePicRecord(encodePicRecord(kPicRecordAlbumFormat, QStringLiteral("c")),
                                       kPicRecordAlbumFormat);
    ASSERT_TRUE(album);
    EXPECT_EQ(album->albumId, QStringLiteral("c"));
    EXPECT_TRUE(album->picId.isEmpty());
}

TEST(PicRecord52, ShortForeignAndDamagedRecordsAreIgnored)
{
    const QByteArray good =
        encodePicRecord(kPicRecordPictureFormat, QStringLiteral("c"), QStringLiteral("abcde"));
    auto withSize = [&](quint32 size) {
        QByteArray b = good;
        qToLittleEndian<quint32>(size, b.data());
        return b;
    };
    auto withUnit = [&](int offset, quint16 unit) {
        QByteArray b = good;
        qToLittleEndian<quint16>(unit, b.data() + offset);
        return b;
    };
    QByteArray unterminated = good;
    for (int i = 0; i < 11; ++i)
        qToLittleEndian<quint16>('x', unterminated.data() + 28 + 2 * i);
    QByteArray loneSurrogate = withUnit(6, 0xD800);

    struct Case
    {
        const char *what;
        QByteArray bytes;
        quint16 format;
    };
    const Case cases[] = {
        {"empty", QByteArray(), kPicRecordPictureFormat},
        {"51 bytes", good.left(51), kPicRecordPictureFormat},
        {"size field 51", withSize(51), kPicRecordPictureFormat},
        {"size field 0", withSize(0), kPicRecordPictureFormat},
        {"album format asked for", good, kPicRecordAlbumFormat},
        {"another format number", withUnit(4, 0xC1A2), kPicRecordPictureFormat},
        {"no album identifier",
         encodePicRecord(kPicRecordPictureFormat, QString(), QStringLiteral("abcde")),
         kPicRecordPictureFormat},
        {"no picture identifier",
         encodePicRecord(kPicRecordPictureFormat, QStringLiteral("c"), QString()),
         kPicRecordPictureFormat},
        {"picture identifier without terminator", unterminated, kPicRecordPictureFormat},
        {"control character", withUnit(30, 0x0007), kPicRecordPictureFormat},
        {"lone surrogate", loneSurrogate, kPicRecordPictureFormat},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(decodePicRecord(c.bytes, c.format)) << c.what;

    // A longer block whose size field says so is still a record (its first 52 bytes).
    QByteArray longer = withSize(60) + QByteArray(8, 'z');
    EXPECT_TRUE(decodePicRecord(longer, kPicRecordPictureFormat));
}

TEST(PicRecord52, FromDragData)
{
    QMimeData data;
    EXPECT_FALSE(pictureRecordFrom(&data));
    data.setData(
        QStringLiteral("application/x-zelalbumpic"),
        encodePicRecord(kPicRecordPictureFormat, QStringLiteral("c"), QStringLiteral("abcde")));
    ASSERT_TRUE(pictureRecordFrom(&data));
    EXPECT_EQ(pictureRecordFrom(&data)->picId, QStringLiteral("abcde"));
    data.setData(QStringLiteral("application/x-zelalbumpic"), QByteArray(20, '\1'));
    EXPECT_FALSE(pictureRecordFrom(&data));
}

} // namespace
} // namespace lumora
