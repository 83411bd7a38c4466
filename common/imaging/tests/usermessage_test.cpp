#include "imaging/usermessage.h"
#include "platform/stringtable.h"
#include "testsupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using lumora::UserMessage;
using lumora::test::MessageCapture;

// Allocation failure on demand, to show that messages still reach the user when memory is gone.
static std::atomic<bool> g_failAllocations{false};

void *operator new(std::size_t n)
{
    if (g_failAllocations.load())
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    if (g_failAllocations.load())
        return nullptr;
    return std::malloc(n ? n : 1);
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void *operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

const lumora::StringEntry kProgramStrings[] = {
    {103, "Failed to open the picture album"},
    {200, "A=%1 B=%2 C=%3 D=%4 E=%5"},
    {201, "only %1"},
    {202, "Message %1"},
    {0, nullptr},
};

// The text of one box holding "Message 1" to "Message count", the newest first.
QString messagesNewestFirst(int count)
{
    QStringList texts;
    for (int i = count; i >= 1; --i)
        texts << QStringLiteral("Message %1").arg(i);
    return texts.join(QStringLiteral("\n\n"));
}

class UserMessageTest : public ::testing::Test
{
protected:
    void SetUp() override { lumora::StringTable::setProgramStrings(kProgramStrings, 4); }
    void TearDown() override { lumora::StringTable::setProgramStrings(nullptr, 0); }
};

TEST_F(UserMessageTest, DatabaseErrorThenCallerMessageShowsOneBoxNewestFirst)
{
    MessageCapture capture;
    UserMessage::post(16009, QStringLiteral("no such table: VT_ALBUMS"), lumora::Severity::Warning);
    UserMessage::post(103, lumora::Severity::Warning);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Failed to open the picture album\n\n"
                                            "Database error:\nno such table: VT_ALBUMS"));
    EXPECT_EQ(boxes[0].severity, lumora::Severity::Warning);
    EXPECT_EQ(boxes[0].helpContext, 103); // the first message taken that has a number
}

TEST_F(UserMessageTest, NineMessagesShowOnlyTheFirstEightPosted)
{
    MessageCapture capture;
    for (int i = 1; i <= 9; ++i)
        UserMessage::post(202, i, lumora::Severity::Information);
    EXPECT_EQ(UserMessage::waitingCount(), 8);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, messagesNewestFirst(8));
    EXPECT_EQ(UserMessage::waitingCount(), 0);
}

TEST_F(UserMessageTest, BoxTakesTheHighestSeverity)
{
    struct Case
    {
        std::vector<lumora::Severity> severities;
        lumora::Severity expected;
    };
    const Case cases[] = {
        {{lumora::Severity::Warning, lumora::Severity::Error}, lumora::Severity::Error},
        {{lumora::Severity::Error, lumora::Severity::Information}, lumora::Severity::Error},
        {{lumora::Severity::Information, lumora::Severity::Warning}, lumora::Severity::Warning},
        {{lumora::Severity::None}, lumora::Severity::None},
        {{lumora::Severity::None, lumora::Severity::Information}, lumora::Severity::Information},
    };
    for (const Case &c : cases) {
        MessageCapture capture;
        for (lumora::Severity s : c.severities)
            UserMessage::post(QStringLiteral("text"), s);
        const auto boxes = capture.take();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].severity, c.expected);
    }
}

TEST_F(UserMessageTest, ArgumentsAreFormattedByKind)
{
    MessageCapture capture;
    UserMessage *m = UserMessage::build(200, QString(), lumora::Severity::Information);
    ASSERT_NE(m, nullptr);
    UserMessage::addArgument(m, qint64('Q'), lumora::ArgChar);
    UserMessage::addArgument(m, qint64(-42), lumora::ArgInt);
    UserMessage::addArgument(m, qint64(4000000000LL), lumora::ArgUInt);
    UserMessage::addArgument(m, qint64(-7), lumora::ArgLong);
    UserMessage::addArgument(m, 2.5);
    UserMessage::addArgument(m, QStringLiteral("sixth is ignored"));
    UserMessage::queue(m);
    auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("A=Q B=-42 C=4000000000 D=-7 E=2.500000"));

    m = UserMessage::build(200, QString(), lumora::Severity::Information);
    UserMessage::addArgument(m, qint64(4294967295LL), lumora::ArgULong);
    UserMessage::addArgument(m, QStringLiteral("text"));
    UserMessage::addArgument(m, qint64(16044), lumora::ArgStringId);
    UserMessage::addArgument(m, qint64(5), 99); // unknown kind: empty text
    UserMessage::queue(m);
    boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    // The fifth argument is missing: an empty text.
    EXPECT_EQ(boxes[0].text, QStringLiteral("A=4294967295 B=text C=No image D= E="));
}

