// File references and the insert-disk question: which drives keep a serial, when the user is
// asked, and that a declined disk is not asked for again.
#include "picdata_fixtures.h"
#include "store/picdata.h"
#include "testsupport.h"

#include "platform/volume.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using namespace lumora;
using namespace lumora::test;

namespace {

struct Prompt
{
    QString label;
    QString drive;
};

// Answers the insert-disk question and records it; restores everything afterwards.
class VolumeCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = writeFile(m_dir.filePath(QStringLiteral("photo.png")),
                           encodeImage(gradientImage(24, 16), "PNG"));
        CPicData::forgetDeclinedVolumes();
        CPicData::setInsertDiskPrompt([this](const QString &label, const QString &drive) {
            prompts.push_back({label, drive});
            if (onPrompt)
                onPrompt();
            return answers.empty() ? false : takeAnswer();
        });
    }
    void TearDown() override
    {
        CPicData::resetInsertDiskPrompt();
        CPicData::forgetDeclinedVolumes();
        resetVolumeLookup();
    }
    bool takeAnswer()
    {
        const bool a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // A reference with a stored serial and label, as made on a removable drive.
    static CPicData reference(const QString &path, quint32 serial, const QByteArray &label)
    {
        QByteArray bytes = path.toUtf8() + '\0';
        char s[4];
        qToLittleEndian<quint32>(serial, s);
        bytes += QByteArray(s, 4) + label + '\0';
        CPicData p;
        p.setMemory(bytes, PicKindFile);
        return p;
    }
    // The drive holding the test folder, seen as a removable drive with this disk inserted.
    void insertDisk(quint32 serial)
    {
        const QString mount = m_dir.path();
        setVolumeLookup([mount, inserted = m_inserted](const QString &path) {
            VolumeInfo v;
            v.found = true;
            v.pathExists = QFileInfo::exists(path);
            v.mountPoint = mount;
            v.label = QStringLiteral("HOLIDAY");
            v.serial = *inserted;
            v.removable = true;
            return v;
        });
        *m_inserted = serial;
    }

    QTemporaryDir m_dir;
    QString m_file;
    std::vector<Prompt> prompts;
    std::vector<bool> answers;
    std::function<void()> onPrompt;
    std::shared_ptr<quint32> m_inserted = std::make_shared<quint32>(0);
};

} // namespace

TEST_F(VolumeCheck, ReferenceOnAFixedDiskHasNoSerial)
{
    CPicData p;
    ASSERT_TRUE(p.referToFile(m_file));
    EXPECT_EQ(p.kind(), PicKindFile);
    EXPECT_EQ(p.memory(), m_file.toUtf8() + '\0');
    EXPECT_EQ(p.filePath(), m_file);
    EXPECT_EQ(p.volumeSerial(), 0u);
    EXPECT_EQ(p.size(), QSize(24, 16));
}

TEST_F(VolumeCheck, ReferenceOnARemovableDriveKeepsSerialAndLabel)
{
    insertDisk(0x1234abcd);
    CPicData p;
    ASSERT_TRUE(p.referToFile(m_file));
    EXPECT_EQ(p.memory(),
              m_file.toUtf8() + '\0' + QByteArray("\xcd\xab\x34\x12", 4) + "HOLIDAY" + '\0');
    EXPECT_EQ(p.volumeSerial(), 0x1234abcdu);
    EXPECT_EQ(p.volumeLabel(), QStringLiteral("HOLIDAY"));
}

TEST_F(VolumeCheck, FixedDiskNeverAsksEvenWithAStoredSerial)
{
    CPicData p = reference(m_file, 0x0badf00d, "OLDCD");
    MessageCapture capture;
    ASSERT_TRUE(p.decompress()); // the real drive of the temporary folder
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(p.kind(), PicKindBitmap);
    EXPECT_EQ(p.size(), QSize(24, 16));
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(VolumeCheck, WrongDiskIsAskedForUntilTheRightOneIsIn)
{
    insertDisk(0x11111111);
    answers = {true, true};
    int asked = 0;
    onPrompt = [&] {
        if (++asked == 2)
            *m_inserted = 0x22222222; // the user put the right disk in
    };
    CPicData p = reference(m_file, 0x22222222, "HOLIDAY");
    ASSERT_TRUE(p.decompress());
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].label, QStringLiteral("HOLIDAY"));
    EXPECT_EQ(prompts[0].drive, m_dir.path());
    EXPECT_EQ(p.kind(), PicKindBitmap);
}

