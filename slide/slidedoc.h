#pragma once

// CSlideDoc: the slide show of one album. It holds the album's picture list (identifiers in the
// album's order), the picture source they are read from (the database, its record sets and the
// picture cache set to prepare every picture at the screen's size) and the show's settings
// (CSlideProps). It needs no window: the view and the frame follow its signals, which stand for
// the show's update hints.
//
// Everything runs on the user-interface thread. Opening the database and reading pictures may
// show messages and so run the event loop.

#include "display/picturedecoder.h"
#include "display/picturesource.h"
#include "slide/slideprops.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace lumora {

class CPicData;

class CSlideDoc : public QObject
{
    Q_OBJECT
public:
    // The display mode of the show's pictures: prepared for the screen, shrunk to fit it, no
    // placeholder (an unreadable picture gives nothing and is skipped).
    static constexpr int kDisplayFlags = DisplayPrepare | DisplayShrink | DisplayNoPlaceholder;
    // Pictures of the screen's size the cache holds at least: the one shown, the next read
    // ahead, and the one before.
    static constexpr int kScreenPicturesCached = 3;

    explicit CSlideDoc(QObject *parent = nullptr);
    ~CSlideDoc() override;

    // ---- The album ----
    const QString &albumId() const { return m_albumId; }
    // The window title: the album name, "(none)" for a new document or an album without name.
    const QString &title() const { return m_title; }
    int count() const { return int(m_pictures.size()); }
    const QStringList &pictures() const { return m_pictures; }

    // ---- Document life ----
    // The new-document step: clears the document, titles it "(none)" and loads the settings.
    bool newDocument();
    // Stops the show and forgets its picture (cleared()), closes the database, empties the
    // list, the identifier and the title.
    void clear();

    enum class ShowResult
    {
        Shown,      // the show has started (it may end at once: no readable picture)
        NotCleared, // the document could not be cleared
        Failed,     // the database or the album could not be read (reported)
    };
    // ShowAlbum: new document, the database, the album's list, the cache emptied and set to the
    // screen's size, the title, then showRequested(). On a failure the document is left new and
    // nothing is shown. screen: the size pictures are prepared for (empty: the primary screen).
    ShowResult showAlbum(const QString &databasePath, const QString &albumId,
                         const QString &albumName, const QSize &screen = {});
    bool isDatabaseOpen() const;

    // ---- Pictures ----
    PictureSource &pictureSource() const { return *m_source; }
    // The picture at the index from the cache, loading it on a miss; nullptr when it cannot be
    // read. Valid until the cache next changes (see picturecache.h).
    CPicData *picture(int index);
    // In the cache (readable or not), and cached readable.
    bool isCached(int index) const;
    bool isLoaded(int index) const;
    // Reads the picture ahead into the cache on the decoder's threads.
    PictureDecoder::Prefetch prefetch(int index);
    QSize screenSize() const { return m_screen; }

    // ---- Settings ----
    CSlideProps *properties() { return &m_props; }
    const SlideShowSettings &settings() const { return m_props.values(); }
    // A put of Properties: only this document's own settings object is taken; its values are
    // kept and saved to the profile. False (nothing changes) for any other object.
    bool putProperties(QObject *object);
    // The Options command: stops the show (stopRequested()), runs the dialog on the settings and
    // on OK saves them and tells the views (settingsChanged()). The show is not started again.
    void runOptions(QWidget *owner);
    // Replaces the Options dialog (tests): edits the settings, false for Cancel. Empty: the
    // dialog.
    using OptionsRunner = std::function<bool(QWidget *owner, SlideShowSettings &settings)>;
    static void setOptionsRunner(OptionsRunner runner);

    // ---- Windows ----
    void setMainWindow(QWidget *window) { m_mainWindow = window; }
    QWidget *mainWindow() const { return m_mainWindow; }
    // Close: the main window is asked to close once the current event is done; without one the
    // event loop ends.
    void requestClose();

signals:
    // Show the window full screen and start the show, closing at its end (hint 1).
    void showRequested();
    // Stop the show without closing: it leaves full screen (hint 2).
    void stopRequested();
    // Stop and forget the current picture: the list is about to go (hint 3).
    void cleared();
    // The settings changed (hint 4).
    void settingsChanged();
    void titleChanged(const QString &title);
    void closeRequested();

private:
    void setTitle(const QString &title);
    bool loadAlbum(const QString &albumId);

    QString m_albumId;
    QString m_title;
    QStringList m_pictures;
    QSize m_screen;
    std::unique_ptr<PictureSource> m_source;
    CSlideProps m_props;
    QPointer<QWidget> m_mainWindow;
};

} // namespace lumora
