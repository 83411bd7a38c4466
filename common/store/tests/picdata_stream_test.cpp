// The stream form of picture data: exact layout, round trips for every kind, and streams that
// must be refused without harm.
#include "picdata_fixtures.h"
#include "store/picdata.h"

#include "platform/volume.h"

#include <QBuffer>
#include <QDataStream>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray header(quint16 version, quint16 kind, quint32 count)
{
    QByteArray h(8, '\0');
    qToLittleEndian<quint16>(version, h.data());
    qToLittleEndian<quint16>(kind, h.data() + 2);
    qToLittleEndian<quint32>(count, h.data() + 4);
    return h;
}

// Records the size of every write and read, to see the pieces.
class RecordingDevice : public QBuffer
{
public:
    using QBuffer::QBuffer;
    std::vector<qint64> writes;
    std::vector<qint64> reads;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        writes.push_back(len);
        return QBuffer::writeData(data, len);
    }
    qint64 readData(char *data, qint64 len) override
    {
        reads.push_back(len);
        return QBuffer::readData(data, len);
    }
};

std::optional<ArchiveException::Cause> loadCause(const QByteArray &bytes, CPicData *into)
{
    QDataStream in(bytes);
    try {
        into->load(in);
    } catch (const ArchiveException &e) {
        return e.cause();
    }
    return std::nullopt;
}

} // namespace

TEST(PicDataStream, LayoutIsVersionKindCountBytes)
{
    const QByteArray jpeg = encodeImage(gradientImage(64, 64), "JPEG");
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(jpeg));
    const QByteArray stream = p.toStreamBytes();
    EXPECT_EQ(stream, header(100, 3, quint32(jpeg.size())) + jpeg);

    CPicData nothing;
    EXPECT_EQ(nothing.toStreamBytes(), header(100, 0, 0));
}

TEST(PicDataStream, BytesTravelInPiecesOf512)
{
    const QByteArray jpeg = encodeImage(gradientImage(200, 150), "JPEG", 95);
    ASSERT_GT(jpeg.size(), 3 * 512);
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(jpeg));

    QByteArray bytes;
    RecordingDevice out(&bytes);
    out.open(QIODevice::WriteOnly);
    QDataStream writer(&out);
    p.store(writer);
    out.close();
    for (qint64 n : out.writes)
        EXPECT_LE(n, 512);

    RecordingDevice in(&bytes);
    in.open(QIODevice::ReadOnly);
    QDataStream reader(&in);
    CPicData back;
    back.load(reader);
    EXPECT_EQ(back.memory(), jpeg);
    EXPECT_GT(in.reads.size(), size_t(jpeg.size() / 512));
}

