#pragma once

// Lumora.Picture: the editor's automation object. The album that opens one of its pictures in
// the editor creates it (a retouch process of its own), sets itself as the controller, loads the
// picture and later finds the window again by its PicID. The members are those of the class's
// dispatch table, in its order; every handler answers at once.

#include "platform/automation.h"
#include "platform/automationserver.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace lumora {

class CPicDoc;

class CPicture : public ServedObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantre.Lumora.Picture")
    Q_PROPERTY(QString PicID READ picId)

public:
    // server: where callers and the controller are noted (null in tests that call directly).
    CPicture(CPicDoc *document, AutomationServer *server, QObject *parent = nullptr);

    QString picId() const;
    CPicDoc *document() const { return m_document; }

public slots:
    // Controller (write only): told with Notify 3 after the picture was saved to the database;
    // a null reference clears it.
    void SetController(const lumora::AutomationRef &controller);
    // Clears the modified flag and closes the window (ends the program). Every later call is
    // refused, and PicID is empty, so the window is no longer found by its key.
    void Close();
    // Shows the window and brings it to the front; S_OK.
    quint32 Activate();
    // Opens the database and reads the picture: S_OK; E_FAIL when the database cannot be
    // opened or read; 0x8004000A (OLE_E_CANT_BINDTOSOURCE) when the identifier has no stored
    // picture; 0x80040007 (OLE_E_BLANK) when the stored picture holds no usable image data;
    // E_UNEXPECTED when a new document cannot be started (an operation is running).
    quint32 LoadPicture(const QString &databasePath, const QString &picId);

private:
    QPointer<CPicDoc> m_document;
    int m_loadDepth = 0;
};

} // namespace lumora
