#include "album/albumdoc.h"

#include "store/albumpicset.h"
#include "store/database.h"
#include "store/picinfoset.h"
#include "store/picturecache.h"

#include <QTimer>

#if __has_include("store/vtpicset.h")
#include "store/vtpicset.h"
#else
namespace lumora {
class CVTPicSet
{
};
} // namespace lumora
#endif

namespace lumora {

QString zelAlbumMimeType()
{
    return QStringLiteral("application/x-zelalbum");
}

QString zelAlbumPicMimeType()
{
    return QStringLiteral("application/x-zelalbumpic");
}

QByteArray makeClipboardRecord(quint16, const QString &, const QString &)
{
    return QByteArray();
}

bool readClipboardRecord(const QByteArray &, quint16, QString *, QString *)
{
    return false;
}

CDeferredRequestEvent::CDeferredRequestEvent(int kind, QVariantMap parameters)
    : QEvent(eventType()), m_kind(kind), m_parameters(std::move(parameters))
{}

QEvent::Type CDeferredRequestEvent::eventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

CAlbumDoc::CAlbumDoc(QObject *parent) : QObject(parent) {}
CAlbumDoc::~CAlbumDoc() = default;
bool CAlbumDoc::isDeletedAlbum() const
{
    return m_albumId == QStringLiteral("000");
}
void CAlbumDoc::setAlbumName(const QString &name)
{
    m_albumName = name;
}
CPicItem *CAlbumDoc::itemAt(int index) const
{
    return m_items.value(index);
}
int CAlbumDoc::indexOf(const CPicItem *item) const
{
    return m_items.indexOf(item);
}
CPicItem *CAlbumDoc::findItem(const QString &) const
{
    return nullptr;
}
bool CAlbumDoc::openDatabase(const QString &)
{
    return false;
}
void CAlbumDoc::closeDatabase() {}
bool CAlbumDoc::isDatabaseOpen() const
{
    return false;
}
bool CAlbumDoc::newDocument()
{
    return true;
}
void CAlbumDoc::clear() {}
bool CAlbumDoc::loadAlbum(const QString &)
{
    return false;
}
quint32 CAlbumDoc::openAlbum(const QString &, const QString &)
{
    return E_FAIL;
}
quint32 CAlbumDoc::openDeveloperAlbum(int)
{
    return E_FAIL;
}
bool CAlbumDoc::repairKeysAndReload()
{
    return false;
}
quint32 CAlbumDoc::addPicture(CPicItem **, const QString &, const PictureRecord *, CPicItem *)
{
    return E_FAIL;
}
quint32 CAlbumDoc::addNewPicture(CPicData &, const PictureRecord &, bool, CPicItem *, CPicItem **)
{
    return E_FAIL;
}
quint32 CAlbumDoc::movePicture(CPicItem *, CPicItem *)
{
    return E_FAIL;
}
quint32 CAlbumDoc::removePicture(CPicItem *, bool, bool)
{
    return S_OK;
}
quint32 CAlbumDoc::updatePictureRecord(CPicItem *)
{
    return E_FAIL;
}
bool CAlbumDoc::deleteAll()
{
    return false;
}
bool CAlbumDoc::deleteAllPictures(bool)
{
    return false;
}
bool CAlbumDoc::getPictureRecord(const QString &, PictureRecord &)
{
    return false;
}
CAlbumDoc::RecordResult CAlbumDoc::readPictureRecord(const QString &, PictureRecord &)
{
    return RecordResult::Failed;
}
CPicData *CAlbumDoc::getCachedPicture(const QString &)
{
    return nullptr;
}
void CAlbumDoc::setDisplayMode(int, int, int) {}
void CAlbumDoc::emptyCache() {}
bool CAlbumDoc::prefetch(int, int)
{
    return false;
}
void CAlbumDoc::queueRefresh(const QString &, quint32, quint32, bool) {}
bool CAlbumDoc::processRefreshQueue()
{
    return false;
}
void CAlbumDoc::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}
qint64 CAlbumDoc::now() const
{
    return 0;
}
quint32 CAlbumDoc::notify(int, const QString &, quint32, quint32)
{
    return E_INVALIDARG;
}
quint32 CAlbumDoc::selectPicture(const QString &)
{
    return E_FAIL;
}
void CAlbumDoc::setRequestHandler(int kind, RequestHandler handler)
{
    m_requestHandlers[kind] = std::move(handler);
}
void CAlbumDoc::postDeferredRequest(int, const QVariantMap &) {}
quint32 CAlbumDoc::runDeferredRequest(int, const QVariantMap &)
{
    return E_NOTIMPL;
}
bool CAlbumDoc::isBusy() const
{
    return m_busy;
}
bool CAlbumDoc::beginBusy()
{
    return true;
}
void CAlbumDoc::endBusy() {}
void CAlbumDoc::setMainWindow(QWidget *window)
{
    m_mainWindow = window;
}
void CAlbumDoc::setClipboardSource(QMimeData *data)
{
    m_clipboardSource = data;
}
void CAlbumDoc::setController(const AutomationObject &controller)
{
    m_controller = controller;
}
void CAlbumDoc::requestClose() {}
bool CAlbumDoc::event(QEvent *event)
{
    return QObject::event(event);
}

} // namespace lumora
