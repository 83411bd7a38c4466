#include "app/aboutbox.h"
#include "app/framewindow.h"
#include "platform/mail.h"
#include "platform/stringtable.h"
#include "platform/versioninfo.h"
#include "testsupport.h"

#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, ShowsTheVersionFactsAndTheMakersAddresses)
{
    lumora::CAboutBox box;
    const lumora::VersionInfo v = lumora::VersionInfo::current();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Lumora Test"));
    EXPECT_EQ(box.productText(), QStringLiteral("Lumora"));
    EXPECT_EQ(box.descriptionText(), QStringLiteral("Lumora Test"));
    EXPECT_EQ(box.versionText(), QStringLiteral("Version %1 %2").arg(v.fileVersion, v.buildType));
    EXPECT_FALSE(box.copyrightText().isEmpty());
    EXPECT_FALSE(box.trademarksText().isEmpty());
    EXPECT_EQ(box.webText(), lumora::makerWebAddress());
    EXPECT_EQ(box.mailText(), lumora::makerFeedbackAddress());

    box.adjustSize();
    box.show();
    const QString shot = lumora::test::saveScreenshot(&box, QStringLiteral("about-box"));
    const QImage img(shot);
    ASSERT_FALSE(img.isNull());
    EXPECT_GE(img.width(), 420);
}

TEST(AboutBox, MakersAddressesAreSettings)
{
    QSettings s;
    s.setValue(QStringLiteral("Contact/FeedbackAddress"), QStringLiteral("me@example.net"));
    s.sync();
    lumora::CAboutBox box;
    EXPECT_EQ(box.mailText(), QStringLiteral("me@example.net"));
    s.remove(QStringLiteral("Contact"));
}

TEST(FrameWindow, HelpMenuCarriesAboutAndBothContactCommands)
{
    lumora::CFrameWindow frame(QStringLiteral("(none)"));
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("(none)"));
    QStringList names;
    for (QAction *a : frame.helpMenu()->actions())
        if (!a->isSeparator())
            names << a->objectName();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("actionContactWeb"), QStringLiteral("actionContactMail"),
                           QStringLiteral("actionAbout")}));
}

class SendMailTest : public ::testing::Test
{
protected:
    void usePath(const QString &path)
    {
        qputenv("PATH", path.toLocal8Bit());
        lumora::MailClient::resetForTest();
    }
    void TearDown() override
    {
        qputenv("PATH", m_oldPath);
        lumora::MailClient::resetForTest();
    }
    QByteArray m_oldPath = qgetenv("PATH");
};

TEST_F(SendMailTest, WithoutAMailSystemThePromptIsShownAndFailureReturned)
{
    QTemporaryDir empty;
    usePath(empty.path());
    lumora::test::MessageCapture capture;
    EXPECT_EQ(lumora::sendFeedbackMail(), lumora::MailFailure);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].helpContext, 61840);
    EXPECT_EQ(boxes[0].text, lumora::str(61840));
}

TEST_F(SendMailTest, ResultsOfTheMailProgram)
{
    struct Case
    {
        int exitCode;
        int expected;
        bool prompt;
    };
    for (const Case &c : {Case{0, lumora::MailSent, false}, Case{4, lumora::MailFailure, true}}) {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("xdg-email")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nexit %1\n").arg(c.exitCode).toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        usePath(dir.path());
        lumora::test::MessageCapture capture;
        EXPECT_EQ(lumora::sendMail(QString(), QString(), QStringLiteral("s"), QString(), {}),
                  c.expected);
        const auto boxes = capture.take();
        EXPECT_EQ(boxes.size(), c.prompt ? 1u : 0u);
        if (c.prompt && !boxes.empty()) {
            EXPECT_EQ(boxes[0].helpContext, 61842);
        }
    }
}

} // namespace