TEST_F(UserMessageTest, LiteralTextsAndMissingArguments)
{
    MessageCapture capture;
    UserMessage::post(QStringLiteral("Plain %1 text"), lumora::Severity::Warning);
    UserMessage::post(201, lumora::Severity::Information);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("only \n\nPlain  text"));
    EXPECT_EQ(boxes[0].helpContext, 201);
}

TEST_F(UserMessageTest, MessagesEndingInALineBreakGetOneBlankLine)
{
    MessageCapture capture;
    UserMessage::post(QStringLiteral("second"), lumora::Severity::Information);
    UserMessage::post(QStringLiteral("first\n"), lumora::Severity::Information);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("first\n\nsecond"));
}

TEST_F(UserMessageTest, FlushWithNothingWaitingShowsNothing)
{
    MessageCapture capture;
    EXPECT_TRUE(capture.take().empty());
}

TEST_F(UserMessageTest, PostingWithoutMemoryStillQueuesReservedMessages)
{
    MessageCapture capture;
    const QString arg = QStringLiteral("out of memory while loading");
    ASSERT_GE(UserMessage::freeCount(), UserMessage::InitialFree);
    g_failAllocations = true;
    for (int i = 0; i < UserMessage::InitialFree; ++i)
        UserMessage::post(16009, arg, lumora::Severity::Error);
    const int waiting = UserMessage::waitingCount();
    g_failAllocations = false;
    EXPECT_EQ(waiting, UserMessage::InitialFree);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.count(arg), UserMessage::InitialFree);
    // Shown messages go back to the free list for the next failure.
    EXPECT_GE(UserMessage::freeCount(), UserMessage::InitialFree);
}

TEST_F(UserMessageTest, LongTextsAreCutToTheirRoom)
{
    MessageCapture capture;
    UserMessage::post(201, QString(1000, QLatin1Char('x')), lumora::Severity::Information);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("only ") + QString(UserMessage::TextRoom, QLatin1Char('x')));
}

TEST_F(UserMessageTest, MessagesOfAWorkerThreadAreHeldUntilQueuedHere)
{
    MessageCapture capture;
    const int freeBefore = UserMessage::freeCount();
    UserMessage::Hold hold;
    std::thread worker([&] {
        UserMessage::Hold::Scope scope(hold);
        for (int i = 1; i <= 9; ++i)
            UserMessage::post(202, i, lumora::Severity::Warning);
    });
    worker.join();
    // Nothing reached this thread's queue or its free list.
    EXPECT_EQ(UserMessage::waitingCount(), 0);
    EXPECT_EQ(UserMessage::freeCount(), freeBefore);
    EXPECT_EQ(hold.count(), UserMessage::MaxQueued);
    EXPECT_TRUE(capture.take().empty());

    hold.queueHeld();
    EXPECT_EQ(hold.count(), 0);
    const auto boxes = capture.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, messagesNewestFirst(8));
    EXPECT_EQ(boxes[0].severity, lumora::Severity::Warning);

    // A hold given up without queueing shows nothing.
    {
        UserMessage::Hold dropped;
        std::thread other([&] {
            UserMessage::Hold::Scope scope(dropped);
            UserMessage::post(103, lumora::Severity::Error);
        });
        other.join();
    }
    UserMessage::flush();
    EXPECT_TRUE(capture.take().empty());
}

} // namespace
