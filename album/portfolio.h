#pragma once

// Lumora.Portfolio: the album window's automation object. Other programs tell it which album of
// which database to show, ask it to search for pictures, report pictures they changed and
// close it. Each object is an album process of its own (its window and document).
//
// The members are those of the class's dispatch table, in its order. Handlers answer at once:
// long work (the file search) is queued as a deferred request and runs after the answer.

#include "platform/automation.h"
#include "platform/automationserver.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumora {

class CAlbumDoc;

class CPortfolio : public ServedObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.Portfolio")
    Q_PROPERTY(QString AlbumID READ albumId)

public:
    // server: where the callers and the controller are noted (may be null in tests that call
    // the members directly).
    CPortfolio(CAlbumDoc *document, AutomationServer *server, QObject *parent = nullptr);

    QString albumId() const;
    CAlbumDoc *document() const { return m_document; }

public slots:
    // Controller (write only): the object that drives this album; a null reference clears it.
    void SetController(const lumora::AutomationRef &controller);
    // Marks the document unmodified and asks the window to close. From then on the program is
    // ending: every later call is refused (RPC_E_DISCONNECTED, or ignored when it answers
    // nothing), so that calls still in flight cannot show the window again or keep the program,
    // and AlbumID is empty, so the window is no longer found by its key. The same holds once the
    // server has withdrawn (the user closed the window).
    void Close();
    // Shows the window and brings it to the front; S_OK.
    quint32 Activate();
    // New document, the database, the album, the window shown, the views reloaded. S_OK;
    // E_FAIL when the database or the album cannot be read; E_UNEXPECTED when the document
    // cannot be cleared (a search is adding pictures to it).
    quint32 LoadAlbum(const QString &databasePath, const QString &albumId);
    // Queues a file search (deferred request 0) and answers S_OK at once; E_BUSY while an
    // acquisition runs or is queued. Without an album loaded (no database open) Notify,
    // SearchAddFiles and SelectPicture answer E_FAIL and change nothing.
    quint32 SearchAddFiles(const QString &folder, bool includeSubfolders, bool referToFiles,
                           bool storeThumbnails, bool addToAlbum, bool showResultSummary);
    // 0 renamed, 1 added, 2 removed, 3 changed; E_INVALIDARG for other codes.
    quint32 Notify(qint16 code, const QString &text, quint32 crcImage0, quint32 crcImage2);
    // Prints the album as "Print Album..." does (deferred request 4, so the answer comes first):
    // S_OK; E_UNEXPECTED without an album loaded or without a window.
    quint32 PrintAlbum();
    // The views select the picture; E_FAIL when it is not in the list.
    quint32 SelectPicture(const QString &picId);

private:
    QPointer<CAlbumDoc> m_document;
    int m_loadDepth = 0;
};

// An album window the user opened, not driven by another program: its document served on the
// program's own bus connection under no name (AutomationServer::serveUnnamed), so that the
// editors it opens can tell it what they saved. The server, with the object, is a child of
// `owner`, which must not outlive the document. Null, with the reason on standard error, when
// the object cannot be served (no session bus): editors then save without telling the album.
AutomationServer *serveForEditors(CAlbumDoc *document, QObject *owner);

} // namespace lumora
