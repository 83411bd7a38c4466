#pragma once

// The picture cache: decoded pictures sized for the screen, kept within a byte budget and
// evicted least recently used first. The album document and the slide show each own one.
//
// Pointers handed out (lookup(), placeholder()) stay valid until the cache next changes: the
// next lookup that loads, load(), remove(), empty() or setDisplayMode(). Draw with them at once.

#include "imaging/usermessage.h"
#include "store/picdata.h"

#include <QString>

#include <functional>
#include <memory>
#include <unordered_map>

namespace lumora {

class Database;
class CVTPicSet;

// Bits of the display mode.
enum DisplayFlag : int
{
    DisplayUseThumbnail = 1,   // try stored image 2 first
    DisplayPrepare = 2,        // prepare for the screen (CPicData::prepareForDisplay)
    DisplayPrepareOption = 4,  // prepareForDisplay's option
    DisplayShrink = 8,         // shrink to fit the target size when larger
    DisplayShrinkQuality = 16, // shrink by resampling instead of the plain resize
    DisplayNoPlaceholder = 32, // keep no placeholder: unreadable pictures give nothing
};

struct DisplayMode
{
    int flags = 0;
    int width = 0;
    int height = 0;
    bool operator==(const DisplayMode &other) const = default;
};

// The stored image numbers.
inline constexpr int kStoredPicture = 0;
inline constexpr int kStoredThumbnail = 2;

class PictureCache
{
public:
    static constexpr qsizetype kDefaultBudget = 1000000;
    // Settings "Settings"/"PictureCacheBytes": a larger budget for big screens; values below
    // the default are ignored.
    static qsizetype configuredBudget();
    static QString defaultPlaceholderResource();

    // What reading a stored image gave.
    enum class ReadResult
    {
        Read,    // the call succeeded; the picture may be empty (no such image)
        Invalid, // the stored data of this picture does not fit together (reported)
        Failed,  // the database failed (reported once per incident, see below)
    };
    using ImageReader = std::function<ReadResult(const QString &picId, int image, CPicData &out)>;
    // Whether the database answers at all; asked without any message after a read failed.
    using AvailabilityProbe = std::function<bool()>;

    // Reads through `pictures` on `db` (either may be null: nothing can then be read). The
    // placeholder is loaded from the resource (empty: the album's placeholder picture).
    PictureCache(Database *db, CVTPicSet *pictures, const QString &placeholderResource = {});
    ~PictureCache();
    PictureCache(const PictureCache &) = delete;
    PictureCache &operator=(const PictureCache &) = delete;

    // Reads a stored image through the reader. A database failure is reported only when a read
    // has succeeded since the last one was reported, so a lost database is reported once.
    ReadResult readStored(const QString &picId, int image, CPicData &out);
    // The same rule for the other reads of a document (picture records).
    void reportSourceFailure(std::exception_ptr error);
    void noteSourceSuccess() { m_failureReported = false; }

    // Replaces the stored-image reader and the probe (tests, other sources).
    void setImageReader(ImageReader reader);
    void setAvailabilityProbe(AvailabilityProbe probe);

    // Lookup for use: the cached picture, loading it on a miss. An unreadable picture gives
    // the placeholder (nullptr with DisplayNoPlaceholder). nullptr also while another load
    // runs (re-entered from a message shown during the load).
    CPicData *lookup(const QString &picId);
    // Loads the picture into the cache unless it is there; true when it was loaded now.
    bool load(const QString &picId);
    // Loading in three steps, so that a caller can decode on another thread: beginLoad() reads
    // the stored data on this thread, finishLoad() decodes, shrinks and prepares it on any
    // thread (it touches nothing of the cache), and completeLoad(), back on this thread,
    // caches the result unless the cache changed meanwhile (emptied, another display mode, the
    // picture removed).
    struct PendingLoad
    {
        QString picId;
        CPicData picture;
        DisplayMode mode;
        int screenDepth = 0;
        quint64 generation = 0;
        bool readable = false;
        // Decoding must stay on this thread (a file reference may ask for its disk).
        bool needsThisThread() const { return picture.kind() == PicKindFile; }
        // What decoding posted, queued for the user when the load completes.
        std::unique_ptr<UserMessage::Hold> messages;
    };
    // False when there is nothing to load: the picture is cached, another load runs or the
    // database does not answer (lookup() then answers as it would).
    bool beginLoad(const QString &picId, PendingLoad &load);
    static void finishLoad(PendingLoad &load);
    // True when the load was cached; false when the cache changed meanwhile or holds the
    // picture already (from a load of its own).
    bool completeLoad(PendingLoad &load);

