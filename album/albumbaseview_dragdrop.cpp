// CAlbumBaseView: the clipboard, dragging a picture out and what a drop adds.

#include "album/albumbaseview.h"

#include "album/albumbaseview_p.h"
#include "album/albumdoc.h"
#include "album/picitem.h"
#include "album/picmimedata.h"
#include "album/picturemove.h"
#include "imaging/engine.h"
#include "store/picdata.h"
#include "store/picrecord52.h"

#include <QClipboard>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace lumora {

using namespace baseview;

namespace {

// While dragging, resting over the header or the bottom margin turns pages this often.
constexpr int kDragScrollMs = 600;

CAlbumBaseView::DragRunner g_dragRunner;

// Image types whose bytes are decoded by the engine's own coders, as any outside data is.
const QStringList &imageByteTypes()
{
    static const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/bmp"),
                                   QStringLiteral("image/jpeg"), QStringLiteral("image/gif"),
                                   QStringLiteral("image/tiff")};
    return types;
}

bool hasImageData(const QMimeData *data)
{
    if (data->hasImage())
        return true;
    for (const QString &type : imageByteTypes()) {
        if (data->hasFormat(type))
            return true;
    }
    return false;
}

QStringList localFiles(const QMimeData *data)
{
    QStringList files;
    if (!data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

bool CAlbumBaseView::canPaste() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !m_document)
        return false;
    // A picture of another database comes as its image (its identifiers mean nothing here).
    return (pictureRecordFrom(data) && namesPicturesOf(data, m_document->databasePath())) ||
           hasImageData(data);
}

QMimeData *CAlbumBaseView::makeMimeData(CPicItem *item) const
{
    return new PictureMimeData(m_document, m_document->albumId(), item->picId());
}

void CAlbumBaseView::copy()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    QMimeData *data = makeMimeData(item);
    noteDatabaseOf(data, m_document->databasePath());
    QGuiApplication::clipboard()->setMimeData(data);
    m_document->setClipboardSource(data);
}

void CAlbumBaseView::cut()
{
    CPicItem *item = selectedItem();
    if (!item)
        return;
    copy();
    // In "Deleted Pictures" the picture stays where it is.
    if (m_document->isDeletedAlbum())
        return;
    m_document->removePicture(item, true, true);
    clampFirstIndex();
    makeVisible(selectedIndex());
}

void CAlbumBaseView::paste()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !m_document)
        return;
    CPicItem *before = selectedItem();
    if (pictureRecordFrom(data) && namesPicturesOf(data, m_document->databasePath()))
        dropPictureRecord(data, Qt::CopyAction, before);
    else if (hasImageData(data))
        dropImage(data, before);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

void CAlbumBaseView::setDragRunner(DragRunner runner)
{
    g_dragRunner = std::move(runner);
}

