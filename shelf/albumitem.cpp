#include "shelf/albumitem.h"

#include "database/identifiers.h"
#include "shelf/shelfdoc.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>

namespace lumora {

namespace {

// A wait cursor while the windows are looked for and started, when there is a screen.
class WaitCursor
{
public:
    WaitCursor() : m_shown(qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr)
    {
        if (m_shown)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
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

} // namespace

CAlbumItem::CAlbumItem(CShelfDoc *document, const AlbumRecord &record)
    : m_document(document), m_record(record)
{}

CAlbumItem::~CAlbumItem()
{
    // The window of an album that leaves the shelf goes with it; nothing waits for its answer.
    if (!m_window.isNull())
        m_window.asyncCall(QStringLiteral("Close"));
}

bool CAlbumItem::isDeletedAlbum() const
{
    return m_record.id == deletedAlbumId();
}

bool CAlbumItem::useWindow(const AutomationRef &controller)
{
    QPointer<CAlbumItem> self(this);
    const AutomationObject window = m_window;
    window.call(QStringLiteral("Activate"));
    window.invoke(QStringLiteral("SetController"), controller);
    return bool(self);
}

bool CAlbumItem::openWindow(const QString &databasePath, const AutomationRef &controller)
{
    if (m_record.id.isEmpty())
        return false;
    WaitCursor wait;
    QPointer<CAlbumItem> self(this);
    const QString id = m_record.id;
    if (!m_window.isNull()) {
        const AutomationObject window = m_window;
        const AutomationReply answer = window.property(QStringLiteral("AlbumID"));
        if (!self)
            return false;
        if (answer.succeeded() && answer.text(0).compare(id, Qt::CaseInsensitive) == 0 &&
            m_window.reference() == window.reference()) {
            return useWindow(controller);
        }
        if (m_window.reference() == window.reference())
            m_window.release();
    }
    const FindResult running =
        findRunningObject(AutomationClasses::portfolio(), QStringLiteral("AlbumID"), id);
    if (!self)
        return false;
    if (running.status == S_OK) {
        m_window = AutomationObject(running.ref, AutomationClasses::portfolio());
        return useWindow(controller);
    }
    const CreateResult created = createObject(AutomationClasses::portfolio());
    if (!self)
        return false;
    if (failed(created.status))
        return false;
    const AutomationObject window(created.ref, AutomationClasses::portfolio());
    window.invoke(QStringLiteral("SetController"), controller);
    const quint32 loaded = window.invoke(QStringLiteral("LoadAlbum"), databasePath, id).status();
    if (failed(loaded)) {
        window.call(QStringLiteral("Close"));
        return false;
    }
    window.call(QStringLiteral("Activate"));
    if (!self)
        return false;
    m_window = window;
    return true;
}

void CAlbumItem::closeWindow()
{
    if (m_window.isNull())
        return;
    const AutomationObject window = m_window;
    m_window.release();
    window.call(QStringLiteral("Close"));
}

quint32 CAlbumItem::notifyWindow(qint16 code, const QString &text)
{
    if (m_window.isNull())
        return E_POINTER;
    const AutomationObject window = m_window;
    return window.invoke(QStringLiteral("Notify"), code, text, 0u, 0u).status();
}

quint32 CAlbumItem::selectPicture(const QString &picId)
{
    const AutomationObject window = m_window;
    return window.invoke(QStringLiteral("SelectPicture"), picId).status();
}

quint32 CAlbumItem::printAlbum()
{
    const AutomationObject window = m_window;
    return window.call(QStringLiteral("PrintAlbum")).status();
}

quint32 CAlbumItem::searchAddFiles(const QString &folder, bool includeSubfolders, bool referToFiles,
                                   bool storeThumbnails)
{
    const AutomationObject window = m_window;
    return window
        .call(QStringLiteral("SearchAddFiles"),
              {folder, includeSubfolders, referToFiles, storeThumbnails, true, false})
        .status();
}

} // namespace lumora
