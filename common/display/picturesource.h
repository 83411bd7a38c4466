#pragma once

// PictureSource: where the programs that show stored pictures get them from. It holds the open
// picture database with its record sets, the picture cache over it with its decoder, and the
// display mode the cache prepares pictures for. The album document owns one; the slide show
// and the editor can own one the same way.
//
// A view tells the source once which pictures its page wants (requestPictures(), replacing
// what it asked before) and receives pictureArrived() once for each of them when it can be
// looked up with getCachedPicture(). Decoding runs on the decoder's threads; everything else,
// every call and every signal, belongs to the user-interface thread. Opening, reading and
// decoding may show messages (database failures) and so run the event loop. Do not open or
// close the source from a handler of its own signals: the decoder is delivering then.

#include "display/picturecache.h"
#include "display/picturedecoder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace lumora {

class CAlbumPicSet;
class Database;
class CPicData;
class CPicInfoSet;
class CVTPicSet;

class PictureSource : public QObject
{
    Q_OBJECT

public:
    explicit PictureSource(QObject *parent = nullptr);
    ~PictureSource() override;

    // Closes the open database first; true when the new one is open with its record sets, its
    // cache (in the display mode set last) and its decoder. A failure is reported to the user.
    bool open(const QString &path);
    // Drops what is being decoded, the cache, the record sets and the connection.
    void close();
    bool isOpen() const;
    const QString &path() const { return m_path; }

    // For the owner (the document): valid while the database stays open.
    Database *database() const { return m_db.get(); }
    CPicInfoSet *picInfoSet() const { return m_picInfo.get(); }
    CAlbumPicSet *albumPicSet() const { return m_albumPics.get(); }
    CVTPicSet *vtPicSet() const { return m_vtPics.get(); }
    PictureCache *cache() const { return m_cache.get(); }

    // From the cache, loading on a miss; the placeholder for unreadable pictures; nullptr
    // without a database. Valid until the cache next changes (see picturecache.h).
    CPicData *getCachedPicture(const QString &picId);
    // The display mode (DisplayFlag bits and target size), kept across databases.
    void setDisplayMode(int flags, int width, int height);
    const DisplayMode &displayMode() const { return m_displayMode; }
    void emptyCache();
    // Milliseconds for the cache's once-a-second recheck of a lost database (tests replace it).
    void setClock(std::function<qint64()> clock);

    // ---- Picture requests ----
    // The pictures the page wants, in the order it draws them; replaces what was asked before.
    // Each arrives once through pictureArrived(), from the event loop, also one that is cached
    // already. What is in flight for an earlier request still goes into the cache.
    void requestPictures(const QStringList &picIds);
    // Asked for with requestPictures() and not arrived yet.
    bool isPictureWanted(const QString &picId) const;
    int wantedCount() const;
    // On a decoder thread now.
    bool isPictureRequested(const QString &picId) const;
    // Idle work: loads one picture nobody waits for into the cache on the decoder's threads.
    PictureDecoder::Prefetch prefetchPicture(const QString &picId);
    bool isPrefetching() const;
    // Waits for everything asked for (requested, wanted, prefetched) and caches it, emitting
    // the signals for it.
    void finishDecoding();

signals:
    // A picture asked for with requestPictures() can be looked up now.
    void pictureArrived(const QString &picId);
    // A picture decoded on the decoder's threads (wanted or prefetched) has arrived, and is
    // cached unless the cache changed meanwhile.
    void pictureDecoded(const QString &picId);
    // The database answers again after it did not: what was shown as unreadable can be read.
    void picturesRestored();

private:
    QString m_path;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<CVTPicSet> m_vtPics;
    std::unique_ptr<CPicInfoSet> m_picInfo;
    std::unique_ptr<CAlbumPicSet> m_albumPics;
    std::unique_ptr<PictureCache> m_cache;
    std::unique_ptr<PictureDecoder> m_decoder; // goes before the cache
    DisplayMode m_displayMode;
    std::function<qint64()> m_clock;
};

} // namespace lumora
