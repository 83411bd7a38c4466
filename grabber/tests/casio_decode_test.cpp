// Turning what the Casio QV-10A sends into image files: thumbnail planes to a bitmap, the picture
// stream to a JPEG and the JPEG to a rescaled bitmap.
#include "cameraemulator.h"
#include "grabber/casiodecode.h"
#include "grabbertest.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <jpeglib.h>

using namespace lumora;
using namespace lumora::test;

namespace {

quint32 u32At(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}

QByteArray thumbnailFile(const QByteArray &planes)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeCasioThumbnail(planes, &b));
    return b.data();
}

// B, G, R of thumbnail pixel (x, y) counted from the top.
QList<int> bgrAt(const QByteArray &file, int x, int y)
{
    const int at = 54 + (35 - y) * 52 * 3 + x * 3;
    return {quint8(file[at]), quint8(file[at + 1]), quint8(file[at + 2])};
}

double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Records the size of every write.
class PieceRecorder : public QBuffer
{
public:
    QList<qint64> pieces;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        pieces << len;
        return QBuffer::writeData(data, len);
    }
};

// The Huffman tables libjpeg itself writes for a baseline JPEG with its standard tables.
QByteArray libjpegStandardDht()
{
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = 16;
    c.image_height = 16;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_start_compress(&c, TRUE);
    unsigned char row[16 * 3] = {};
    JSAMPROW rows[1] = {row};
    while (c.next_scanline < c.image_height)
        jpeg_write_scanlines(&c, rows, 1);
    jpeg_finish_compress(&c);
    const QByteArray jpeg(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);
    QByteArray dht;
    for (qsizetype at = 2; at + 4 <= jpeg.size();) {
        const quint8 marker = quint8(jpeg[at + 1]);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        if (marker == 0xC4)
            dht += jpeg.mid(at, 2 + length);
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    return dht;
}

class CasioDecode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useGrabberIdentity();
        setDecodeErrorReporter([this](const QString &text, const QString &title) {
            m_reported << title + QLatin1Char('|') + text;
        });
    }
    void TearDown() override { setDecodeErrorReporter({}); }

    QTemporaryDir m_dir;
    QStringList m_reported;
};

TEST_F(CasioDecode, ThumbnailIsA52By36BitmapOfExactly5670Bytes)
{
    const QByteArray file = thumbnailFile(casioThumbnailPlanes(100, 0, 0));
    ASSERT_EQ(file.size(), 5670);
    EXPECT_EQ(file.left(2), QByteArray("BM"));
    EXPECT_EQ(u32At(file, 2), 5670u);
    EXPECT_EQ(u32At(file, 10), 54u);
    EXPECT_EQ(u32At(file, 14), 40u);
    EXPECT_EQ(u32At(file, 18), 52u);
    EXPECT_EQ(u32At(file, 22), 36u);
    EXPECT_EQ(quint8(file[28]), 24);
    EXPECT_EQ(u32At(file, 34), 52u * 36u * 3u);
    EXPECT_EQ(u32At(file, 38), 2925u);
    EXPECT_EQ(u32At(file, 42), 2925u);
    // The imaging side reads it as the picture it is.
    QImage image;
    ASSERT_TRUE(image.loadFromData(file, "BMP"));
    EXPECT_EQ(image.size(), QSize(52, 36));
}

