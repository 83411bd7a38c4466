#include "slide/slidedoc.h"

#include "display/picturecache.h"
#include "platform/stringtable.h"
#include "store/albumpicset.h"
#include "store/albumset.h"
#include "store/dbreport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace lumora {

namespace {

constexpr int kStringNone = 103; // "(none)"

// A wait cursor for the length of an operation, when there is a screen to show it on.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_shown;
};

CSlideDoc::OptionsRunner &optionsOverride()
{
    static CSlideDoc::OptionsRunner runner;
    return runner;
}

// The whole screen in device pixels, so that a picture is never shrunk below what it shows.
QSize primaryScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QSize(1024, 768);
    return screen->size() * screen->devicePixelRatio();
}

} // namespace

CSlideDoc::CSlideDoc(QObject *parent)
    : QObject(parent), m_source(std::make_unique<PictureSource>()), m_props(this)
{}

CSlideDoc::~CSlideDoc()
{
    m_pictures.clear();
    m_source->close();
}

bool CSlideDoc::newDocument()
{
    clear();
    setTitle(str(kStringNone));
    m_props.load();
    return true;
}

void CSlideDoc::clear()
{
    emit cleared();
    m_source->close();
    m_pictures.clear();
    m_albumId.clear();
    setTitle(QString());
}

void CSlideDoc::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    emit titleChanged(m_title);
}

bool CSlideDoc::isDatabaseOpen() const
{
    return m_source->isOpen();
}

CSlideDoc::ShowResult CSlideDoc::showAlbum(const QString &databasePath, const QString &albumId,
                                           const QString &albumName, const QSize &screen)
{
    WaitCursor wait;
    if (!newDocument())
        return ShowResult::NotCleared;
    if (!m_source->open(databasePath) || !loadAlbum(albumId)) {
        // Nothing half loaded stays: the document does not answer to the album it was asked for.
        newDocument();
        return ShowResult::Failed;
    }
    m_screen = screen.isEmpty() ? primaryScreenSize() : screen;
    m_source->emptyCache();
    m_source->setDisplayMode(kDisplayFlags, m_screen.width(), m_screen.height());
    // The budget was made for thumbnails; at today's screen sizes one picture alone exceeds it,
    // and each picture read ahead would push out the one on screen.
    if (PictureCache *cache = m_source->cache()) {
        // Pictures that cannot be decoded are passed over without a word.
        cache->setDecodeMessagesShown(false);
        const qsizetype screenPicture = qsizetype(m_screen.width()) * m_screen.height() * 4;
        cache->setBudget(qMax(cache->budget(), kScreenPicturesCached * screenPicture));
    }
    setTitle(albumName.isEmpty() ? str(kStringNone) : albumName);
    emit showRequested();
    return ShowResult::Shown;
}

bool CSlideDoc::loadAlbum(const QString &albumId)
{
    try {
        // The album must exist: an unknown identifier is a failure, not an empty show. It is
        // compared as the database compares text; the album's own spelling is kept.
        CAlbumSet albums(m_source->database(), CAlbumSet::Binding::NamesOnly);
        albums.setFilter(QStringLiteral("[ALBUMID] = ? COLLATE LUMORA_NOCASE"));
        albums.setSort(QString());
        albums.setParameters({albumId});
        albums.openOrRequery();
        if (albums.isEOF())
            return false;
        while (!albums.isEOF() && albums.albumId() != albumId)
            albums.moveNext();
        if (albums.isEOF())
            albums.moveFirst();
        m_albumId = albums.albumId();
        albums.close();

        CAlbumPicSet *links = m_source->albumPicSet();
        links->doOpenAlbum(m_albumId);
        for (; !links->isEOF(); links->moveNext())
            m_pictures << links->picId();
        links->close();
    } catch (...) {
        reportDatabaseError(std::current_exception());
        m_pictures.clear();
        m_albumId.clear();
        return false;
    }
    return true;
}

CPicData *CSlideDoc::picture(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    const QString &picId = m_pictures[index];
    // Read ahead and on its way: waiting for the rest of that decoding is shorter than doing it
    // all again here.
    if (m_source->isPictureRequested(picId))
        m_source->finishDecoding();
    return m_source->getCachedPicture(picId);
}

bool CSlideDoc::isCached(int index) const
{
    const PictureCache *cache = m_source->cache();
    return cache && index >= 0 && index < count() && cache->contains(m_pictures[index]);
}

bool CSlideDoc::isLoaded(int index) const
{
    const PictureCache *cache = m_source->cache();
    return cache && index >= 0 && index < count() && cache->isLoaded(m_pictures[index]);
}

PictureDecoder::Prefetch CSlideDoc::prefetch(int index)
{
    if (index < 0 || index >= count())
        return PictureDecoder::Prefetch::Stopped;
    return m_source->prefetchPicture(m_pictures[index]);
}

bool CSlideDoc::putProperties(QObject *object)
{
    auto *props = qobject_cast<CSlideProps *>(object);
    if (!props)
        return false;
    m_props.setValues(props->values());
    m_props.save();
    return true;
}

void CSlideDoc::setOptionsRunner(OptionsRunner runner)
{
    optionsOverride() = std::move(runner);
}

void CSlideDoc::runOptions(QWidget *owner)
{
    emit stopRequested();
    SlideShowSettings values = m_props.values();
    bool accepted = false;
    if (optionsOverride()) {
        accepted = optionsOverride()(owner, values);
    } else {
        SlideShowOptionsDialog dialog(owner, &values);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return;
    m_props.setValues(values);
    m_props.save();
    emit settingsChanged();
}

void CSlideDoc::requestClose()
{
    emit closeRequested();
    if (QWidget *window = m_mainWindow) {
        QPointer<QWidget> guarded(window);
        QMetaObject::invokeMethod(
            window,
            [guarded] {
                if (guarded)
                    guarded->close();
            },
            Qt::QueuedConnection);
        return;
    }
    QCoreApplication::exit(0);
}

} // namespace lumora
