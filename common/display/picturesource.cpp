#include "display/picturesource.h"

#include "database/database.h"
#include "store/albumpicset.h"
#include "store/dbreport.h"
#include "store/picinfoset.h"
#include "store/vtpicset.h"

namespace lumora {

PictureSource::PictureSource(QObject *parent) : QObject(parent) {}

PictureSource::~PictureSource()
{
    close();
}

bool PictureSource::open(const QString &path)
{
    close();
    m_path = path;
    auto db = std::make_unique<Database>();
    try {
        db->open(path);
    } catch (...) {
        reportDatabaseError(std::current_exception());
        m_path.clear();
        return false;
    }
    m_db = std::move(db);
    m_vtPics = std::make_unique<CVTPicSet>(m_db.get());
    m_picInfo = std::make_unique<CPicInfoSet>(m_db.get());
    m_albumPics = std::make_unique<CAlbumPicSet>(m_db.get());
    m_cache = std::make_unique<PictureCache>(m_db.get(), m_vtPics.get());
    m_cache->setDisplayMode(m_displayMode.flags, m_displayMode.width, m_displayMode.height);
    if (m_clock)
        m_cache->setClock(m_clock);
    m_cache->setSourceRestoredCallback([this] { emit picturesRestored(); });
    m_decoder = std::make_unique<PictureDecoder>(m_cache.get());
    connect(m_decoder.get(), &PictureDecoder::decoded, this, &PictureSource::pictureDecoded);
    connect(m_decoder.get(), &PictureDecoder::arrived, this, &PictureSource::pictureArrived);
    return true;
}

void PictureSource::close()
{
    m_decoder.reset();
    m_cache.reset();
    m_picInfo.reset();
    m_albumPics.reset();
    m_vtPics.reset();
    if (m_db) {
        m_db->close();
        m_db.reset();
    }
    m_path.clear();
}

bool PictureSource::isOpen() const
{
    return m_db && m_db->isOpen();
}

CPicData *PictureSource::getCachedPicture(const QString &picId)
{
    return m_cache ? m_cache->lookup(picId) : nullptr;
}

void PictureSource::setDisplayMode(int flags, int width, int height)
{
    m_displayMode = {flags, width, height};
    if (m_cache)
        m_cache->setDisplayMode(flags, width, height);
}

void PictureSource::emptyCache()
{
    if (m_cache)
        m_cache->empty();
}

void PictureSource::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
    if (m_cache && m_clock)
        m_cache->setClock(m_clock);
}

void PictureSource::requestPictures(const QStringList &picIds)
{
    if (m_decoder)
        m_decoder->want(picIds);
}

bool PictureSource::isPictureWanted(const QString &picId) const
{
    return m_decoder && m_decoder->isWanted(picId);
}

int PictureSource::wantedCount() const
{
    return m_decoder ? m_decoder->wantedCount() : 0;
}

bool PictureSource::isPictureRequested(const QString &picId) const
{
    return m_decoder && m_decoder->isRequested(picId);
}

PictureDecoder::Prefetch PictureSource::prefetchPicture(const QString &picId)
{
    return m_decoder ? m_decoder->prefetch(picId) : PictureDecoder::Prefetch::Stopped;
}

bool PictureSource::isPrefetching() const
{
    return m_decoder && m_decoder->isPrefetching();
}

void PictureSource::finishDecoding()
{
    if (m_decoder)
        m_decoder->finishAll();
}

} // namespace lumora
