#pragma once

// Lumora.Library: the shelf's automation object. Album windows opened from the shelf hold it as
// their controller and call back to search across albums; a second start of the shelf asks it
// to come forward. The members are those of the class's dispatch table, in its order. Handlers
// answer at once: the search is queued and runs after the answer.

#include <QDBusContext>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace lumora {

class AutomationServer;
class CShelfDoc;

class CLibrary : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.Library")

public:
    // window: the shelf's main window (brought forward by Activate, the owner of the search's
    // windows). server: where callers are noted (may be null in tests).
    CLibrary(CShelfDoc *document, QWidget *window, AutomationServer *server,
             QObject *parent = nullptr);

public slots:
    // E_BUSY while a search runs or is queued; E_FAIL without an open database. Otherwise
    // the album name (ignoring case; an unknown name searches all albums) becomes the album
    // searched, the search is queued and S_OK answered.
    quint32 SearchAlbums(const QString &keywords, bool matchAll, const QString &albumName);
    // Shows the shelf's window and brings it to the front; S_OK.
    quint32 Activate();

private:
    void noteCaller();

    QPointer<CShelfDoc> m_document;
    QPointer<QWidget> m_window;
    QPointer<AutomationServer> m_server;
};

} // namespace lumora
