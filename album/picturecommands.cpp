#include "album/picturecommands.h"

#include "album/albumbaseview.h"
#include "album/albumdoc.h"
#include "album/mainframe.h"
#include "album/picitem.h"
#include "album/picturepropertiesdialog.h"
#include "dialogs/imagedialogs.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "platform/mail.h"
#include "platform/stringtable.h"
#include "platform/wallpaper.h"
#include "store/imagefile.h"
#include "store/picdata.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace lumora::PictureCommands {

namespace {

constexpr int kMsgOpenFailed = 105; // "Failed to open the picture"
constexpr int kStringUnnamed = 117; // "Picture %1"
constexpr int kDefaultQuality = 15;

struct Hooks
{
    SaveDialogRunner save;
    OpenDialogRunner open;
    PropertiesRunner properties;
    QString exportBase;
};

Hooks &hooks()
{
    static Hooks h;
    return h;
}

CAlbumBaseView *activeView(CMainFrame *frame)
{
    return frame ? qobject_cast<CAlbumBaseView *>(frame->view()) : nullptr;
}

// The selected picture's stored image 0; false (with message 105 when asked) when it holds none.
bool readSelected(CAlbumBaseView *view, CPicData &picture, bool report)
{
    CPicItem *item = view ? view->selectedItem() : nullptr;
    CAlbumDoc *doc = view ? view->document() : nullptr;
    if (!item || !doc)
        return false;
    if (doc->readStoredPicture(item->picId(), picture))
        return true;
    if (report)
        UserMessage::post(kMsgOpenFailed, Severity::Warning);
    return false;
}

// The picture data's own file format: a bitmap's is the Windows bitmap; compressed bytes and
// a referenced file say theirs; 0 when it cannot be told.
int ownFormat(const CPicData &picture)
{
    FileInfo info;
    int rc = EngineErrorUnknownFormat;
    if (picture.kind() == PicKindFile)
        rc = engine::fileInfo(picture.filePath(), &info);
    else if (picture.isCompressed())
        rc = engine::fileInfo(picture.memory(), &info, DataSource::Outside);
    else if (picture.hasData())
        return FormatBmp;
    return rc == EngineSuccess ? FormatFromFileInfo(info) : 0;
}

QString pictureFileName(CPicItem *item)
{
    const QString name = makeFileName(item->name());
    return name.isEmpty() ? str(kStringUnnamed).arg(1) : name;
}

// The folder of this run's temporary files (one per run, removed at the end).
QString runTemporaryFolder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumora-album-XXXXXX"));
    return dir.isValid() ? dir.path() : QString();
}

QMenu *findOrAddMenu(QMenu *parent, QMenuBar *bar, QAction *before, const QString &objectName,
                     const QString &title)
{
    QObject *owner = parent ? static_cast<QObject *>(parent) : static_cast<QObject *>(bar);
    if (auto *menu = owner->findChild<QMenu *>(objectName))
        return menu;
    auto *menu = new QMenu(title, parent ? static_cast<QWidget *>(parent) : bar);
    menu->setObjectName(objectName);
    if (parent)
        parent->addMenu(menu);
    else
        bar->insertMenu(before, menu);
    return menu;
}

} // namespace

void setSaveDialogRunner(SaveDialogRunner runner)
{
    hooks().save = std::move(runner);
}

void setOpenDialogRunner(OpenDialogRunner runner)
{
    hooks().open = std::move(runner);
}

void setPropertiesRunner(PropertiesRunner runner)
{
    hooks().properties = std::move(runner);
}

void setExportBase(const QString &base)
{
    hooks().exportBase = base;
}

bool rotate(CAlbumBaseView *view, int degrees)
{
    CPicItem *item = view ? view->selectedItem() : nullptr;
    if (!item)
        return false;
    return view->document()->rotatePicture(item, degrees) == DocResult::Done;
}

