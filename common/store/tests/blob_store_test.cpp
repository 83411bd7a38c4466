// The stored images: segments, reading them back, and stored rows that do not fit together.
#include "store/picdata.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include "imaging/usermessage.h"

#include "blob_test_util.h"
#include "picdata_fixtures.h"
#include "storetest.h"
#include "testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kPic = QStringLiteral("abcde");

class BlobStoreTest : public BlobDatabaseTest
{
protected:
    // Stores bytes as kind 7 (fresh options keep the kind, so nothing is decoded).
    bool writeBytes(const QString &picId, int imageId, const QByteArray &bytes,
                    int kind = PicKindCompressed)
    {
        CPicData data;
        EXPECT_TRUE(data.setMemory(bytes, kind));
        return m_set.write(picId, imageId, StoreOptions(), data);
    }

    QString formatHex(int kind) const
    {
        return QString::fromLatin1(CVTPicSet::formatText(kind).toUtf8().toHex().toUpper());
    }

    CVTPicSet m_set{&m_db};
};

TEST_F(BlobStoreTest, SegmentsOfAtMost65536BytesInOrder)
{
    struct Case
    {
        qsizetype size;
        QStringList segments; // number, offset, length
    };
    const std::vector<Case> cases = {
        {1, {"0\t0\t1"}},
        {65535, {"0\t0\t65535"}},
        {65536, {"0\t0\t65536"}},
        {65537, {"0\t0\t65536", "1\t65536\t1"}},
        {3 * 65536, {"0\t0\t65536", "1\t65536\t65536", "2\t131072\t65536"}},
        {200000, {"0\t0\t65536", "1\t65536\t65536", "2\t131072\t65536", "3\t196608\t3392"}},
    };
    int image = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray bytes = noiseBytes(c.size, quint32(c.size));
        ASSERT_TRUE(writeBytes(kPic, image, bytes));
        QStringList expected;
        for (const QString &s : c.segments)
            expected << s + QStringLiteral("\t%1\t%2").arg(c.size).arg(formatHex(7));
        EXPECT_EQ(segmentRows(m_path, kPic, image), expected);

        CPicData back;
        ASSERT_TRUE(m_set.read(kPic, image, back));
        EXPECT_EQ(back.kind(), PicKindCompressed);
        EXPECT_EQ(back.memory(), bytes);
        ++image;
    }
}

TEST_F(BlobStoreTest, RewritingInPlaceLeavesNoStaleSegments)
{
    ASSERT_TRUE(writeBytes(kPic, 0, noiseBytes(3 * 65536 - 10, 1)));
    ASSERT_TRUE(writeBytes(kPic, 2, noiseBytes(100, 2))); // another image of the picture
    const QStringList firstRow = rowsOf(
        m_path, "SELECT rowid FROM VT_BLOB WHERE BLOB_IMAGE_ID = '0' AND BLOB_SEGMENT_NO = '0'");

    const QByteArray small = noiseBytes(5000, 3);
    ASSERT_TRUE(writeBytes(kPic, 0, small, PicKindJpeg));
    EXPECT_EQ(segmentRows(m_path, kPic, 0),
              QStringList{QStringLiteral("0\t0\t5000\t5000\t%1").arg(formatHex(3))});
    // Segment 0 was edited, not replaced.
    EXPECT_EQ(rowsOf(m_path, "SELECT rowid FROM VT_BLOB WHERE BLOB_IMAGE_ID = '0'"), firstRow);
    EXPECT_EQ(segmentRows(m_path, kPic, 2).size(), 1);

    CPicData back;
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_EQ(back.kind(), PicKindJpeg);
    EXPECT_EQ(back.memory(), small);

    // Growing again adds rows after the edited one.
    const QByteArray large = noiseBytes(2 * 65536 + 7, 4);
    ASSERT_TRUE(writeBytes(kPic, 0, large));
    EXPECT_EQ(segmentRows(m_path, kPic, 0).size(), 3);
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_EQ(back.memory(), large);
}

TEST_F(BlobStoreTest, EmptyDataDeletesTheImageAndNothingStoredReadsEmpty)
{
    ASSERT_TRUE(writeBytes(kPic, 0, noiseBytes(70000, 5)));
    ASSERT_TRUE(writeBytes(kPic, 2, noiseBytes(10, 6)));
    CPicData nothing;
    EXPECT_TRUE(m_set.write(kPic, 0, StoreOptions(), nothing));
    EXPECT_TRUE(segmentRows(m_path, kPic, 0).isEmpty());
    EXPECT_EQ(segmentRows(m_path, kPic, 2).size(), 1);
    // Nothing there and nothing to write: still success.
    EXPECT_TRUE(m_set.write(kPic, 0, StoreOptions(), nothing));

    CPicData back;
    ASSERT_TRUE(back.setMemory("x", PicKindCompressed));
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_TRUE(back.isEmpty());
}