    // Cached (loaded or not), without counting a use.
    bool contains(const QString &picId) const;
    // Cached and readable.
    bool isLoaded(const QString &picId) const;
    // Drops the picture's entry (its image changed).
    void remove(const QString &picId);
    void empty();

    // A different mode empties the cache and prepares the placeholder anew.
    void setDisplayMode(int flags, int width, int height);
    const DisplayMode &displayMode() const { return m_mode; }

    // The placeholder prepared for the mode, or the raw one when that has no image; nullptr
    // with DisplayNoPlaceholder.
    CPicData *placeholder();

    // Whether what decoding posts (an engine error, "Error decompressing image data.") reaches
    // the user; the slide show passes over pictures it cannot decode without a word. Database
    // failures are reported either way. Shown unless changed.
    void setDecodeMessagesShown(bool shown) { m_decodeMessagesShown = shown; }
    bool decodeMessagesShown() const { return m_decodeMessagesShown; }

    qsizetype budget() const { return m_budget; }
    void setBudget(qsizetype bytes);
    qsizetype used() const { return m_used; }
    int count() const { return int(m_entries.size()); }
    quint32 useCounter() const { return m_useCounter; }
    // At least one entry, and less than three average entries of room left.
    bool isNearlyFull() const;

    // True after a read failed in the database: until it answers again (asked at most once a
    // second), lookups give the placeholder without reading and cache nothing, so a lost
    // database shows its report once instead of once per picture.
    bool isSourceUnavailable() const { return m_unavailable; }
    // Asks the database now; true when it answers (and clears the unavailable state).
    bool recheckSource();
    // Another reader (the picture records) found the database not answering.
    void markSourceUnavailable();
    // True while the database does not answer; asks it again when a second has passed.
    bool sourceBlocked();
    // Called when the database answers again after being unavailable.
    void setSourceRestoredCallback(std::function<void()> callback);
    // Clock for the once-a-second recheck (milliseconds; tests replace it).
    void setClock(std::function<qint64()> clock);

private:
    struct Entry
    {
        CPicData picture;
        bool loaded = false;
        quint32 lastUse = 0;
    };

    enum class Fill
    {
        Loaded,
        Unreadable,
        SourceLost,
    };
    Fill fill(const QString &picId, CPicData &picture);
    Fill readForFill(const QString &picId, CPicData &picture);
    Fill sourceLost();
    bool readImage(const QString &picId, int image, CPicData &out, ReadResult &result);
    static void finishPicture(const DisplayMode &mode, CPicData &picture, int screenDepth = 0);
    void makeRoom(qsizetype size);
    void insert(const QString &picId, std::unique_ptr<Entry> entry);
    Entry *loadEntry(const QString &picId);
    void preparePlaceholder();
    static qsizetype sizeOf(const CPicData &picture);

    Database *m_db = nullptr;
    CVTPicSet *m_pictures = nullptr;
    ImageReader m_reader;
    AvailabilityProbe m_probe;
    std::function<void()> m_restored;
    std::function<qint64()> m_clock;

    std::unordered_map<QString, std::unique_ptr<Entry>> m_entries;
    qsizetype m_budget = kDefaultBudget;
    qsizetype m_used = 0;
    quint32 m_useCounter = 0;
    // Changes whenever a picture in flight may no longer be cached (see completeLoad()).
    quint64 m_generation = 0;
    DisplayMode m_mode;
    CPicData m_placeholderRaw;
    CPicData m_placeholder;
    bool m_loading = false;
    bool m_unavailable = false;
    bool m_failureReported = false;
    bool m_decodeMessagesShown = true;
    qint64 m_lastProbe = 0;
};

} // namespace lumora