bool saveToFile(CAlbumBaseView *view)
{
    CPicData picture;
    if (!readSelected(view, picture, true))
        return false;
    CPicItem *item = view->selectedItem();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QString path =
        QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(makeFileName(item->name()));
    int format = ownFormat(picture);
    if (format == 0)
        format = FormatBmp;
    int bits = picture.bitsPerPixel();
    if (bits <= 0)
        bits = 24;
    int quality = kDefaultQuality;
    QPointer<CAlbumBaseView> guard(view);
    const bool accepted = hooks().save
                              ? hooks().save(view->frame(), &path, &format, &bits, &quality)
                              : SaveImageFileDialog(&path, &format, &bits, &quality, view->frame());
    if (!accepted || !guard)
        return false;
    return saveImageFile(&picture, path, format, bits, quality);
}

QString mailAttachment(CAlbumBaseView *view)
{
    CPicData picture;
    if (!readSelected(view, picture, false))
        return QString();
    if (picture.kind() == PicKindFile)
        return picture.filePath();
    const QString folder = runTemporaryFolder();
    if (folder.isEmpty())
        return QString();
    const QString base = QDir(folder).filePath(pictureFileName(view->selectedItem()));
    const int format = picture.isCompressed() ? ownFormat(picture) : 0;
    if (format != 0) {
        const QString path = base + QLatin1Char('.') + FormatExtension(format).toLower();
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(picture.memory()) != picture.memory().size() || !file.commit())
            return QString();
        return path;
    }
    const QString path = base + QStringLiteral(".bmp");
    if (!picture.decompress() || !picture.makeBitmap())
        return QString();
    return saveImageFile(&picture, path, FormatBmp, picture.bitsPerPixel(), 0) ? path : QString();
}

bool sendMail(CAlbumBaseView *view)
{
    CPicData picture;
    if (!readSelected(view, picture, true))
        return false;
    CPicItem *item = view->selectedItem();
    const QString attachment = mailAttachment(view);
    if (attachment.isEmpty())
        return false;
    MailRequest request;
    request.subject = item->name();
    // The attachment stands at the first character, the blank.
    request.note = QStringLiteral(" \n") + item->name();
    if (!item->description().isEmpty())
        request.note += QLatin1Char('\n') + item->description();
    request.attachments << attachment;
    return MailClient::run(request) == 0;
}

bool setWallpaper(CAlbumBaseView *view)
{
    CPicData picture;
    if (!readSelected(view, picture, false))
        return false;
    // Every failure on the way ends the command without a word.
    UserMessage::Hold quiet; // dropped with what it holds
    UserMessage::Hold::Scope quietly(quiet);
    if (picture.isCompressed() && !picture.decompress())
        return false;
    if (!picture.prepareForDisplay(nullptr, nullptr, false))
        return false;
    if (!picture.makeBitmap())
        return false;
    QByteArray bytes;
    if (engine::saveMemory(picture.bitmap(), &bytes, FormatBmp, picture.bitmap().bitsPerPixel()) !=
        EngineSuccess)
        return false;
    const QString path = Wallpaper::filePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return false;
    return Wallpaper::set(path);
}

bool properties(CAlbumBaseView *view)
{
    CPicItem *item = view ? view->selectedItem() : nullptr;
    if (!item)
        return false;
    const PictureRecord *record = item->record();
    if (!record)
        return false;
    CPicturePropertiesDialog dialog(*record, view->frame());
    QPointer<CAlbumBaseView> guard(view);
    const bool accepted =
        hooks().properties ? hooks().properties(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted || !guard || !guard->document() || guard->selectedItem() != item)
        return false;
    return guard->document()->setPictureInfo(item, dialog.name(), dialog.notes()) ==
           DocResult::Done;
}

bool addFromFile(CAlbumBaseView *view)
{
    CAlbumDoc *doc = view ? view->document() : nullptr;
    if (!doc)
        return false;
    static bool preview = true;
    QString path;
    bool copy = false;
    bool thumbnail = false;
    QPointer<CAlbumBaseView> guard(view);
    const bool accepted =
        hooks().open ? hooks().open(view->frame(), &path, &preview, &copy, &thumbnail)
                     : OpenImageFileDialog(&path, &preview, &copy, &thumbnail, view->frame());
    if (!accepted || !guard || !guard->document())
        return false;
    CPicItem *added = nullptr;
    const DocResult result =
        doc->addPictureFileBefore(path, copy, thumbnail, guard->selectedItem(), &added);
    UserMessage::flush();
    if (result != DocResult::Done || !added || !guard)
        return false;
    guard->selectItem(added);
    guard->makeVisible(guard->selectedIndex());
    return true;
}