TEST_F(BlobStoreTest, DecodedBitmapIsStoredAsDibAndCallersDataIsKept)
{
    CPicData bitmap;
    bitmap.setBitmap(bitmapOf(gradientImage(64, 48)));
    ASSERT_TRUE(m_set.write(kPic, 0, StoreOptions(), bitmap));
    EXPECT_EQ(bitmap.kind(), PicKindBitmap);

    CPicData back;
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_EQ(back.kind(), PicKindDib);
    ASSERT_TRUE(back.makeBitmap());
    EXPECT_EQ(back.bitmap().image().convertToFormat(QImage::Format_RGB888),
              bitmap.bitmap().image().convertToFormat(QImage::Format_RGB888));
}

// Rows as another program (or damage) left them.
TEST_F(BlobStoreTest, StoredRowsAreReassembledByNumberOrRefused)
{
    const QByteArray a = noiseBytes(65536, 10), b = noiseBytes(65536, 11), c = noiseBytes(9, 12);
    const QByteArray whole = a + b + c;
    const QString k7 = CVTPicSet::formatText(7);
    const QString total = QString::number(whole.size());
    struct Row
    {
        QString no;
        QString format;
        QByteArray body;
        QString offset;
        QString total;
    };
    enum Outcome
    {
        Whole,
        Empty,
        Invalid
    };
    struct Case
    {
        const char *name;
        std::vector<Row> rows;
        Outcome outcome;
        QByteArray expected = {};
    };
    const std::vector<Case> cases = {
        {"any row order",
         {{"2", k7, c, "131072", total}, {"0", k7, a, "0", total}, {"1", k7, b, "65536", total}},
         Whole,
         whole},
        {"empty total: segment 0's length", {{"0", k7, c, "0", ""}}, Whole, c},
        {"null total: segment 0's length", {{"0", k7, c, "0", QString()}}, Whole, c},
        {"empty format", {{"0", "", a, "0", "65536"}}, Empty},
        {"format above 10", {{"0", QString(QChar(11)), a, "0", "65536"}}, Empty},
        {"total 0", {{"0", k7, a, "0", "0"}}, Empty},
        {"segment reaching past the total", {{"0", k7, a, "0", "100"}}, Invalid},
        {"non-numeric offset", {{"0", k7, a, "zero", "65536"}}, Invalid},
        {"empty offset", {{"0", k7, a, "", "65536"}}, Invalid},
        {"non-numeric total", {{"0", k7, a, "0", "lots"}}, Invalid},
        {"gap in the middle", {{"0", k7, a, "0", total}, {"2", k7, c, "131072", total}}, Invalid},
        {"image ends before its total",
         {{"0", k7, a, "0", total}, {"1", k7, b, "65536", total}},
         Invalid},
        {"no segment 0", {{"1", k7, b, "65536", total}}, Invalid},
        {"segment numbers that are no numbers", {{"x", k7, a, "0", "65536"}}, Invalid},
        {"null body", {{"0", k7, QByteArray(), "0", "10"}}, Invalid},
        {"empty body", {{"0", k7, QByteArray(""), "0", "10"}}, Invalid},
        {"overlapping offsets", {{"0", k7, a, "0", total}, {"1", k7, b, "1", total}}, Invalid},
        {"huge total", {{"0", k7, a, "0", "99999999999999"}}, Invalid},
        {"bitmap kind is never stored", {{"0", CVTPicSet::formatText(2), c, "0", "9"}}, Invalid},
    };
    int n = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const QString pic = QStringLiteral("p%1").arg(n++, 4, 10, QChar('0'));
        for (const Row &r : test.rows)
            insertSegment(pic, "0", r.no, r.format, r.body, r.offset, r.total);
        MessageCapture messages;
        CPicData back;
        ASSERT_TRUE(back.setMemory("before", PicKindJpeg));
        const bool ok = m_set.read(pic, 0, back);
        const auto boxes = messages.take();
        switch (test.outcome) {
        case Whole:
            EXPECT_TRUE(ok);
            EXPECT_EQ(back.kind(), PicKindCompressed);
            EXPECT_EQ(back.memory(), test.expected);
            EXPECT_TRUE(boxes.empty());
            break;
        case Empty:
            EXPECT_TRUE(ok);
            EXPECT_TRUE(back.isEmpty());
            EXPECT_TRUE(boxes.empty());
            break;
        case Invalid:
            EXPECT_FALSE(ok);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Image data is invalid");
            EXPECT_EQ(boxes[0].severity, Severity::Warning);
            // The caller's data is left as it was.
            EXPECT_EQ(back.memory(), "before");
            break;
        }
    }
}

