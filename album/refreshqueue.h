#pragma once

// RefreshQueue: pictures another program has changed, waiting until the database holds what it
// said it wrote. Each entry is tried every kRetryMs: its stored image (image 2 in a thumbnail
// mode, else image 0) once it carries the expected CRC-32, and its record once it can be read;
// an entry that is still waiting after kGiveUpMs is dropped, keeping what is shown.
//
// Owned by the album document, on the user-interface thread; runs from the event loop by a timer
// of its own. Refreshing may show messages and run the event loop.

#include <QObject>

#include <functional>
#include <vector>

class QTimer;

namespace lumora {

class CAlbumDoc;
class CPicItem;

class RefreshQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kRetryMs = 250;
    static constexpr qint64 kGiveUpMs = 10000;

    // The queue reads through the document's picture cache and records.
    explicit RefreshQueue(CAlbumDoc &document);
    ~RefreshQueue() override;

    // Refreshes the item (in the document's list) once its stored image carries the CRC-32
    // (0 = any) of image 0 / image 2.
    void add(CPicItem *item, quint32 crcImage0, quint32 crcImage2);
    // The item leaves the list: its entries go.
    void drop(const CPicItem *item);
    void clear();
    int size() const { return int(m_entries.size()); }
    // One step (what the timer runs); true while entries remain.
    bool process();

    // Milliseconds for the times (tests replace it; null: the monotonic clock).
    void setClock(std::function<qint64()> clock);
    const std::function<qint64()> &clock() const { return m_clock; }
    qint64 now() const { return m_clock(); }

signals:
    // The item's image (dropped from the cache) or record changed.
    void refreshed(lumora::CPicItem *item);

private:
    struct Entry
    {
        quint64 serial = 0;
        CPicItem *item = nullptr;
        quint32 crc0 = 0;
        quint32 crc2 = 0;
        bool imageRefreshed = false;
        bool recordRefreshed = false;
        bool imageBroken = false; // the stored data cannot be put together: not read again
        qint64 giveUpTime = 0;
        qint64 nextTryTime = 0;
    };
    enum class ImageCheck
    {
        Matches,
        NotYet, // nothing stored yet, another CRC, or the database does not answer
        Broken,
    };

    ImageCheck checkStoredImage(const QString &picId, int image, quint32 crc);
    void schedule();

    CAlbumDoc &m_document;
    std::vector<Entry> m_entries;
    quint64 m_serial = 0;
    QTimer *m_timer = nullptr;
    std::function<qint64()> m_clock;
};

} // namespace lumora
