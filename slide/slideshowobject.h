#pragma once

// Lumora.SlideShow: the slide show's automation object. Other programs read and put back its
// settings (Properties, a CSlideProps served beside it), tell it which album to show and close
// it. Each object is a slide process of its own; the first one also owns the class's
// active-object name.
//
// The members are those of the class's dispatch table, in its order.

#include "platform/automation.h"
#include "platform/automationserver.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumora {

class CSlideDoc;

class SlideShowObject : public ServedObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.SlideShow")
    Q_PROPERTY(QString AlbumID READ albumId)
    Q_PROPERTY(lumora::AutomationRef Properties READ properties WRITE setProperties)

public:
    // server: where the callers are noted and the settings object is served (may be null in
    // tests that call the members directly; Properties is then null).
    SlideShowObject(CSlideDoc *document, AutomationServer *server, QObject *parent = nullptr);

    // Empty while no album is shown and once the program is ending.
    QString albumId() const;
    // get: the settings object. put: when the reference names this program's own settings
    // object, its values are kept and saved; any other object changes nothing.
    AutomationRef properties() const;
    void setProperties(const AutomationRef &ref);

public slots:
    // Marks the program as ending and asks the window to close; every later call is refused.
    void Close();
    // Shows the window and brings it to the front; S_OK.
    quint32 Activate();
    // New document, the database, the album's pictures, the window full screen and the show
    // started. S_OK (an album without a readable picture then ends the program at once);
    // E_FAIL when the database cannot be opened or the album cannot be read (nothing is shown);
    // E_UNEXPECTED when the document cannot be cleared (a ShowAlbum is still running).
    quint32 ShowAlbum(const QString &databasePath, const QString &albumId,
                      const QString &albumName);

private:
    QPointer<CSlideDoc> m_document;
    int m_showDepth = 0;
};

} // namespace lumora