TEST_F(CasioDecode, ChromaIsSignedAndEachSampleCoversTwoByTwoPixels)
{
    // Luminance rising along the rows and down the picture; the chroma planes chosen per case.
    QByteArray planes(kCasioThumbStreamSize, '\0');
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 52; ++x)
            planes[y * 52 + x] = char(x * 2 + y);
    const QByteArray grey = thumbnailFile(planes);
    for (int y = 0; y < 36; y += 7)
        for (int x = 0; x < 52; x += 5)
            EXPECT_EQ(bgrAt(grey, x, y), (QList<int>{x * 2 + y, x * 2 + y, x * 2 + y}))
                << x << "," << y;

    // 0x80 is -128: with Y 128, B is 128 - 226.8 clamped to 0, and no red shift.
    QByteArray blue = casioThumbnailPlanes(128, qint8(-128), 0);
    EXPECT_EQ(bgrAt(thumbnailFile(blue), 10, 10), (QList<int>{0, 172, 128}));
    int r = 0, g = 0, b = 0;
    casioYCbCrToRgb(128, 0, 127, &r, &g, &b);
    EXPECT_EQ((QList<int>{r, g, b}), (QList<int>{255, 37, 128}));

    // One chroma sample in the top left 2 × 2 pixels only.
    QByteArray spot = casioThumbnailPlanes(128, 0, 0);
    spot[52 * 36] = char(100); // Cb of (0..1, 0..1)
    const QByteArray file = thumbnailFile(spot);
    EXPECT_EQ(bgrAt(file, 1, 1)[0], 255);
    EXPECT_EQ(bgrAt(file, 2, 0)[0], 128);
    EXPECT_EQ(bgrAt(file, 0, 2)[0], 128);
}

TEST_F(CasioDecode, ThePortablePixmapFormRunsTopDownInRgb)
{
    QByteArray planes = casioThumbnailPlanes(0, 0, 0);
    planes[0] = char(200); // top left
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeYCbCrPixels(planes, &b, 52, 36, 2, 2, true, false));
    const QByteArray header("P6\n52 36\n255\n");
    ASSERT_TRUE(b.data().startsWith(header));
    EXPECT_EQ(b.data().size(), header.size() + 52 * 36 * 3);
    EXPECT_EQ(quint8(b.data()[header.size()]), 200);
}

TEST_F(CasioDecode, ShortDataIsRefusedBeforeItIsRead)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    EXPECT_FALSE(writeCasioThumbnail(QByteArray(kCasioThumbStreamSize - 1, '\0'), &b));
    QByteArray stream = casioPictureStream(testPicture(1));
    ASSERT_FALSE(stream.isEmpty());
    EXPECT_EQ(writeCasioJpeg(stream.left(stream.size() - 1), &b), -1);
    EXPECT_EQ(writeCasioJpeg(QByteArray(100, '\0'), &b), -1);
}

TEST_F(CasioDecode, TheJpegStreamCarriesTheListedHeadersAndTheStandardTables)
{
    const QByteArray stream = casioPictureStream(testPicture(2)) + QByteArray("trailing");
    PieceRecorder out;
    out.open(QIODevice::WriteOnly);
    const qint64 used = writeCasioJpeg(stream, &out);
    const int ly = (quint8(stream[2]) << 8) | quint8(stream[3]);
    const int lb = (quint8(stream[4]) << 8) | quint8(stream[5]);
    const int lr = (quint8(stream[6]) << 8) | quint8(stream[7]);
    EXPECT_EQ(used, 136 + ly + lb + lr);
    for (qint64 piece : out.pieces)
        EXPECT_LE(piece, 512);
    const QByteArray jpeg = out.data();
    QByteArray expected =
        QByteArray::fromHex("FFD8FFE000104A46494600010101012C012C0000FFDB004300") +
        stream.mid(8, 64) + QByteArray::fromHex("FFDB004301") + stream.mid(72, 64) +
        QByteArray::fromHex("FFC000110800F001E003013200021101031101");
    ASSERT_TRUE(jpeg.startsWith(expected));
    const QByteArray dht = jpeg.mid(expected.size(), 432);
    EXPECT_EQ(dht, libjpegStandardDht());
    qsizetype at = expected.size() + 432;
    EXPECT_EQ(jpeg.mid(at, 10), QByteArray::fromHex("FFDA0008010100003F00"));
    at += 10 + ly;
    EXPECT_EQ(jpeg.mid(at, 10), QByteArray::fromHex("FFDA0008010211003F00"));
    at += 10 + lb;
    EXPECT_EQ(jpeg.mid(at, 10), QByteArray::fromHex("FFDA0008010311003F00"));
    at += 10 + lr;
    EXPECT_EQ(jpeg.mid(at), QByteArray::fromHex("FFD9"));
}

