// Finding cameras on COM ports: the three probes against emulated cameras, the camera list, and
// ports that cannot be used.
#include "grabber/grabbercamera.h"
#include "grabber/grabberdoc.h"
#include "grabbertest.h"
#include "platform/serial/serialchannel.h"
#include "platform/settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

class CameraDetection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useGrabberIdentity();
        m_doc.probe().setTimings(fastProbeTimings());
        m_doc.setCasioTimings(fastTimings());
    }
    void namePort(int port, const QString &device)
    {
        Settings::setValue(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(port), device);
    }

    CGrabberDoc m_doc;
    QTemporaryDir m_dir;
};

TEST_F(CameraDetection, EachKindIsFoundByItsOwnExchange)
{
    struct Case
    {
        CameraModel model;
        CameraKind kind;
        int corruptPackets;
    };
    const Case cases[] = {
        {CameraModel::CasioQV10A, CameraKind::CasioQV10A, 0},
        {CameraModel::KodakDC40, CameraKind::KodakDC40, 0},
        {CameraModel::KodakDC40, CameraKind::KodakDC40, 2}, // refused packets are sent again
        {CameraModel::KodakDC50, CameraKind::KodakDC50, 0},
    };
    int port = 1;
    for (const Case &k : cases) {
        SCOPED_TRACE(port);
        CameraConfig config;
        config.model = k.model;
        config.corruptKodakPackets = k.corruptPackets;
        auto emulator = startCamera(config, port);
        ASSERT_TRUE(emulator);
        CGrabberCamera *camera = m_doc.findCamera(port, k.kind);
        ASSERT_NE(camera, nullptr) << qPrintable(m_doc.probe().lastError());
        EXPECT_EQ(camera->kind(), int(k.kind));
        EXPECT_TRUE(camera->driver()->isOnPort(port));
        if (k.model == CameraModel::KodakDC40) {
            EXPECT_EQ(m_doc.probe().lastAnswer(), QByteArray("DC40") + QByteArray(123, '\0'));
        }
        if (k.model == CameraModel::KodakDC50) {
            EXPECT_EQ(m_doc.probe().lastAnswer(), QByteArray("DC50") + QByteArray(109, '\0'));
        }
        EXPECT_EQ(m_doc.cameraCount(), port);
        EXPECT_EQ(m_doc.camera(port), camera);
        ++port;
    }
}

TEST_F(CameraDetection, APortHoldsOneCameraFoundOnce)
{
    CameraConfig config;
    config.model = CameraModel::KodakDC40;
    auto emulator = startCamera(config, 1);
    ASSERT_TRUE(emulator);
    CGrabberCamera *kodak = m_doc.findCamera(1, CameraKind::KodakDC40);
    ASSERT_NE(kodak, nullptr);
    const qint64 bytes = emulator->counters().bytesIn;
    // The same again: no second probe. Another kind on that port: nothing, the port untouched.
    EXPECT_EQ(m_doc.findCamera(1, CameraKind::KodakDC40), kodak);
    EXPECT_EQ(m_doc.findCamera(1, CameraKind::CasioQV10A), nullptr);
    EXPECT_EQ(emulator->counters().bytesIn, bytes);
    EXPECT_EQ(m_doc.cameraCount(), 1);
}

TEST_F(CameraDetection, NothingAnsweringLeavesTheListAsItWas)
{
    CameraConfig config;
    config.off = true;
    auto emulator = startCamera(config, 2);
    ASSERT_TRUE(emulator);
    for (CameraKind kind : {CameraKind::CasioQV10A, CameraKind::KodakDC40, CameraKind::KodakDC50})
        EXPECT_EQ(m_doc.findCamera(2, kind), nullptr);
    EXPECT_EQ(m_doc.cameraCount(), 0);
    EXPECT_EQ(m_doc.probe().state(), CameraProbe::Idle);
    // The port itself was fine: it stays usable.
    EXPECT_TRUE(m_doc.probe().isPortUsable(2));
}

