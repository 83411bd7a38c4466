#include "app/aboutbox.h"
#include "app/framewindow.h"
#include "platform/mail.h"
#include "platform/stringtable.h"
#include "platform/versioninfo.h"
#include "testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(AboutBox, ShowsTheVersionFactsAndTheMakersAddresses)
{
    lumora::AboutBox box;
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
    lumora::AboutBox box;
    EXPECT_EQ(box.mailText(), QStringLiteral("me@example.net"));
    s.remove(QStringLiteral("Contact"));
}

TEST(FrameWindow, HelpMenuCarriesAboutAndBothContactCommands)
{
    lumora::FrameWindow frame(QStringLiteral("(none)"));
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

TEST_F(SendMailTest, WhileTheMailIsOpenTheWindowsStayUsableAndItsEndCounts)
{
    // A mail program in the foreground: xdg-email returns when the user is done with the mail,
    // here when the test says so from inside the wait (so the wait must run the event loop).
    QTemporaryDir dir;
    const QString started = dir.filePath(QStringLiteral("started"));
    const QString release = dir.filePath(QStringLiteral("release"));
    ASSERT_TRUE(lumora::test::writeWaitingProgram(dir.path(), QStringLiteral("xdg-email"), started,
                                                  release));
    usePath(dir.path() + QStringLiteral(":/usr/bin:/bin"));

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *button = new QPushButton(QStringLiteral("Next"), &window);
    layout->addWidget(button);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    bool enabledMeanwhile = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!QFileInfo::exists(started))
            return;
        poll.stop();
        enabledMeanwhile = window.isEnabled() && button->isEnabled();
        QTest::mouseClick(button, Qt::LeftButton);
        QFile(release).open(QIODevice::WriteOnly);
    });
    poll.start(10);
    lumora::test::MessageCapture capture;
    EXPECT_EQ(lumora::sendMail(QStringLiteral("friend@example.org"), QString(), QStringLiteral("s"),
                               QString(), {}),
              lumora::MailSent);
    EXPECT_TRUE(QFileInfo::exists(release)) << "xdg-email ended on its own";
    EXPECT_TRUE(enabledMeanwhile);
    EXPECT_EQ(clicks, 1) << "the window took the click while the mail was open";
    EXPECT_TRUE(window.isEnabled());
    EXPECT_TRUE(capture.take().empty());
}

} // namespace