TEST_F(CasioDecode, APictureStreamDecodesCloseToThePictureItWasMadeFrom)
{
    const QImage source = testPicture(3);
    // A photograph too, where the system has one: its PSNR is reported, not held to a bound.
    QDirIterator it(QStringLiteral("/usr/share/backgrounds/mate/nature"), {QStringLiteral("*.jpg")},
                    QDir::Files);
    if (it.hasNext()) {
        QImage photo(it.next());
        photo = photo.scaled(480, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QString photoJpeg = m_dir.filePath(QStringLiteral("photo.jpg"));
        QFile f(photoJpeg);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(writeCasioJpeg(casioPictureStream(photo, 90), &f), 0);
        f.close();
        const QString photoBmp = m_dir.filePath(QStringLiteral("photo.bmp"));
        EXPECT_TRUE(decodeJpegToBitmap(photoJpeg, photoBmp).clean);
        QImage back;
        ASSERT_TRUE(back.load(photoBmp, "BMP"));
        std::printf("480 x 240 photograph through the picture stream: PSNR %.1f dB\n",
                    psnr(photo, back));
    }
    const QByteArray stream = casioPictureStream(source, 90);
    ASSERT_FALSE(stream.isEmpty());
    const QString jpegPath = m_dir.filePath(QStringLiteral("picture.jpg"));
    {
        QFile f(jpegPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_GT(writeCasioJpeg(stream, &f), 0);
    }
    const QString decoded = m_dir.filePath(QStringLiteral("decoded.bmp"));
    const CasioDecodeResult r = decodeJpegToBitmap(jpegPath, decoded);
    EXPECT_TRUE(r.fileCreated);
    EXPECT_TRUE(r.clean);
    QImage image;
    ASSERT_TRUE(image.load(decoded, "BMP"));
    ASSERT_EQ(image.size(), QSize(480, 240));
    const double db = psnr(source, image);
    std::printf("480 x 240 round trip through the picture stream: PSNR %.1f dB\n", db);
    EXPECT_GE(db, 30.0);

    // The download's form: rescaled to 320 × 240.
    const QString rescaled = m_dir.filePath(QStringLiteral("rescaled.bmp"));
    EXPECT_TRUE(casioJpegToBitmap(jpegPath, rescaled).fileCreated);
    QImage small;
    ASSERT_TRUE(small.load(rescaled, "BMP"));
    EXPECT_EQ(small.size(), QSize(320, 240));
}

TEST_F(CasioDecode, AFileThatCannotBeOpenedIsReportedByName)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.jpg"));
    const CasioDecodeResult r =
        decodeJpegToBitmap(missing, m_dir.filePath(QStringLiteral("out.bmp")));
    EXPECT_FALSE(r.fileCreated);
    EXPECT_EQ(m_reported,
              QStringList{QStringLiteral("JPEGDecompress|Can't open %1\n").arg(missing)});
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("out.bmp"))));

    // A garbled stream: the file is there, the decoder says it is not whole.
    const QString garbled = m_dir.filePath(QStringLiteral("garbled.jpg"));
    {
        QFile f(garbled);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray stream = casioPictureStream(testPicture(4));
        for (qsizetype i = 200; i < stream.size(); i += 7)
            stream[i] = char(0xFF);
        writeCasioJpeg(stream, &f);
    }
    const CasioDecodeResult g =
        decodeJpegToBitmap(garbled, m_dir.filePath(QStringLiteral("g.bmp")));
    EXPECT_TRUE(g.fileCreated);
    EXPECT_FALSE(g.clean);
}

} // namespace
