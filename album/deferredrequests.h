#pragma once

// Deferred requests: long requests other programs start through automation (a file search, an
// import, printing), which must not run inside the automation call. They are posted as events
// and run once the event loop is back, by what the acquisition and printing parts registered
// for their kind.
//
// User-interface thread only.

#include "album/docresult.h"

#include <QEvent>
#include <QVariantMap>

#include <functional>
#include <map>

class QObject;

namespace lumora {

class CAlbumDoc;

// Long requests other programs start through automation; run later from the event loop. The
// numbers are those the event carries.
enum class DeferredRequestKind : int
{
    FileSearch = 0,
    WebSearch = 1,
    CameraImport = 2,
    TwainImport = 3,
    PrintAlbum = 4,
};

// A deferred request on its way through the event loop (posted to the main window, or to the
// document when it has none). The receiver hands it to CAlbumDoc::runDeferredRequest().
class DeferredRequestEvent : public QEvent
{
public:
    DeferredRequestEvent(DeferredRequestKind kind, QVariantMap parameters);
    static QEvent::Type eventType();
    DeferredRequestKind kind() const { return DeferredRequestKind(m_kind); }
    const QVariantMap &parameters() const { return m_parameters; }

private:
    int m_kind; // the kind's number
    QVariantMap m_parameters;
};

// What runs each kind of request that a handler runs (the file search and the imports).
class DeferredRequests
{
public:
    using Handler = std::function<DocResult(CAlbumDoc &, const QVariantMap &)>;

    // An empty handler removes the kind's.
    void setHandler(DeferredRequestKind kind, Handler handler);
    // Posts the request to the receiver; it runs once the event loop is back.
    static void post(QObject *receiver, DeferredRequestKind kind, const QVariantMap &parameters);
    // Runs the handler of a kind now: NotSupported for kinds no handler runs, kinds without one
    // and numbers that name no kind.
    DocResult run(CAlbumDoc &document, DeferredRequestKind kind,
                  const QVariantMap &parameters) const;

private:
    std::map<DeferredRequestKind, Handler> m_handlers;
};

} // namespace lumora
