#include "database/identifiers.h"

#include <chrono>
#include <random>

#include <unistd.h>

namespace lumora {

namespace {

std::mt19937 &generator()
{
    static std::mt19937 g = [] {
        std::random_device device;
        const auto ticks = quint64(std::chrono::steady_clock::now().time_since_epoch().count());
        std::seed_seq seed{quint32(ticks), quint32(ticks >> 32), quint32(::getpid()), device(),
                           device()};
        return std::mt19937(seed);
    }();
    return g;
}

} // namespace

QString randomIdentifier(int length)
{
    std::uniform_int_distribution<int> letter(0, 25);
    QString id(length, QLatin1Char('a'));
    for (int i = 0; i < length; ++i)
        id[i] = QChar(char16_t(u'a' + letter(generator())));
    return id;
}

} // namespace lumora
