#pragma once

// Deferred requests: long requests other programs start through automation (a file search, an
// import, printing), which must not run inside the automation call. They are posted as events
// and run once the event loop is back, by what the acquisition and printing parts registered
// for their kind.
//
// User-interface thread only.

#include <QEvent>
#include <QVariantMap>

#include <functional>
#include <map>

class QObject;

namespace lumora {

class CAlbumDoc;

// Long requests other programs start through automation; run later from the event loop.
enum DeferredRequestKind : int
{
    RequestFileSearch = 0,
    RequestWebSearch = 1,
    RequestCameraImport = 2,
    RequestTwainImport = 3,
    RequestPrintAlbum = 4,
};

// A deferred request on its way through the event loop (posted to the main window, or to the
// document when it has none). The receiver hands it to CAlbumDoc::runDeferredRequest().
class DeferredRequestEvent : public QEvent
{
public:
    DeferredRequestEvent(int kind, QVariantMap parameters);
    static QEvent::Type eventType();
    int kind() const { return m_kind; }
    const QVariantMap &parameters() const { return m_parameters; }

private:
    int m_kind;
    QVariantMap m_parameters;
};

// What runs each kind of request that a handler runs (the file search and the imports).
class DeferredRequests
{
public:
    using Handler = std::function<quint32(CAlbumDoc &, const QVariantMap &)>;

    // An empty handler removes the kind's.
    void setHandler(int kind, Handler handler);
    // Posts the request to the receiver; it runs once the event loop is back.
    static void post(QObject *receiver, int kind, const QVariantMap &parameters);
    // Runs the handler of a kind now: E_NOTIMPL for kinds no handler runs and kinds without
    // one.
    quint32 run(CAlbumDoc &document, int kind, const QVariantMap &parameters) const;

private:
    std::map<int, Handler> m_handlers;
};

} // namespace lumora
