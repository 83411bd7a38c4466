// The image file routines on picture data, with the messages the user sees.
#include "picdata_fixtures.h"
#include "store/imagefile.h"
#include "store/picdata.h"
#include "testsupport.h"

#include "imaging/usermessage.h"
#include "platform/stringtable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

QString formatted(int id, const QString &argument)
{
    return str(id).replace(QLatin1String("%1"), argument);
}

QString only(MessageCapture &capture)
{
    const auto boxes = capture.take();
    if (boxes.size() != 1)
        return QStringLiteral("<%1 boxes>").arg(boxes.size());
    EXPECT_EQ(boxes[0].severity, Severity::Warning);
    return boxes[0].text;
}

class ImageFiles : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(ImageFiles, LoadFileGivesABitmapAtTheFilesDepth)
{
    const QString file = writeFile(path("photo.jpg"), encodeImage(gradientImage(120, 80), "JPEG"));
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(encodeImage(gradientImage(8, 8), "PNG")));
    MessageCapture capture;
    ASSERT_TRUE(loadImageFile(&p, file));
    EXPECT_EQ(p.kind(), PicKindBitmap);
    EXPECT_EQ(p.size(), QSize(120, 80));
    EXPECT_EQ(p.bitsPerPixel(), 24);

    QImage grey = gradientImage(40, 40).convertToFormat(QImage::Format_Grayscale8);
    ASSERT_TRUE(loadImageFile(&p, writeFile(path("grey.png"), encodeImage(grey, "PNG"))));
    EXPECT_EQ(p.bitsPerPixel(), 8);

    ASSERT_TRUE(loadImageFile(&p, file, true, QSize(30, 20)));
    EXPECT_LT(p.width(), 120) << "a preview decodes reduced";
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(ImageFiles, LoadFailuresNameTheFile)
{
    const QString missing = path("missing.jpg");
    const QString damaged =
        writeFile(path("damaged.png"), QByteArray("\x89PNG\r\n\x1a\nnot really", 18));
    CPicData p;
    MessageCapture capture;
    EXPECT_FALSE(loadImageFile(&p, missing));
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(only(capture), shownTogether({str(16202), formatted(16005, missing)}));

    EXPECT_FALSE(loadImageFile(&p, damaged));
    EXPECT_TRUE(only(capture).startsWith(formatted(16005, damaged) + QLatin1String("\n\n")));

    EXPECT_FALSE(loadImageFile(&p, missing, false));
    EXPECT_TRUE(capture.take().empty()) << "without the report flag nothing is shown";
}

TEST_F(ImageFiles, LoadResource)
{
    CPicData p;
    MessageCapture capture;
    ASSERT_TRUE(loadImageResource(&p, encodeImage(quadrantImage(10, 10), "PNG")));
    EXPECT_EQ(p.kind(), PicKindBitmap);
    EXPECT_EQ(p.bitmap().pixel(9, 0), qRgb(0, 255, 0));

    EXPECT_FALSE(loadImageResource(&p, QByteArray("no picture at all")));
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(only(capture).startsWith(formatted(16005, QString()) + QLatin1String("\n\n")));

    EXPECT_FALSE(loadImageResource(&p, QStringLiteral(":/no/such/picture.png")));
    EXPECT_EQ(only(capture), shownTogether({str(16202), formatted(16005, QString())}));
}

TEST_F(ImageFiles, SaveFileDecodesCompressedDataFirst)
{
    const QByteArray jpeg = encodeImage(gradientImage(64, 48), "JPEG");
    CPicData p;
    ASSERT_TRUE(p.setFileBytes(jpeg));
    MessageCapture capture;
    const QString out = path("saved.bmp");
    ASSERT_TRUE(saveImageFile(&p, out, FormatBmp, 24, 0));
    EXPECT_EQ(p.kind(), PicKindBitmap);
    FileInfo info;
    ASSERT_EQ(engine::fileInfo(out, &info), EngineSuccess);
    EXPECT_EQ(info.format, FormatBmp);
    EXPECT_EQ(QSize(info.width, info.height), QSize(64, 48));
    EXPECT_EQ(info.bitsPerPixel, 24);

    CPicData dib;
    ASSERT_TRUE(dib.setDib(dibOf(quadrantImage(16, 16))));
    ASSERT_TRUE(saveImageFile(&dib, path("saved.png"), FormatPng, 24, 0));
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(ImageFiles, SaveFailuresNameTheFile)
{
    CPicData p;
    p.setBitmap(bitmapOf(gradientImage(16, 16)));
    MessageCapture capture;

    const QString noFolder = path("no/such/folder/out.bmp");
    EXPECT_FALSE(saveImageFile(&p, noFolder, FormatBmp, 24, 0));
    EXPECT_TRUE(only(capture).startsWith(formatted(16004, noFolder) + QLatin1String("\n\n")));

    const QString gif = path("deep.gif");
    EXPECT_FALSE(saveImageFile(&p, gif, FormatGif, 24, 0)); // GIF saves 8 bits only
    EXPECT_EQ(only(capture), shownTogether({str(16201), formatted(16004, gif)}));
    EXPECT_FALSE(QFile::exists(gif));

    CPicData nothing;
    EXPECT_FALSE(saveImageFile(&nothing, path("nothing.bmp"), FormatBmp, 24, 0));
    EXPECT_EQ(only(capture), shownTogether({formatted(16054, QString::number(EngineErrorNoBitmap)),
                                            formatted(16004, path("nothing.bmp"))}));
}

TEST_F(ImageFiles, CopyToClipboardHandsOverTheBitmap)
{
    const QImage image = quadrantImage(12, 8);
    CPicData p;
    p.setBitmap(bitmapOf(image));
    ASSERT_TRUE(copyToClipboard(&p));
    EXPECT_TRUE(p.isEmpty()) << "the bytes went to the clipboard";
    const QImage pasted = QGuiApplication::clipboard()->image();
    ASSERT_EQ(pasted.size(), image.size());
    EXPECT_EQ(pasted.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(pasted.pixel(11, 7), qRgb(255, 255, 255));

    CPicData jpeg;
    ASSERT_TRUE(jpeg.setFileBytes(encodeImage(image, "JPEG")));
    EXPECT_FALSE(copyToClipboard(&jpeg)) << "callers decompress first";
    EXPECT_EQ(jpeg.kind(), PicKindJpeg);
}
