#include "album/deferredrequests.h"

#include "platform/statuscodes.h"

#include <QCoreApplication>

namespace lumora {

DeferredRequestEvent::DeferredRequestEvent(DeferredRequestKind kind, QVariantMap parameters)
    : QEvent(eventType()), m_kind(int(kind)), m_parameters(std::move(parameters))
{}

QEvent::Type DeferredRequestEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void DeferredRequests::setHandler(DeferredRequestKind kind, Handler handler)
{
    if (handler)
        m_handlers[kind] = std::move(handler);
    else
        m_handlers.erase(kind);
}

void DeferredRequests::post(QObject *receiver, DeferredRequestKind kind,
                            const QVariantMap &parameters)
{
    QCoreApplication::postEvent(receiver, new DeferredRequestEvent(kind, parameters));
}

DocResult DeferredRequests::run(CAlbumDoc &document, DeferredRequestKind kind,
                                const QVariantMap &parameters) const
{
    if (kind < DeferredRequestKind::FileSearch || kind > DeferredRequestKind::TwainImport)
        return DocResult::NotSupported;
    auto it = m_handlers.find(kind);
    if (it == m_handlers.end())
        return DocResult::NotSupported;
    const Handler handler = it->second; // the handler may replace itself
    return handler(document, parameters);
}

} // namespace lumora
