#include "database/orderkey.h"

#include "storetest.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace lumora;

namespace {

enum class Op
{
    After,
    Before,
    Between,
};

struct KeyCase
{
    const char *what;
    Op op;
    QString a;
    QString b; // hi for Between
    int max;
    bool ok;
    QString expected;
};

QString letters(int n, char c)
{
    return QString(n, QLatin1Char(c));
}

bool onlyLetters(const QString &key)
{
    for (QChar c : key) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z'))
            return false;
    }
    return true;
}

} // namespace

TEST(OrderKey, Cases)
{
    const QString b19 = letters(19, 'b');
    const QString b20 = letters(20, 'b');
    const std::vector<KeyCase> cases = {
        {"first key of an empty list", Op::After, "", "", 20, true, "bbbbb"},
        {"append after the first", Op::After, "bbbbb", "", 20, true, "bbbbc"},
        {"append up to z", Op::After, "bbbby", "", 20, true, "bbbbz"},
        {"carry over z", Op::After, "bbbbz", "", 20, true, "bbbcb"},
        {"carry over several z", Op::After, "bcz", "", 20, true, "bdb"},
        {"all z grows by one letter", Op::After, "zzzzz", "", 20, true, "zzzzzb"},
        {"all z at full length has no successor", Op::After, letters(20, 'z'), "", 20, false, ""},
        {"20 letters keep their length", Op::After, b19 + "z", "", 20, true,
         letters(18, 'b') + "cb"},
        {"first key in front of nothing", Op::Before, "", "", 20, true, "zzzzz"},
        {"lower the last letter", Op::Before, "bbbbc", "", 20, true, "bbbbb"},
        {"in front of bbbbb", Op::Before, "bbbbb", "", 20, true, "bbbbaz"},
        {"in front of bbbbaz", Op::Before, "bbbbaz", "", 20, true, "bbbbay"},
        {"a trailing a is dropped", Op::Before, "bbbba", "", 20, true, "bbbb"},
        {"20 letters ending in b drop the b", Op::Before, b20, "", 20, true, b19},
        {"one letter a cannot be lowered", Op::Before, "a", "", 20, false, ""},
        {"one letter b at full length cannot be lowered", Op::Before, "b", "", 1, false, ""},
        {"one letter b takes a and z", Op::Before, "b", "", 20, true, "az"},
        {"between neighbours", Op::Between, "bbbbb", "bbbbc", 20, true, "bbbbbb"},
        {"between a key and its extension", Op::Between, "bbbbb", "bbbbbb", 20, true, "bbbbbab"},
        {"room after lo", Op::Between, "bbbbb", "bbbbd", 20, true, "bbbbc"},
        {"no lo: in front", Op::Between, "", "bbbbb", 20, true, "bbbbaz"},
        {"no hi: after", Op::Between, "bbbbb", "", 20, true, "bbbbc"},
        {"neither side: in front of nothing", Op::Between, "", "", 20, true, "zzzzz"},
        {"nothing lies between x and xa", Op::Between, "bbbbb", "bbbbba", 20, false, ""},
        {"equal neighbours", Op::Between, "bbbbb", "bbbbb", 20, false, ""},
        {"19 letters leave no position", Op::Between, b19, b19 + "b", 20, false, ""},
    };
    for (const KeyCase &c : cases) {
        QString result = QStringLiteral("junk");
        bool ok = false;
        switch (c.op) {
        case Op::After:
            ok = orderKeyAfter(c.a, c.max, result);
            break;
        case Op::Before:
            ok = orderKeyBefore(c.a, c.max, result);
            break;
        case Op::Between:
            ok = orderKeyBetween(c.a, c.b, c.max, result);
            break;
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
        if (ok && c.op == Op::After) {
            EXPECT_GT(result, c.a) << c.what;
        }
        if (ok && c.op == Op::Before && !c.a.isEmpty()) {
            EXPECT_LT(result, c.a) << c.what;
        }
    }
}

TEST(OrderKey, AppendingFromAnEmptyListRunsBtoZThenCarries)
{
    QString key;
    std::vector<QString> keys;
    for (int i = 0; i < 27; ++i) {
        QString next;
        ASSERT_TRUE(orderKeyAfter(key, kOrderKeyMaxLength, next));
        keys.push_back(next);
        key = next;
    }
    EXPECT_EQ(keys.front(), QStringLiteral("bbbbb"));
    EXPECT_EQ(keys[24], QStringLiteral("bbbbz"));
    EXPECT_EQ(keys[25], QStringLiteral("bbbcb"));
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(keys[i - 1], keys[i]);
}

// Thousands of rows placed at random, with a hot spot where rows keep being placed in front of
// the same row so the keys grow until they run out of room. When no key fits, the list's keys
// are spread out again and the row is placed then.
TEST(OrderKey, RandomPlacementStaysStrictlyOrderedWithinTwentyLetters)
{
    std::mt19937 random(20240611);
    std::vector<QString> keys;
    int respaced = 0;
    for (int n = 0; n < 6000; ++n) {
        const int size = int(keys.size());
        int pos;
        switch (random() % 4) {
        case 0:
            pos = size; // append
            break;
        case 1:
            pos = std::min(size, 1); // always directly behind the first row
            break;
        default:
            pos = size ? int(random() % unsigned(size + 1)) : 0;
            break;
        }
        const QString lo = pos > 0 ? keys[size_t(pos - 1)] : QString();
        const QString hi = pos < size ? keys[size_t(pos)] : QString();
        QString key;
        if (!orderKeyBetween(lo, hi, kOrderKeyMaxLength, key)) {
            const QStringList spread = spreadOrderKeys(size);
            keys.assign(spread.begin(), spread.end());
            ++respaced;
            const QString lo2 = pos > 0 ? keys[size_t(pos - 1)] : QString();
            const QString hi2 = pos < size ? keys[size_t(pos)] : QString();
            ASSERT_TRUE(orderKeyBetween(lo2, hi2, kOrderKeyMaxLength, key))
                << "after spreading, between " << lo2.toStdString() << " and " << hi2.toStdString();
            if (!lo2.isEmpty()) {
                ASSERT_LT(lo2, key);
            }
            if (!hi2.isEmpty()) {
                ASSERT_LT(key, hi2);
            }
        } else {
            if (!lo.isEmpty()) {
                ASSERT_LT(lo, key) << "between " << lo.toStdString() << " and " << hi.toStdString();
            }
            if (!hi.isEmpty()) {
                ASSERT_LT(key, hi) << "between " << lo.toStdString() << " and " << hi.toStdString();
            }
        }
        ASSERT_LE(key.size(), kOrderKeyMaxLength);
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(onlyLetters(key)) << key.toStdString();
        keys.insert(keys.begin() + pos, key);
    }
    for (size_t i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1], keys[i]);
    // The hot spot must have driven the keys to their limit, or the repair path went untested.
    EXPECT_GT(respaced, 0);
}

TEST(OrderKey, SpreadKeysAscendWithRoomAroundThem)
{
    for (int count : {1, 2, 25, 1000, 100000, 400000}) {
        const QStringList keys = spreadOrderKeys(count);
        ASSERT_EQ(keys.size(), count);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            ASSERT_LE(keys[i].size(), kOrderKeyMaxLength);
            ASSERT_TRUE(onlyLetters(keys[i]));
            if (i) {
                ASSERT_LT(keys[i - 1], keys[i]);
            }
        }
        QString key;
        EXPECT_TRUE(orderKeyBefore(keys.front(), kOrderKeyMaxLength, key));
        EXPECT_TRUE(orderKeyAfter(keys.back(), kOrderKeyMaxLength, key));
        EXPECT_GT(key, keys.back());
        if (count > 1) {
            // Several rows fit between any two neighbours before the keys have to grow.
            QString lo = keys[0];
            for (int k = 0; k < 8; ++k) {
                ASSERT_TRUE(orderKeyBetween(lo, keys[1], kOrderKeyMaxLength, key));
                EXPECT_EQ(key.size(), keys[0].size()) << count;
                lo = key;
            }
        }
    }
}