TEST_F(BlobStoreTest, SelectSeekAndHasImageFindSegmentsByNumber)
{
    const QString k7 = CVTPicSet::formatText(7);
    insertSegment(kPic, "0", "2", k7, "c", "2", "3");
    insertSegment(kPic, "0", "0", k7, "a", "0", "3");
    insertSegment("other", "0", "1", k7, "x", "1", "3");
    insertSegment(kPic, "0", "1", k7, "b", "1", "3");

    EXPECT_FALSE(m_set.isSelected(kPic, 0));
    ASSERT_TRUE(m_set.select(kPic, 0));
    EXPECT_TRUE(m_set.isSelected(kPic, 0));
    EXPECT_FALSE(m_set.isSelected(kPic, 2));
    EXPECT_FALSE(m_set.isSelected("ABCDE", 0)); // identifiers match exactly
    EXPECT_EQ(m_set.recordCount(), 3);
    const int runs = m_set.queryRuns();
    ASSERT_TRUE(m_set.select(kPic, 0));
    EXPECT_EQ(m_set.queryRuns(), runs); // already selected

    // From wherever the set stands, forward and then once more from the first row.
    for (qint64 n : {1, 0, 2, 2, 0, 1}) {
        ASSERT_TRUE(m_set.seekSegment(n)) << n;
        EXPECT_EQ(m_set.text(CVTPicSet::ColSegmentNo), QString::number(n));
        EXPECT_EQ(m_set.blob(CVTPicSet::ColSegment), QByteArray(1, char('a' + n)));
    }
    EXPECT_FALSE(m_set.seekSegment(3));
    EXPECT_FALSE(m_set.seekSegment(-1));

    EXPECT_TRUE(m_set.hasImage(kPic, 0));
    EXPECT_FALSE(m_set.hasImage(kPic, 2));
    EXPECT_FALSE(m_set.hasImage("zzzzz", 0));
    EXPECT_TRUE(m_set.hasImage("other", 0));

    CPicData back;
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_EQ(back.memory(), "abc");
}

TEST_F(BlobStoreTest, DeleteImageAndDeletePicture)
{
    ASSERT_TRUE(writeBytes(kPic, 0, noiseBytes(140000, 20)));
    ASSERT_TRUE(writeBytes(kPic, 2, noiseBytes(10, 21)));
    ASSERT_TRUE(writeBytes("other", 0, noiseBytes(10, 22)));
    ASSERT_TRUE(m_set.select(kPic, 0));

    EXPECT_TRUE(m_set.deleteImage(kPic, 0));
    EXPECT_TRUE(segmentRows(m_path, kPic, 0).isEmpty());
    EXPECT_EQ(segmentRows(m_path, kPic, 2).size(), 1);
    EXPECT_FALSE(m_set.hasImage(kPic, 0));
    EXPECT_TRUE(m_set.deleteImage(kPic, 0)); // none left: still true

    ASSERT_TRUE(writeBytes(kPic, 0, noiseBytes(10, 23)));
    EXPECT_TRUE(m_set.deletePicture(kPic));
    EXPECT_EQ(rowsOf(m_path, "SELECT DISTINCT BLOB_PERSON_ID FROM VT_BLOB"), QStringList{"other"});
    // The set selects single images again afterwards.
    EXPECT_TRUE(m_set.hasImage("other", 0));
    EXPECT_FALSE(m_set.hasImage("other", 2));
}

// A write that fails part-way (here the database refuses the fourth segment) leaves the old
// image as it was.
TEST_F(BlobStoreTest, FailedWriteLeavesTheOldImageWhole)
{
    const QByteArray old = noiseBytes(2 * 65536 + 100, 30);
    ASSERT_TRUE(writeBytes(kPic, 0, old));
    m_db.exec("CREATE TRIGGER refuse BEFORE INSERT ON VT_BLOB WHEN NEW.BLOB_SEGMENT_NO = '3' "
              "BEGIN SELECT RAISE(ABORT, 'disk refused'); END");

    MessageCapture messages;
    EXPECT_FALSE(writeBytes(kPic, 0, noiseBytes(5 * 65536, 31)));
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              shownTogether({"Database error:\ndisk refused", "Unable to save image."}));

    EXPECT_EQ(segmentRows(m_path, kPic, 0).size(), 3);
    CPicData back;
    ASSERT_TRUE(m_set.read(kPic, 0, back));
    EXPECT_EQ(back.memory(), old);
}

} // namespace