TEST(PicDataStream, EveryKindRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage photo = gradientImage(40, 30);
    const QString file =
        writeFile(dir.filePath(QStringLiteral("ref.png")), encodeImage(photo, "PNG"));
    QByteArray mono;
    ASSERT_EQ(engine::saveMemory(bitmapOf(photo, 1), &mono, FormatMonochrome, 1), EngineSuccess);

    struct Case
    {
        const char *name;
        std::function<void(CPicData &)> make;
        int streamedKind;
        std::function<QByteArray()> streamedBytes;
    };
    const std::vector<Case> cases = {
        {"empty", [](CPicData &) {}, 0, [] { return QByteArray(); }},
        {"dib", [&](CPicData &p) { p.setDib(dibOf(photo)); }, 1, [&] { return dibOf(photo); }},
        {"bitmap is written as its dib", [&](CPicData &p) { p.setBitmap(bitmapOf(photo)); }, 1,
         [&] { return dibOf(photo); }},
        {"dib handle is written as a measured dib",
         [&](CPicData &p) { p.setMemory(dibOf(photo) + "tail", PicKindDibHandle); }, 1,
         [&] { return dibOf(photo); }},
        {"jpeg", [&](CPicData &p) { p.setFileBytes(encodeImage(photo, "JPEG")); }, 3,
         [&] { return encodeImage(photo, "JPEG"); }},
        {"mono", [&](CPicData &p) { p.setFileBytes(mono); }, 5, [&] { return mono; }},
        {"png", [&](CPicData &p) { p.setFileBytes(encodeImage(photo, "PNG")); }, 7,
         [&] { return encodeImage(photo, "PNG"); }},
        {"file reference", [&](CPicData &p) { p.referToFile(file); }, 9,
         [&] { return file.toUtf8() + '\0'; }},
        {"file reference with volume",
         [&](CPicData &p) {
             QByteArray ref =
                 file.toUtf8() + '\0' + QByteArray("\x78\x56\x34\x12", 4) + "HOLIDAY" + '\0';
             p.setMemory(ref, PicKindFile);
         },
         9,
         [&] {
             return file.toUtf8() + '\0' + QByteArray("\x78\x56\x34\x12", 4) + "HOLIDAY" + '\0';
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        c.make(p);
        const QByteArray expected = c.streamedBytes();
        const QByteArray stream = p.toStreamBytes();
        EXPECT_EQ(stream,
                  header(100, quint16(c.streamedKind), quint32(expected.size())) + expected);

        CPicData back;
        ASSERT_FALSE(loadCause(stream, &back).has_value());
        EXPECT_EQ(back.kind(), c.streamedKind);
        EXPECT_EQ(back.memory(), expected);
        EXPECT_EQ(back.size(), p.size());
        EXPECT_EQ(back.bitsPerPixel(), p.bitsPerPixel());
        if (c.streamedKind == 9) {
            EXPECT_EQ(back.filePath(), file);
            EXPECT_EQ(back.volumeSerial(), p.volumeSerial());
            EXPECT_EQ(back.volumeLabel(), p.volumeLabel());
        }
    }
}

TEST(PicDataStream, BadStreamsRaiseTheArchiveErrorAndChangeNothing)
{
    const QByteArray jpeg = encodeImage(gradientImage(16, 16), "JPEG");
    using C = ArchiveException::Cause;
    struct Case
    {
        const char *name;
        QByteArray stream;
        C cause;
    };
    const Case cases[] = {
        {"other version", header(99, 3, quint32(jpeg.size())) + jpeg, C::BadSchema},
        {"version 0", header(0, 0, 0), C::BadSchema},
        {"kind above 10", header(100, 11, 4) + "abcd", C::Generic},
        {"kind 2", header(100, 2, 4) + "abcd", C::Generic},
        {"kind 10", header(100, 10, 4) + "abcd", C::Generic},
        {"kind 4", header(100, 4, 4) + "abcd", C::Generic},
        {"kind without bytes", header(100, 3, 0), C::Generic},
        {"empty kind with bytes", header(100, 0, 4) + "abcd", C::Generic},
        {"nothing at all", QByteArray(), C::EndOfFile},
        {"half a header", header(100, 3, 10).left(5), C::EndOfFile},
        {"fewer bytes than counted",
         header(100, 3, quint32(jpeg.size())) + jpeg.left(jpeg.size() / 2), C::EndOfFile},
        {"a count of 4 GiB", header(100, 7, 0xffffffffu) + jpeg, C::EndOfFile},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CPicData p;
        ASSERT_TRUE(p.setFileBytes(jpeg));
        const std::optional<C> cause = loadCause(c.stream, &p);
        ASSERT_TRUE(cause.has_value());
        EXPECT_EQ(*cause, c.cause);
        EXPECT_EQ(p.kind(), PicKindJpeg) << "the data is left as it was";
        EXPECT_EQ(p.memory(), jpeg);
    }
}

TEST(PicDataStream, SerializeKeepsTheCallersByteOrderAndFollowingData)
{
    CPicData p;
    ASSERT_TRUE(p.setDib(dibOf(quadrantImage(8, 8))));
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << quint32(0x01020304);
        p.serialize(out, true);
        EXPECT_EQ(out.byteOrder(), QDataStream::BigEndian);
        out << quint32(0x05060708);
    }
    QDataStream in(bytes);
    quint32 before = 0;
    quint32 after = 0;
    CPicData back;
    in >> before;
    back.serialize(in, false);
    in >> after;
    EXPECT_EQ(before, 0x01020304u);
    EXPECT_EQ(after, 0x05060708u);
    EXPECT_EQ(back.memory(), p.memory());
}

TEST(PicDataStream, AStreamThatRefusesWritingRaises)
{
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(encodeImage(gradientImage(16, 16), "PNG")));
    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    QDataStream out(&readOnly);
    EXPECT_THROW(p.store(out), ArchiveException);
}
