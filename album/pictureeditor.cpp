#include "album/pictureeditor.h"

#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/picitem.h"
#include "imaging/usermessage.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace lumora::PictureEditor {

namespace {

constexpr int kStringOpenFailed = 105; // "Failed to open the picture"
constexpr char kReferenceProperty[] = "lumoraControllerReference";
constexpr char kBusProperty[] = "lumoraEditorBus";

QDBusConnection busOf(const CAlbumDoc &document)
{
    const QString name = document.property(kBusProperty).toString();
    return name.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(name);
}

class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_set = true;
        }
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_set = false;
};

// Brings an editor forward and makes the album its controller; false when it does not answer.
bool activate(const AutomationObject &editor, const AutomationRef &controller)
{
    if (!editor.invoke(QStringLiteral("Activate")).succeeded())
        return false;
    if (!controller.isNull())
        editor.invoke(QStringLiteral("SetController"), controller);
    return true;
}

} // namespace

void setControllerReference(CAlbumDoc *document, const AutomationRef &reference,
                            const QDBusConnection &bus)
{
    if (!document)
        return;
    registerAutomationTypes();
    document->setProperty(kReferenceProperty, QVariant::fromValue(reference));
    document->setProperty(kBusProperty, bus.name());
}

AutomationRef controllerReference(const CAlbumDoc *document)
{
    return document ? document->property(kReferenceProperty).value<AutomationRef>()
                    : AutomationRef();
}

DocResult openPicture(CAlbumDoc &document, CPicItem *item)
{
    if (!item || item->picId().isEmpty())
        return DocResult::NothingToDo;
    WaitCursor wait;
    const QString picId = item->picId();
    const AutomationRef controller = controllerReference(&document);
    const QDBusConnection bus = busOf(document);
    // The calls below wait with the event loop running: the item may leave the album meanwhile.
    QPointer<CAlbumDoc> doc(&document);
    auto liveItem = [&]() -> CPicItem * { return doc ? doc->findItem(picId) : nullptr; };

    // 1. The editor this item opened, while it still runs.
    if (!item->pictureWindow().isNull()) {
        const AutomationObject editor = item->pictureWindow();
        if (activate(editor, controller))
            return DocResult::Done;
        if (CPicItem *still = liveItem())
            still->setPictureWindow(AutomationObject());
    }
    // 2. A running editor that shows this picture.
    const AutomationClass &cls = AutomationClasses::picture();
    const FindResult found = findRunningObject(cls, QStringLiteral("PicID"), picId, bus);
    if (succeeded(found.status)) {
        const AutomationObject editor(found.ref, cls, bus);
        if (activate(editor, controller)) {
            if (CPicItem *still = liveItem())
                still->setPictureWindow(editor);
            return DocResult::Done;
        }
    }
    // 3. A new editor.
    const CreateResult created = createObject(cls, kCreateWaitMs, bus);
    bool loaded = false;
    if (succeeded(created.status)) {
        const AutomationObject editor(created.ref, cls, bus);
        if (!controller.isNull())
            editor.invoke(QStringLiteral("SetController"), controller);
        const QString databasePath = doc ? doc->databasePath() : QString();
        loaded = editor.invoke(QStringLiteral("LoadPicture"), databasePath, picId).succeeded();
        if (!loaded) {
            editor.asyncCall(QStringLiteral("Close"));
        } else if (CPicItem *still = liveItem()) {
            still->setPictureWindow(editor);
        } else {
            // The picture left the album while the editor loaded it.
            editor.asyncCall(QStringLiteral("Close"));
        }
    }
    if (!loaded) {
        UserMessage::post(kStringOpenFailed, Severity::Warning);
        return DocResult::Failed;
    }
    return DocResult::Done;
}

void install(CMainFrame *frame)
{
    if (!frame || frame->command(kCommandId))
        return;
    QMenu *menu = frame->pictureMenu();
    auto *action = new QAction(QObject::tr("&Open Picture"), frame);
    action->setObjectName(commandObjectName(kCommandId));
    if (menu)
        menu->insertAction(menu->actions().value(0), action);
    else
        frame->addAction(action);
    frame->addCommand(kCommandId, action);
    QPointer<CMainFrame> guard(frame);
    QObject::connect(action, &QAction::triggered, frame, [guard] {
        if (!guard || !guard->document())
            return;
        auto *view = qobject_cast<CAlbumBaseView *>(guard->view());
        if (CPicItem *item = view ? view->selectedItem() : nullptr)
            openPicture(*guard->document(), item);
    });
}

} // namespace lumora::PictureEditor