TEST_F(CameraDetection, APortWithoutAUsableTerminalIsMarkedUnusableWithItsReason)
{
    QFile plain(m_dir.filePath(QStringLiteral("not-a-tty")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case
    {
        int port;
        QString device;
        QString reason;
    };
    const Case cases[] = {
        {3, m_dir.filePath(QStringLiteral("no-such-device")), QStringLiteral("No such file")},
        {4, plain.fileName(), QStringLiteral("is not a terminal")},
        {5, QString(), QStringLiteral("names no device")},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.port);
        namePort(k.port, k.device);
        SerialChannel channel;
        EXPECT_EQ(serialOpen(channel, k.port), SerialStatus::PortFailure);
        EXPECT_TRUE(channel.lastError.contains(k.reason)) << qPrintable(channel.lastError);
        EXPECT_FALSE(channel.isOpen());

        EXPECT_EQ(m_doc.findCamera(k.port, CameraKind::CasioQV10A), nullptr);
        EXPECT_FALSE(m_doc.probe().isPortUsable(k.port));
        EXPECT_TRUE(m_doc.probe().lastError().contains(k.reason));
        // Later requests, of any kind, end at once: the device is not even looked at.
        namePort(k.port, QStringLiteral("/dev/null"));
        EXPECT_EQ(m_doc.findCamera(k.port, CameraKind::KodakDC50), nullptr);
    }
    EXPECT_FALSE(m_doc.probe().isPortUsable(33)); // beyond the table
}

TEST_F(CameraDetection, ATerminalWithoutPermissionIsRefusedWithTheReason)
{
    CameraConfig config;
    auto emulator = startCamera(config, 6);
    ASSERT_TRUE(emulator);
    const QByteArray device = QFile::encodeName(emulator->devicePath());
    // Permissions do not hold for the super-user: as root the open is tried by another user.
    const bool root = ::geteuid() == 0;
    ASSERT_EQ(::chmod(device.constData(), root ? 0600 : 0), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        SerialChannel channel;
        // By its path: the settings folder is not this user's to read.
        const SerialStatus s = serialOpenDevice(channel, emulator->devicePath());
        const QByteArray why = channel.lastError.toUtf8();
        (void)!::write(pipeFds[1], why.constData(), size_t(why.size()));
        ::_exit(s == SerialStatus::PortFailure ? 0 : 1);
    }
    ::close(pipeFds[1]);
    QByteArray why;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        why.append(buffer, n);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "cannot become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(why.contains("Permission denied")) << why.constData();
    EXPECT_TRUE(why.contains(device)) << why.constData();
}

TEST_F(CameraDetection, OpeningACameraWithoutPicturesGivesAnEmptyList)
{
    CameraConfig config; // no pictures
    auto emulator = startCamera(config, 1);
    ASSERT_TRUE(emulator);
    CGrabberCamera *camera = m_doc.findCamera(1, CameraKind::CasioQV10A);
    ASSERT_NE(camera, nullptr);
    AutomationRef picture;
    EXPECT_EQ(camera->GetPicture(1, picture), DISP_E_BADINDEX); // before Open
    ASSERT_EQ(camera->Open(), S_OK);
    EXPECT_EQ(camera->pictureObjectCount(), 0);
    EXPECT_EQ(camera->GetPicture(1, picture), DISP_E_BADINDEX);
    QString name;
    EXPECT_EQ(camera->GetName(name), S_OK);
    EXPECT_EQ(name, QStringLiteral("Casio QV-10A Digital Camera on COM1:"));
    EXPECT_EQ(camera->Close(), S_OK);
}

TEST_F(CameraDetection, OpenMakesOnePictureObjectPerPicture)
{
    CameraConfig config = casioWithPictures(3);
    auto emulator = startCamera(config, 1);
    ASSERT_TRUE(emulator);
    CGrabberCamera *camera = m_doc.findCamera(1, CameraKind::CasioQV10A);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->Open(), S_OK);
    int count = 0;
    EXPECT_EQ(camera->GetPictureCount(count), S_OK);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(camera->pictureObjectCount(), 3);
    AutomationRef ref;
    EXPECT_EQ(camera->GetPicture(3, ref), S_OK);
    EXPECT_EQ(camera->GetPicture(0, ref), DISP_E_BADINDEX);
    EXPECT_EQ(camera->GetPicture(4, ref), DISP_E_BADINDEX);
    const QString path = m_dir.filePath(QStringLiteral("two.bmp"));
    EXPECT_EQ(camera->pictureObject(2)->SaveAs(0, 0, path), S_OK);
    EXPECT_EQ(QFileInfo(path).size(), 5670);
    QString when;
    EXPECT_EQ(camera->pictureObject(2)->GetCaptureDateAndTime(when), S_OK);
    EXPECT_EQ(when.left(10), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(camera->Close(), S_OK);
    EXPECT_EQ(camera->pictureObjectCount(), 0);
}

} // namespace
