#include "store/picturecache.h"

namespace lumora {

qsizetype CPictureCache::configuredBudget()
{
    return kDefaultBudget;
}

QString CPictureCache::defaultPlaceholderResource()
{
    return QStringLiteral(":/album/11000-placeholder-132x132.png");
}

CPictureCache::CPictureCache(CDatabase *db, CVTPicSet *pictures, const QString &)
    : m_db(db), m_pictures(pictures)
{}

CPictureCache::~CPictureCache() = default;

void CPictureCache::setImageReader(ImageReader reader)
{
    m_reader = std::move(reader);
}

void CPictureCache::setAvailabilityProbe(AvailabilityProbe probe)
{
    m_probe = std::move(probe);
}

CPicData *CPictureCache::lookup(const QString &)
{
    return nullptr;
}

bool CPictureCache::load(const QString &)
{
    return false;
}

bool CPictureCache::contains(const QString &picId) const
{
    return m_entries.contains(picId);
}

bool CPictureCache::isLoaded(const QString &) const
{
    return false;
}

void CPictureCache::remove(const QString &) {}

void CPictureCache::empty() {}

void CPictureCache::setDisplayMode(int flags, int width, int height)
{
    m_mode = {flags, width, height};
}

CPicData *CPictureCache::placeholder()
{
    return nullptr;
}

void CPictureCache::setBudget(qsizetype bytes)
{
    m_budget = bytes;
}

bool CPictureCache::isNearlyFull() const
{
    return false;
}

bool CPictureCache::recheckSource()
{
    return true;
}

void CPictureCache::setSourceRestoredCallback(std::function<void()> callback)
{
    m_restored = std::move(callback);
}

void CPictureCache::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

} // namespace lumora
