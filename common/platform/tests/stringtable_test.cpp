#include "platform/settings.h"
#include "platform/stringtable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(StringTable, SharedEntriesCarryTheirEscapes)
{
    EXPECT_EQ(lumora::str(16001), QStringLiteral("Vantre"));
    EXPECT_EQ(lumora::str(16009), QStringLiteral("Database error:\n%1"));
    EXPECT_EQ(lumora::str(16047),
              QStringLiteral("%1 directories searched\n%2 pictures added to album"));
    EXPECT_TRUE(lumora::str(9999999).isEmpty());
    EXPECT_FALSE(lumora::StringTable::contains(9999999));
}

TEST(StringTable, ProgramEntriesAddToTheSharedOnesButNeverReplaceThem)
{
    static const lumora::StringEntry table[] = {
        {103, "(none)"}, {16001, "Someone else"}, {32000, "Last"}, {0, nullptr}};
    lumora::StringTable::setProgramStrings(table, 3);
    EXPECT_EQ(lumora::str(103), QStringLiteral("(none)"));
    EXPECT_EQ(lumora::str(32000), QStringLiteral("Last"));
    EXPECT_EQ(lumora::str(16001), QStringLiteral("Vantre"));
    lumora::StringTable::setProgramStrings(nullptr, 0);
    EXPECT_TRUE(lumora::str(103).isEmpty());
}

TEST(Settings, UnreadableSettingsGiveDefaults)
{
    // scripts/run-test points XDG_CONFIG_HOME at a private folder.
    QCoreApplication::setOrganizationName(QStringLiteral("Vantre"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora Settings Test"));
    const QString dir = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Vantre");
    ASSERT_TRUE(QDir().mkpath(dir));
    // A folder where the settings file should be cannot be read (even by root).
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Lumora Settings Test.conf")));
    EXPECT_EQ(
        lumora::Settings::value(QStringLiteral("Settings"), QStringLiteral("Delay"), 5).toInt(), 5);

    // A garbled file: defaults for what it does not say.
    QFile f(dir + QStringLiteral("/Lumora Garbled.conf"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x02[[[\n=\n\xff\xfe garbage");
    f.close();
    EXPECT_EQ(lumora::Settings::valueOf(QStringLiteral("Lumora Garbled"),
                                        QStringLiteral("Settings"), QStringLiteral("Delay"), 7)
                  .toInt(),
              7);
}

} // namespace
