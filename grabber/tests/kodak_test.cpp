// The Kodak DC40/DC50 driver over the Kodak camera library, whose stand-in simulates a camera
// from a folder of pictures.
#include "dcsdk.h"
#include "grabber/kodakcamera.h"
#include "grabbertest.h"
#include "imaging/engine.h"
#include "platform/settings.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class KodakDriver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useGrabberIdentity();
        DCResetSimulation();
        ASSERT_TRUE(m_pictures.isValid());
        // Picture 1: a PNG; picture 2: a TIFF, taken on 31 December 1996 at 23:59:58.
        ASSERT_TRUE(testPicture(1).save(m_pictures.filePath(QStringLiteral("a.png"))));
        EngineBitmap bitmap;
        ASSERT_EQ(bitmap.setImage(testPicture(2).scaled(200, 150), 24), EngineSuccess);
        m_tiff = m_pictures.filePath(QStringLiteral("b.tif"));
        ASSERT_EQ(engine::saveFile(bitmap, m_tiff, FormatTif, 24), EngineSuccess);
        QFile tiff(m_tiff);
        ASSERT_TRUE(tiff.open(QIODevice::ReadWrite));
        ASSERT_TRUE(tiff.setFileTime(QDateTime(QDate(1996, 12, 31), QTime(23, 59, 58)),
                                     QFileDevice::FileModificationTime));
        tiff.close();
        Settings::setValue(QStringLiteral("KodakCamera"), QStringLiteral("Folder"),
                           m_pictures.path());
        Settings::setValue(QStringLiteral("KodakCamera"), QStringLiteral("Port"), 3);
    }
    void TearDown() override { DCResetSimulation(); }

    QTemporaryDir m_pictures;
    QTemporaryDir m_out;
    QString m_tiff;
};

TEST_F(KodakDriver, OpenWithoutAPortFindsTheCameraOnCom3AfterTryingCom1AndCom2)
{
    CKodakDCamera camera(0, kKodakModelDC50);
    ASSERT_TRUE(camera.open());
    EXPECT_EQ(camera.portNumber(), 3);
    EXPECT_EQ(camera.state(), CKodakDCamera::CameraOpen);
    EXPECT_TRUE(camera.isOnPort(3));
    EXPECT_EQ(camera.diagnostics(),
              (QStringList{QStringLiteral("DCOpenDriver (0) DC_NoErr"),
                           QStringLiteral("DCOpenCamera (-1002) DC_CameraNotConnect"),
                           QStringLiteral("DCOpenCamera (-1002) DC_CameraNotConnect"),
                           QStringLiteral("DCOpenCamera (0) DC_NoErr")}));
    EXPECT_EQ(camera.name(), QStringLiteral("Kodak DC50 Digital Camera on COM3:"));
    EXPECT_EQ(camera.pictureCount(), 2);
    EXPECT_TRUE(camera.close());
    EXPECT_EQ(camera.state(), CKodakDCamera::Closed);

    CKodakDCamera elsewhere(2, kKodakModelDC40);
    EXPECT_FALSE(elsewhere.open());
    EXPECT_EQ(elsewhere.pictureCount(), 0);
}

TEST_F(KodakDriver, ACameraTheLibraryReportsAlreadyOpenIsOpenedAllTheSame)
{
    CKodakDCamera first(3, kKodakModelDC40);
    ASSERT_TRUE(first.open());
    CKodakDCamera second(3, kKodakModelDC40);
    ASSERT_TRUE(second.open());
    EXPECT_TRUE(
        second.diagnostics().contains(QStringLiteral("DCOpenCamera (-1016) DC_ReOpenError")));
    EXPECT_EQ(second.pictureCount(), 2);
}

TEST_F(KodakDriver, PicturesComeAsThumbnailNativeTiffOrProcessedBitmap)
{
    CKodakDCamera camera(3, kKodakModelDC50);
    ASSERT_TRUE(camera.open());
    struct Case
    {
        int picture;
        bool fullSize;
        int option;
        QSize size; // of the bitmap; empty: the native bytes
    };
    const Case cases[] = {
        {1, false, 0, QSize(96, 64)},  {2, false, 0, QSize(96, 64)}, {1, true, 1, QSize(480, 240)},
        {2, true, 1, QSize(200, 150)}, {2, true, 0, QSize()},
    };
    int n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(n);
        const QString path = m_out.filePath(QStringLiteral("out%1").arg(n++));
        ASSERT_TRUE(camera.savePicture(k.picture, k.fullSize, k.option, path))
            << qPrintable(camera.diagnostics().join(QLatin1Char('\n')));
        const QByteArray bytes = fileBytes(path);
        if (k.size.isEmpty()) {
            EXPECT_EQ(bytes, fileBytes(m_tiff));
            continue;
        }
        ASSERT_TRUE(bytes.startsWith("BM"));
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
        EXPECT_EQ(image.size(), k.size);
        const int rowBytes = (k.size.width() * 3 + 3) & ~3;
        EXPECT_EQ(bytes.size(), 54 + rowBytes * k.size.height());
    }
    // The processed picture is the picture: its middle pixel keeps its colour.
    QImage processed;
    ASSERT_TRUE(processed.load(m_out.filePath(QStringLiteral("out2")), "BMP"));
    const QColor want = testPicture(1).pixelColor(240, 120);
    const QColor got = processed.pixelColor(240, 120);
    EXPECT_NEAR(got.red(), want.red(), 2);
    EXPECT_NEAR(got.blue(), want.blue(), 2);

    EXPECT_FALSE(camera.savePicture(3, true, 1, m_out.filePath(QStringLiteral("none"))));
    EXPECT_FALSE(camera.savePicture(1, true, 1, m_out.filePath(QStringLiteral("no/such/dir"))));
    EXPECT_TRUE(
        camera.diagnostics().contains(QStringLiteral("File Open Error or File Protect Error!")));
}

TEST_F(KodakDriver, TheCaptureDateComesWithMonthAndYearCorrected)
{
    CKodakDCamera camera(3, kKodakModelDC40);
    ASSERT_TRUE(camera.open());
    QDateTime when;
    ASSERT_TRUE(camera.captureDateAndTime(2, &when));
    EXPECT_EQ(when, QDateTime(QDate(1996, 12, 31), QTime(23, 59, 58)));
    EXPECT_FALSE(camera.captureDateAndTime(9, &when));
}

TEST_F(KodakDriver, ErrorNamesAndTheClosedCamera)
{
    EXPECT_EQ(kodakErrorName(-1016), QStringLiteral("DC_ReOpenError"));
    EXPECT_EQ(kodakErrorName(-1020), QStringLiteral("DC_SystemError"));
    EXPECT_EQ(kodakErrorName(-1005), QStringLiteral("No Detail"));
    CKodakDCamera camera(3, 2);
    EXPECT_EQ(camera.name(), QStringLiteral("Kodak Still Digital Camera on COM3:"));
    EXPECT_EQ(CKodakDCamera(3, 7).name(), QStringLiteral("Kodak Digital Camera on COM3:"));
    EXPECT_FALSE(camera.savePicture(1, false, 0, m_out.filePath(QStringLiteral("x.bmp"))));
    EXPECT_TRUE(camera.close());
}

} // namespace