TEST_F(VolumeCheck, DecliningStopsThePromptsForThatVolume)
{
    insertDisk(0x11111111);
    answers = {false};
    CPicData p = reference(m_file, 0x33333333, "TRIP");
    MessageCapture capture;
    EXPECT_FALSE(p.decompress());
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_TRUE(CPicData::isVolumeDeclined(0x33333333));
    EXPECT_EQ(p.kind(), PicKindFile) << "the reference stays";

    CPicData again = reference(m_file, 0x33333333, "TRIP");
    EXPECT_FALSE(again.decompress());
    EXPECT_FALSE(p.decompress());
    EXPECT_EQ(prompts.size(), 1u) << "no further question for a declined disk";
    EXPECT_TRUE(capture.take().empty()) << "declining shows no error";

    CPicData other = reference(m_file, 0x44444444, "OTHER");
    EXPECT_FALSE(other.decompress());
    EXPECT_EQ(prompts.size(), 2u) << "another disk is still asked for";
}

TEST_F(VolumeCheck, AbsentDiskIsAskedForAtItsMountPoint)
{
    // Unplugged, a removable disk's mount folder is gone; the path then lies on the fixed disk
    // above it.
    const QString path = m_dir.filePath(QStringLiteral("STICK/pictures/a.png"));
    CPicData p = reference(path, 0x55555555, "STICK");
    answers = {false};
    EXPECT_FALSE(p.decompress());
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].label, QStringLiteral("STICK"));
    EXPECT_EQ(prompts[0].drive, m_dir.filePath(QStringLiteral("STICK")));
}

TEST_F(VolumeCheck, DecompressionIsNotReentered)
{
    insertDisk(0x11111111);
    CPicData jpeg;
    ASSERT_TRUE(jpeg.setFileBytes(encodeImage(gradientImage(16, 16), "JPEG")));
    bool inner = true;
    onPrompt = [&] {
        inner = jpeg.decompress(); // e.g. a repaint while the question is open
        *m_inserted = 0x66666666;
    };
    answers = {true};
    CPicData p = reference(m_file, 0x66666666, "DISK");
    ASSERT_TRUE(p.decompress());
    EXPECT_FALSE(inner);
    EXPECT_EQ(jpeg.kind(), PicKindJpeg);
    EXPECT_TRUE(jpeg.decompress()) << "afterwards it works again";
}

TEST_F(VolumeCheck, OnlyTheUserDeclinesADisk)
{
    // A decode on another thread cannot show the question: it fails, asks nothing and leaves
    // the disk undeclined, so the user-interface thread still asks.
    struct Case
    {
        const char *prompt;
        bool programPrompt;
    };
    for (const Case &c : {Case{"the program's prompt", true}, Case{"the default prompt", false}}) {
        SCOPED_TRACE(c.prompt);
        CPicData::forgetDeclinedVolumes();
        prompts.clear();
        if (!c.programPrompt)
            CPicData::resetInsertDiskPrompt();
        insertDisk(0x11111111);
        CPicData p = reference(m_file, 0x77777777, "TRIP");
        MessageCapture capture;
        bool decoded = true;
        std::thread worker([&] { decoded = p.decompress(); });
        worker.join();
        EXPECT_FALSE(decoded);
        EXPECT_TRUE(p.volumeLeftUnasked());
        EXPECT_TRUE(prompts.empty()) << "asked on another thread";
        EXPECT_FALSE(CPicData::isVolumeDeclined(0x77777777)) << "declined for the user";
        EXPECT_EQ(p.kind(), PicKindFile);
        EXPECT_TRUE(capture.take().empty());
        if (!c.programPrompt)
            continue;

        answers = {true};
        onPrompt = [&] { *m_inserted = 0x77777777; };
        ASSERT_TRUE(p.decompress()) << "the user is asked here";
        EXPECT_EQ(prompts.size(), 1u);
        EXPECT_FALSE(p.volumeLeftUnasked());
        onPrompt = nullptr;
    }
}

TEST_F(VolumeCheck, PaintingNeverAsksForADisk)
{
    // A paint cannot wait for the user: the picture shows the text until its disk is in.
    insertDisk(0x11111111);
    CPicData p = reference(m_file, 0x88888888, "TRIP");
    QImage image(64, 64, QImage::Format_RGB32);
    for (int paint = 0; paint < 2; ++paint) {
        QPainter painter(&image);
        p.draw(&painter, QRect(0, 0, 64, 64));
    }
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(CPicData::isVolumeDeclined(0x88888888));
    EXPECT_EQ(p.drawFallbackMessage(), 16045);
    EXPECT_EQ(p.kind(), PicKindFile);

    *m_inserted = 0x88888888;
    {
        QPainter painter(&image);
        p.draw(&painter, QRect(0, 0, 64, 64));
    }
    EXPECT_EQ(p.kind(), PicKindBitmap) << "drawn once the disk is in";
    EXPECT_TRUE(prompts.empty());
}