Qt::DropAction CAlbumBaseView::dragPicture(int index)
{
    CPicItem *item = itemAt(index);
    if (!item || !m_document)
        return Qt::IgnoreAction;
    QPointer<CAlbumBaseView> self(this);
    QPointer<CAlbumDoc> document(m_document);
    QMimeData *data = makeMimeData(item);
    // The picture leaves this album only once the target has committed its copy; the drag's
    // result alone does not show that (see picturemove.h).
    const QString albumId = m_document->albumId();
    const QString databasePath = m_document->databasePath();
    const QString picId = item->picId();
    const QString token = PictureMoves::instance().offer(
        data, databasePath, [document, albumId, databasePath, picId] {
            if (!document || document->albumId() != albumId ||
                document->databasePath() != databasePath)
                return;
            if (CPicItem *moved = document->findItem(picId))
                document->removePicture(moved, false, true);
        });
    m_document->setDraggedItem(item);
    Qt::DropAction action = Qt::IgnoreAction;
    if (g_dragRunner) {
        action = g_dragRunner(this, data, Qt::CopyAction | Qt::MoveAction);
    } else {
        auto *drag = new QDrag(this);
        drag->setMimeData(data);
        const QRect cell = cellRect(index);
        if (cell.isValid()) {
            drag->setPixmap(renderArea(cell));
            drag->setHotSpot(m_pressPoint - cell.topLeft());
        }
        action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    if (document)
        document->setDraggedItem(nullptr);
    PictureMoves::instance().dragEnded(token, action);
    if (self) {
        self->clampFirstIndex();
        self->makeVisible(self->selectedIndex());
    }
    return action;
}

Qt::DropAction CAlbumBaseView::dropActionFor(const QMimeData *data, Qt::DropActions possible,
                                             Qt::KeyboardModifiers modifiers) const
{
    if (!data || !m_document || !m_document->isDatabaseOpen())
        return Qt::IgnoreAction;
    bool movable = false;
    if (pictureRecordFrom(data) && !namesPicturesOf(data, m_document->databasePath())) {
        // A picture of another database comes as its bitmap, and only as a copy: the source
        // keeps its own.
        if (!hasImageData(data) || !(possible & Qt::CopyAction))
            return Qt::IgnoreAction;
        return Qt::CopyAction;
    }
    if (pictureRecordFrom(data) || hasImageData(data))
        movable = true;
    else if (localFiles(data).isEmpty())
        return Qt::IgnoreAction;
    const bool copyPossible = possible & Qt::CopyAction;
    const bool movePossible = movable && (possible & Qt::MoveAction);
    if ((modifiers & Qt::ControlModifier) && copyPossible)
        return Qt::CopyAction;
    if (!movePossible)
        return copyPossible ? Qt::CopyAction : Qt::IgnoreAction;
    return Qt::MoveAction;
}

void CAlbumBaseView::dragEnterEvent(QDragEnterEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CAlbumBaseView::dragMoveEvent(QDragMoveEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // Resting over the header turns back, over the bottom margin forward.
    static QElapsedTimer lastTurn;
    const QPoint pos = event->position().toPoint();
    const int pageBottom = bottomEdge(m_layout.drawnArea());
    const bool up = pos.y() < bottomEdge(headerRect()) && m_layout.headerButtonAt(pos) < 0;
    const bool down = pos.y() >= pageBottom - 16;
    if ((up || down) && (!lastTurn.isValid() || lastTurn.elapsed() >= kDragScrollMs)) {
        lastTurn.start();
        if (up)
            previousPage();
        else
            nextPage();
    }
    event->setDropAction(action);
    event->accept();
}

void CAlbumBaseView::dropEvent(QDropEvent *event)
{
    const Qt::DropAction action =
        dropActionFor(event->mimeData(), event->possibleActions(), event->modifiers());
    // A drop that added nothing is refused, so the source never deletes its picture for it.
    if (action == Qt::IgnoreAction ||
        !dropData(event->mimeData(), action, event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

bool CAlbumBaseView::dropData(const QMimeData *data, Qt::DropAction action, const QPoint &point)
{
    if (!data || !m_document || action == Qt::IgnoreAction)
        return false;
    noteActivity();
    const ViewHit hit = hitTest(point);
    CPicItem *before = hit.kind == ViewHit::Picture || hit.kind == ViewHit::CellButton
                           ? itemAt(hit.index)
                           : nullptr;
    if (pictureRecordFrom(data) && namesPicturesOf(data, m_document->databasePath()))
        return dropPictureRecord(data, action, before);
    if (hasImageData(data))
        return dropImage(data, before);
    return dropFiles(data, before);
}

bool CAlbumBaseView::dropPictureRecord(const QMimeData *data, Qt::DropAction action,
                                       CPicItem *before)
{
    const std::optional<PicRecord> record = pictureRecordFrom(data);
    if (!record)
        return false;
    CPicItem *dragged = m_document->draggedItem();
    if (action == Qt::MoveAction && dragged && dragged->picId() == record->picId &&
        record->albumId == m_document->albumId() && m_document->indexOf(dragged) >= 0) {
        // Within this album: one link row gets a new key. Clearing the remembered item tells
        // the source not to delete it.
        if (m_document->movePicture(dragged, before) != DocResult::Done)
            return false;
        m_document->setDraggedItem(nullptr);
        selectItem(dragged);
        makeVisible(m_document->indexOf(dragged));
        return true;
    }
    const std::optional<PictureMoveNote> move =
        action == Qt::MoveAction ? pictureMoveNoteFrom(data) : std::nullopt;
    CPicItem *added = nullptr;
    if (m_document->copyPicture(record->picId, before, &added) != DocResult::Done || !added)
        return false;
    // The copy is in the database: now the source may delete its picture.
    if (move)
        PictureMoves::copyCommitted(*move);
    selectItem(added);
    makeVisible(m_document->indexOf(added));
    return true;
}

bool CAlbumBaseView::dropFiles(const QMimeData *data, CPicItem *before)
{
    CPicItem *last = m_document->addDroppedFiles(localFiles(data), before);
    if (!last || !m_document)
        return false;
    selectItem(last);
    makeVisible(m_document->indexOf(last));
    return true;
}

bool CAlbumBaseView::dropImage(const QMimeData *data, CPicItem *before)
{
    CPicData picture;
    bool read = false;
    // Bytes from outside go through the engine's own coders only.
    for (const QString &type : imageByteTypes()) {
        if (!data->hasFormat(type))
            continue;
        const QByteArray bytes = data->data(type);
        EngineBitmap bitmap;
        LoadOptions options;
        options.source = DataSource::Outside;
        if (!bytes.isEmpty() &&
            engine::loadUntrustedMemory(bytes, &bitmap, options) == EngineSuccess) {
            picture.setBitmap(std::move(bitmap));
            read = true;
            break;
        }
    }
    if (!read && data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        EngineBitmap bitmap;
        if (!image.isNull() && bitmap.setImage(image) == EngineSuccess) {
            picture.setBitmap(std::move(bitmap));
            read = true;
        }
    }
    if (!read || !picture.hasData())
        return false;
    CPicItem *added = nullptr;
    if (m_document->addDroppedBitmap(picture, before, &added) != DocResult::Done || !added)
        return false;
    selectItem(added);
    makeVisible(m_document->indexOf(added));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Idle work

} // namespace lumora
