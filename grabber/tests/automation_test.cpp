// Grabber.App on a bus of the test's own: the program started by D-Bus activation from a
// service file, driven by two clients, against emulated cameras.
#include "grabbertest.h"
#include "platform/automation.h"
#include "testsupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kGrabberTitle = QStringLiteral("Lumora Grabber");
constexpr int kCallTimeoutMs = 120000;

// A session bus whose service folder holds Grabber.App's service file for the built program.
class GrabberBus
{
public:
    bool start()
    {
        const QString services = m_dataDirs.filePath(QStringLiteral("dbus-1/services"));
        if (!QDir().mkpath(services))
            return false;
        QFile service(services + QStringLiteral("/org.vantre.Grabber.App.service"));
        if (!service.open(QIODevice::WriteOnly))
            return false;
        service.write("[D-BUS Service]\nName=org.vantre.Grabber.App\nExec=" +
                      QFile::encodeName(binDir() + QStringLiteral("/grabber")) + " --automation\n");
        service.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"), m_dataDirs.path());
        m_daemon.setProcessEnvironment(env);
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return false;
        m_address = QString::fromLatin1(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    ~GrabberBus()
    {
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    QDBusConnection connect(const QString &name) const
    {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QTemporaryDir m_dataDirs;
    QProcess m_daemon;
    QString m_address;
};

class GrabberAutomation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        useGrabberIdentity();
        s_bus = new GrabberBus;
        ASSERT_TRUE(s_bus->start());
        s_good = startCamera(casioWithPictures(2), 1, kGrabberTitle).release();
        CameraConfig silent;
        silent.off = true;
        s_silent = startCamera(silent, 2, kGrabberTitle).release();
        CameraConfig breaking = casioWithPictures(1);
        breaking.fault = StreamFault::Disconnect;
        breaking.faultBlock = 3;
        s_breaking = startCamera(breaking, 3, kGrabberTitle).release();
    }
    static void TearDownTestSuite()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("clientA"));
        QDBusConnection::disconnectFromBus(QStringLiteral("clientB"));
        delete s_bus; // the program ends with its bus
        QThread::msleep(200);
        delete s_good;
        delete s_silent;
        delete s_breaking;
    }

    QDBusConnection bus(const QString &client) const { return s_bus->connect(client); }

    // Grabber.App as the client sees it; started by the bus on the first call.
    AutomationObject app(const QString &client) const
    {
        const CreateResult r =
            createObject(AutomationClasses::grabber(), kCreateWaitMs, bus(client));
        EXPECT_EQ(r.status, S_OK) << statusName(r.status);
        AutomationObject o(r.ref, AutomationClasses::grabber(), bus(client));
        o.setTimeout(kCallTimeoutMs);
        return o;
    }
    AutomationObject object(const AutomationRef &ref, const QString &interface,
                            const QString &client) const
    {
        AutomationObject o(ref, interface, bus(client));
        o.setTimeout(kCallTimeoutMs);
        return o;
    }
    int cameraCount(const AutomationObject &a) const
    {
        const AutomationReply r = a.call(QStringLiteral("GetCameraCount"));
        EXPECT_EQ(r.status(), S_OK);
        return r.valueAs<int>(1);
    }

    static GrabberBus *s_bus;
    static CameraEmulator *s_good;
    static CameraEmulator *s_silent;
    static CameraEmulator *s_breaking;
    QTemporaryDir m_out;
};

GrabberBus *GrabberAutomation::s_bus = nullptr;
CameraEmulator *GrabberAutomation::s_good = nullptr;
CameraEmulator *GrabberAutomation::s_silent = nullptr;
CameraEmulator *GrabberAutomation::s_breaking = nullptr;

