#include "database/orderkey.h"

namespace lumora {

bool orderKeyAfter(const QString &key, int maxLength, QString &result)
{
    if (key.isEmpty()) {
        result = QString((maxLength + 3) / 4, QLatin1Char('b'));
        return !result.isEmpty();
    }
    result = key;
    for (qsizetype i = result.size() - 1; i >= 0; --i) {
        if (result[i] < QLatin1Char('z')) {
            result[i] = QChar(result[i].unicode() + 1);
            return true;
        }
        result[i] = QLatin1Char('b');
    }
    // Only 'z' letters: the carry ran off the front. Nothing of the same length sorts after
    // such a key, but the key with one more letter does.
    if (key.size() < maxLength) {
        result = key + QLatin1Char('b');
        return true;
    }
    result.clear();
    return false;
}

bool orderKeyBefore(const QString &key, int maxLength, QString &result)
{
    if (key.isEmpty()) {
        result = QString((maxLength + 3) / 4, QLatin1Char('z'));
        return !result.isEmpty();
    }
    result = key;
    const qsizetype last = result.size() - 1;
    const QChar c = result[last];
    if (c > QLatin1Char('b')) {
        result[last] = QChar(c.unicode() - 1);
        return true;
    }
    if (c == QLatin1Char('b') && result.size() < maxLength) {
        result[last] = QLatin1Char('a');
        result += QLatin1Char('z');
        return true;
    }
    result.chop(1);
    return !result.isEmpty();
}

bool orderKeyBetween(const QString &lo, const QString &hi, int maxLength, QString &result)
{
    if (lo.isEmpty())
        return orderKeyBefore(hi, maxLength, result);
    if (hi.isEmpty())
        return orderKeyAfter(lo, maxLength, result);
    if (orderKeyAfter(lo, maxLength, result) && result < hi)
        return true;
    result = lo;
    for (qsizetype i = lo.size(); i < maxLength - 1; ++i) {
        result.truncate(i);
        result += QLatin1Char('b');
        if (result < hi)
            return true;
        result[i] = QLatin1Char('a');
    }
    result.clear();
    return false;
}

QStringList spreadOrderKeys(int count, int maxLength)
{
    // Digits 'b' to 'y' leave room in front of the first key and behind the last one; the
    // length is chosen so that some 24 free keys lie between neighbours.
    constexpr qint64 base = 24;
    QStringList keys;
    if (count <= 0)
        return keys;
    int length = 5;
    qint64 span = base * base * base * base * base;
    while (span / (qint64(count) + 1) < base && length < maxLength && length < 13) {
        ++length;
        span *= base;
    }
    keys.reserve(count);
    // span * i / (count + 1) without overflowing: span = q * (count + 1) + r.
    const qint64 places = qint64(count) + 1;
    const qint64 q = span / places;
    const qint64 r = span % places;
    for (qint64 i = 1; i <= count; ++i) {
        qint64 v = q * i + r * i / places;
        QString key(length, QLatin1Char('b'));
        for (int p = length - 1; p >= 0; --p) {
            key[p] = QChar(char16_t(u'b' + v % base));
            v /= base;
        }
        keys << key;
    }
    return keys;
}

} // namespace lumora