ExportOutcome exportToFiles(CMainFrame *frame)
{
    CAlbumDoc *doc = frame ? frame->document() : nullptr;
    if (!doc)
        return {};
    const QString base = hooks().exportBase.isEmpty() ? defaultExportBase() : hooks().exportBase;
    ExportOutcome outcome = exportPictures(*doc, frame, base);
    UserMessage::flush();
    return outcome;
}

void install(CMainFrame *frame)
{
    if (!frame)
        return;
    QPointer<CMainFrame> guard(frame);
    auto make = [frame, guard](Command id, const QString &text,
                               std::function<void(CAlbumBaseView *)> run) {
        auto *action = new QAction(text, frame);
        action->setObjectName(commandObjectName(id));
        QObject::connect(action, &QAction::triggered, frame, [guard, run] {
            if (CAlbumBaseView *view = activeView(guard))
                run(view);
        });
        frame->addCommand(id, action);
        return action;
    };
    QList<QAction *> pictureCommands;
    pictureCommands << make(Command::RotateLeft, QObject::tr("Rotate &Left"),
                            [](CAlbumBaseView *v) { rotate(v, -90); })
                    << make(Command::RotateRight, QObject::tr("Rotate &Right"),
                            [](CAlbumBaseView *v) { rotate(v, 90); })
                    << make(Command::SaveToFile, QObject::tr("&Save to File..."),
                            [](CAlbumBaseView *v) { saveToFile(v); });
    QAction *print = frame->command(Command::PrintPicture);
    if (print)
        pictureCommands << print;
    pictureCommands << make(Command::SendMail, QObject::tr("Send &Mail..."),
                            [](CAlbumBaseView *v) { sendMail(v); })
                    << make(Command::SetWallpaper, QObject::tr("Set as &Wallpaper"),
                            [](CAlbumBaseView *v) { setWallpaper(v); })
                    << make(Command::Properties, QObject::tr("P&roperties..."),
                            [](CAlbumBaseView *v) { properties(v); });
    if (QMenu *menu = frame->pictureMenu()) {
        if (print)
            menu->removeAction(print);
        menu->addSeparator();
        menu->addActions(pictureCommands);
        QMenu *load = findOrAddMenu(menu, nullptr, nullptr, QStringLiteral("menuLoadPictures"),
                                    QObject::tr("&Load Pictures"));
        load->addAction(make(Command::FromFile, QObject::tr("from &File..."),
                             [](CAlbumBaseView *v) { addFromFile(v); }));
    } else {
        frame->addActions(pictureCommands);
    }
    QAction *exportAction = make(Command::ExportToFiles, QObject::tr("&Export to Files..."),
                                 [guard](CAlbumBaseView *) { exportToFiles(guard); });
    QMenu *picture = frame->pictureMenu();
    QMenu *album =
        findOrAddMenu(nullptr, frame->menuBar(), picture ? picture->menuAction() : nullptr,
                      QStringLiteral("menuAlbum"), QObject::tr("&Album"));
    album->addAction(exportAction);

    auto update = [guard, pictureCommands, exportAction] {
        if (!guard)
            return;
        CAlbumDoc *doc = guard->document();
        const bool pictures = doc && doc->isDatabaseOpen() && !doc->isEmpty();
        // With no selection the commands do nothing; the views check it.
        for (QAction *a : pictureCommands) {
            if (a != guard->command(Command::PrintPicture))
                a->setEnabled(pictures);
        }
        exportAction->setEnabled(pictures);
    };
    if (CAlbumDoc *doc = frame->document())
        connectToChanges(doc, frame, update);
    update();
}

} // namespace lumora::PictureCommands