TEST_F(GrabberAutomation, EnumCameraTypesNamesThreeKindsThenEndsTheList)
{
    const AutomationObject a = app(QStringLiteral("clientA"));
    const QStringList names = {QStringLiteral("Kodak DC40 Digital Camera"),
                               QStringLiteral("Kodak DC50 Digital Camera"),
                               QStringLiteral("Casio QV-10A Digital Camera")};
    for (qint16 kind = 0; kind < 3; ++kind) {
        const AutomationReply r = a.invoke(QStringLiteral("EnumCameraTypes"), kind);
        EXPECT_EQ(r.status(), S_OK);
        EXPECT_EQ(r.text(1), names[kind]);
    }
    EXPECT_EQ(a.invoke(QStringLiteral("EnumCameraTypes"), qint16(3)).status(), S_FALSE);
    const AutomationReply visible =
        AutomationObject::replyOf(a.asyncCall(QStringLiteral("IsVisible")), false);
    ASSERT_TRUE(visible.delivered());
    EXPECT_FALSE(visible.valueAs<bool>(0));
}

TEST_F(GrabberAutomation, APortWhereNothingAnswersGivesBadIndexAndNoCamera)
{
    const AutomationObject a = app(QStringLiteral("clientA"));
    const int before = cameraCount(a);
    const AutomationReply r = a.invoke(QStringLiteral("GetCameraPort"), qint16(2), qint16(2));
    EXPECT_EQ(r.status(), DISP_E_BADINDEX) << statusName(r.status());
    EXPECT_EQ(cameraCount(a), before);
    EXPECT_EQ(a.invoke(QStringLiteral("GetCamera"), 0).status(), DISP_E_BADINDEX);
    EXPECT_EQ(a.invoke(QStringLiteral("GetCamera"), before + 1).status(), DISP_E_BADINDEX);
}

TEST_F(GrabberAutomation, SaveAsWritesTheThumbnailOrThePictureBitmap)
{
    const AutomationObject a = app(QStringLiteral("clientA"));
    const AutomationReply found = a.invoke(QStringLiteral("GetCameraPort"), qint16(1), qint16(2));
    ASSERT_EQ(found.status(), S_OK) << statusName(found.status());
    const AutomationObject camera =
        object(found.reference(1), QString(kGrabberCameraInterface), QStringLiteral("clientA"));
    EXPECT_EQ(camera.call(QStringLiteral("GetName")).text(1),
              QStringLiteral("Casio QV-10A Digital Camera on COM1:"));
    EXPECT_EQ(camera.invoke(QStringLiteral("GetPicture"), 1).status(), DISP_E_BADINDEX);
    ASSERT_EQ(camera.call(QStringLiteral("Open")).status(), S_OK);
    const AutomationReply count = camera.call(QStringLiteral("GetPictureCount"));
    EXPECT_EQ(count.valueAs<int>(1), 2);
    EXPECT_EQ(camera.invoke(QStringLiteral("GetPicture"), 3).status(), DISP_E_BADINDEX);
    const AutomationReply second = camera.invoke(QStringLiteral("GetPicture"), 2);
    ASSERT_EQ(second.status(), S_OK);
    const AutomationObject picture =
        object(second.reference(1), QString(kGrabberPictureInterface), QStringLiteral("clientA"));

    struct Case
    {
        qint16 fullSize;
        QSize size;
    };
    for (const Case &k : {Case{0, QSize(52, 36)}, Case{1, QSize(320, 240)}}) {
        SCOPED_TRACE(k.fullSize);
        const QString path = m_out.filePath(QStringLiteral("picture%1.bmp").arg(k.fullSize));
        const AutomationReply saved =
            picture.invoke(QStringLiteral("SaveAs"), k.fullSize, qint16(0), path);
        EXPECT_EQ(saved.status(), S_OK) << statusName(saved.status());
        QImage image;
        ASSERT_TRUE(image.load(path, "BMP"));
        EXPECT_EQ(image.size(), k.size);
        if (k.fullSize == 0) {
            EXPECT_EQ(QFileInfo(path).size(), 5670);
        }
    }
    EXPECT_EQ(picture.call(QStringLiteral("GetCaptureDateAndTime")).status(), S_OK);
    EXPECT_EQ(camera.call(QStringLiteral("Close")).status(), S_OK);
    EXPECT_EQ(s_good->speedIndex(), 1);
}

