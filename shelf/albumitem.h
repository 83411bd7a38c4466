#pragma once

// One album on the shelf: a copy of its VT_ALBUMS row and the connection to the album window
// (Lumora.Portfolio) that shows it. Items belong to their CShelfDoc.
//
// The window calls wait for their answers in a local event loop (platform/automation.h): the
// shelf may be re-entered meanwhile, so callers hold a QPointer to the item across them.
// User-interface thread only.

#include "platform/automation.h"
#include "store/albumset.h"

#include <QObject>
#include <QString>

namespace lumora {

class CShelfDoc;

class CAlbumItem : public QObject
{
    Q_OBJECT
public:
    CAlbumItem(CShelfDoc *document, const AlbumRecord &record);
    ~CAlbumItem() override;

    CShelfDoc *document() const { return m_document; }
    const AlbumRecord &record() const { return m_record; }
    void setRecord(const AlbumRecord &record) { m_record = record; }
    const QString &id() const { return m_record.id; }
    const QString &name() const { return m_record.name; }
    qint16 type() const { return m_record.type; }
    bool isDeletedAlbum() const;

    // The album in an album window: the connected one when it still shows this album, else a
    // running window that shows it, else a new one loaded with the album. Each is brought to
    // the front and given the controller. False when no window could be used; the message
    // "Failed to open the picture album" is then the caller's to show.
    bool openWindow(const QString &databasePath, const AutomationRef &controller);
    // The connection (null when none is attached).
    const AutomationObject &window() const { return m_window; }
    bool hasWindow() const { return !m_window.isNull(); }
    // Closes the connected window (errors are ignored) and releases the connection.
    void closeWindow();
    // Calls on the connected window; E_POINTER without one.
    quint32 notifyWindow(qint16 code, const QString &text);
    quint32 selectPicture(const QString &picId);
    quint32 printAlbum();
    quint32 searchAddFiles(const QString &folder, bool includeSubfolders, bool referToFiles,
                           bool storeThumbnails);

private:
    bool useWindow(const AutomationRef &controller);

    CShelfDoc *m_document;
    AlbumRecord m_record;
    AutomationObject m_window;
};

} // namespace lumora