TEST_F(GrabberAutomation, TwoClientsShareOneProcessAndItsCameras)
{
    const AutomationObject a = app(QStringLiteral("clientA"));
    const AutomationObject b = app(QStringLiteral("clientB"));
    ASSERT_EQ(a.call(QStringLiteral("GetCameraCount")).status(), S_OK);
    ASSERT_EQ(b.call(QStringLiteral("GetCameraCount")).status(), S_OK);
    const auto pidOf = [](const QDBusConnection &c) {
        return c.interface()->servicePid(QStringLiteral("org.vantre.Grabber.App")).value();
    };
    const uint pid = pidOf(bus(QStringLiteral("clientA")));
    EXPECT_NE(pid, 0u);
    EXPECT_EQ(pidOf(bus(QStringLiteral("clientB"))), pid);

    // What one client found, the other has too: the same camera object.
    const AutomationReply found = a.invoke(QStringLiteral("GetCameraPort"), qint16(1), qint16(2));
    ASSERT_EQ(found.status(), S_OK);
    const int count = cameraCount(b);
    EXPECT_EQ(cameraCount(a), count);
    bool same = false;
    for (int i = 1; i <= count; ++i)
        same |= b.invoke(QStringLiteral("GetCamera"), i).reference(1) == found.reference(1);
    EXPECT_TRUE(same);
    EXPECT_EQ(b.invoke(QStringLiteral("GetCameraPort"), qint16(1), qint16(2)).reference(1),
              found.reference(1));
}

TEST_F(GrabberAutomation, ALineThatGoesAwayFailsItsDownloadAndTheProgramServesOn)
{
    const AutomationObject a = app(QStringLiteral("clientA"));
    const AutomationObject b = app(QStringLiteral("clientB"));
    const AutomationReply found = a.invoke(QStringLiteral("GetCameraPort"), qint16(3), qint16(2));
    ASSERT_EQ(found.status(), S_OK);
    const AutomationObject camera =
        object(found.reference(1), QString(kGrabberCameraInterface), QStringLiteral("clientA"));
    ASSERT_EQ(camera.call(QStringLiteral("Open")).status(), S_OK);
    const AutomationReply first = camera.invoke(QStringLiteral("GetPicture"), 1);
    ASSERT_EQ(first.status(), S_OK);
    const AutomationObject picture =
        object(first.reference(1), QString(kGrabberPictureInterface), QStringLiteral("clientA"));
    const QString path = m_out.filePath(QStringLiteral("lost.bmp"));
    EXPECT_EQ(picture.invoke(QStringLiteral("SaveAs"), qint16(1), qint16(0), path).status(),
              E_FAIL);

    // The other client is still served, and the other camera still downloads.
    EXPECT_EQ(b.invoke(QStringLiteral("EnumCameraTypes"), qint16(2)).status(), S_OK);
    const AutomationReply good = b.invoke(QStringLiteral("GetCameraPort"), qint16(1), qint16(2));
    ASSERT_EQ(good.status(), S_OK);
    const AutomationObject goodCamera =
        object(good.reference(1), QString(kGrabberCameraInterface), QStringLiteral("clientB"));
    ASSERT_EQ(goodCamera.call(QStringLiteral("Open")).status(), S_OK);
    const AutomationObject goodPicture =
        object(goodCamera.invoke(QStringLiteral("GetPicture"), 1).reference(1),
               QString(kGrabberPictureInterface), QStringLiteral("clientB"));
    const QString thumb = m_out.filePath(QStringLiteral("thumb.bmp"));
    EXPECT_EQ(goodPicture.invoke(QStringLiteral("SaveAs"), qint16(0), qint16(0), thumb).status(),
              S_OK);
    EXPECT_EQ(QFileInfo(thumb).size(), 5670);
    EXPECT_EQ(goodCamera.call(QStringLiteral("Close")).status(), S_OK);
}

} // namespace
