#include "retouch/picframe.h"

#include "app/progressdialog.h"
#include "dialogs/imagedialogs.h"
#include "imaging/effects.h"
#include "imaging/formats.h"
#include "platform/mail.h"
#include "platform/settings.h"
#include "platform/stringtable.h"
#include "retouch/cropdialog.h"
#include "retouch/exampledialog.h"
#include "retouch/picdoc.h"
#include "retouch/picprint.h"
#include "retouch/picview.h"
#include "retouch/propertiesdialog.h"
#include "retouch/resizedialog.h"
#include "store/imagefile.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrinter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

namespace lumora {

using retouch::Command;

namespace {

constexpr int kStringLoseChanges = 1070; // "Lose all changes since your last save?"

CPicFrame::Question &questionOverride()
{
    static CPicFrame::Question question;
    return question;
}

CPicFrame::SaveAsChooser &saveAsOverride()
{
    static CPicFrame::SaveAsChooser chooser;
    return chooser;
}

// The progress window over a long operation: its bar follows the rows done, and the event
// loop keeps running (the window repaints, automation calls are answered) until the work ends.
void runProgressWindow(QWidget *owner, effects::Progress &progress,
                       const std::function<bool()> &finished)
{
    ProgressDialog dialog(owner, QCoreApplication::translate("CPicFrame", "Please wait..."));
    dialog.setText(QCoreApplication::translate("CPicFrame", "Working on the picture"));
    dialog.setRange(0, 1000);
    dialog.show();
    while (!finished()) {
        const qint64 total = progress.total;
        dialog.setPos(total > 0 ? int(progress.done * 1000 / total) : 0);
        QEventLoop loop;
        QTimer::singleShot(40, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    dialog.setPos(1000);
    dialog.finish();
}

} // namespace

void CPicFrame::setQuestion(Question question)
{
    questionOverride() = std::move(question);
}

void CPicFrame::setSaveAsChooser(SaveAsChooser chooser)
{
    saveAsOverride() = std::move(chooser);
}

CPicFrame::CPicFrame(std::unique_ptr<CPicDoc> document, QWidget *parent)
    : FrameWindow(document ? document->title() : QString(), parent), m_document(std::move(document))
{
    setObjectName(QStringLiteral("pictureFrame"));
    CPicDoc::setProgressRunner(runProgressWindow);
    m_view = new CPicView(m_document.get(), this);
    setCentralWidget(m_view);
    m_scale = new QLabel(this);
    m_scale->setObjectName(QStringLiteral("scalePane"));
    statusBar()->addPermanentWidget(m_scale);
    connect(m_view, &CPicView::zoomChanged, m_scale, &QLabel::setText);
    m_scale->setText(m_view->scaleText());
    buildMenus();
    m_view->setContextMenu(m_popup);
    m_document->setMainWindow(this);
    connect(m_document.get(), &CPicDoc::titleChanged, this, &QWidget::setWindowTitle);
    connect(m_document.get(), &CPicDoc::showRequested, this, [this] {
        show();
        raise();
        activateWindow();
    });
    connect(m_document.get(), &CPicDoc::updated, this, [this] { updateCommands(); });
    connect(m_document.get(), &CPicDoc::modifiedChanged, this, [this] { updateCommands(); });
    updateCommands();
}

CPicFrame::~CPicFrame()
{
    delete takeCentralWidget();
    if (m_document && m_document->mainWindow() == this)
        m_document->setMainWindow(nullptr);
}

std::unique_ptr<CPicFrame> CPicFrame::create(const QStringList &arguments)
{
    auto document = std::make_unique<CPicDoc>();
    document->newDocument();
    auto frame = std::make_unique<CPicFrame>(std::move(document));
    if (!arguments.isEmpty())
        frame->document()->openFile(QDir::current().absoluteFilePath(arguments.first()));
    return frame;
}

QAction *CPicFrame::addCommand(QMenu *menu, Command id, const QString &text,
                               const QKeySequence &keys)
{
    auto *action = new QAction(text, this);
    action->setObjectName(retouch::commandObjectName(id));
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    connect(action, &QAction::triggered, this, [this, id] { handle(id); });
    if (menu)
        menu->addAction(action);
    addAction(action);
    m_commands[id] = action;
    return action;
}

void CPicFrame::buildMenus()
{
    QMenu *file = fileMenu();
    QAction *exit = file->actions().value(0);
    auto *fileCommands = new QMenu(this);
    addCommand(fileCommands, Command::Open, tr("&Open..."), QKeySequence::Open);
    addCommand(fileCommands, Command::Save, tr("&Save"), QKeySequence::Save);
    addCommand(fileCommands, Command::SaveAs, tr("Save &As..."));
    addCommand(fileCommands, Command::Revert, tr("&Revert..."));
    fileCommands->addSeparator();
    addCommand(fileCommands, Command::Print, tr("&Print..."), QKeySequence::Print);
    addCommand(fileCommands, Command::PrintPreview, tr("Print Pre&view"));
    addCommand(fileCommands, Command::PrintSetup, tr("P&rint Setup..."));
    fileCommands->addSeparator();
    addCommand(fileCommands, Command::SendMail, tr("Sen&d Mail..."));
    fileCommands->addSeparator();
    file->insertActions(exit, fileCommands->actions());

    QAction *help = helpMenu()->menuAction();
    m_edit = new QMenu(tr("&Edit"), this);
    m_edit->setObjectName(QStringLiteral("menuEdit"));
    addCommand(m_edit, Command::Undo, tr("&Undo\tCtrl+Z"), QKeySequence::Undo);
    m_edit->addSeparator();
    addCommand(m_edit, Command::Copy, tr("&Copy"), QKeySequence::Copy);

    m_image = new QMenu(tr("&Image"), this);
    m_image->setObjectName(QStringLiteral("menuImage"));
    addCommand(m_image, Command::Properties, tr("P&roperties..."));
    m_image->addSeparator();
    addCommand(m_image, Command::AdjustByExample, tr("&Adjust by Example..."));
    addCommand(m_image, Command::EffectsByExample, tr("Special F&X by Example..."));
    m_image->addSeparator();
    addCommand(m_image, Command::Resize, tr("Re&size..."));
    addCommand(m_image, Command::Crop, tr("&Crop..."));
    addCommand(m_image, Command::FlipLeftRight, tr("Flip &Left-Right"));
    addCommand(m_image, Command::FlipTopBottom, tr("Flip &Top-Bottom"));
    addCommand(m_image, Command::RotateLeft, tr("Rotate 90 Degrees L&eft"));
    addCommand(m_image, Command::RotateRight, tr("Rotate 90 Degrees &Right"));
    addCommand(m_image, Command::Rotate180, tr("Rotate &180 Degrees"));
    m_image->addSeparator();
    addCommand(m_image, Command::Invert, tr("&Invert"));
    addCommand(m_image, Command::Vignette, tr("&Vignette"));
    addCommand(m_image, Command::Sphere, tr("Map to S&phere"));
    QMenu *cylinder = m_image->addMenu(tr("Map to C&ylinder"));
    addCommand(cylinder, Command::CylinderHorizontal, tr("&Horizontal"));
    addCommand(cylinder, Command::CylinderVertical, tr("&Vertical"));
    addCommand(cylinder, Command::CylinderBoth, tr("&Both"));

    m_viewMenu = new QMenu(tr("&View"), this);
    m_viewMenu->setObjectName(QStringLiteral("menuView"));
    addCommand(m_viewMenu, Command::ZoomIn, tr("Zoom &In"), QKeySequence(Qt::Key_Plus));
    addCommand(m_viewMenu, Command::ZoomOut, tr("Zoom &Out"), QKeySequence(Qt::Key_Minus));
    addCommand(m_viewMenu, Command::SizeToFit, tr("&Size to Fit"));

    menuBar()->insertMenu(help, m_edit);
    menuBar()->insertMenu(help, m_image);
    menuBar()->insertMenu(help, m_viewMenu);
    for (QMenu *menu : {file, m_edit, m_image, m_viewMenu})
        connect(menu, &QMenu::aboutToShow, this, &CPicFrame::updateCommands);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("menuPopup"));
    for (Command id :
         {Command::Copy, Command::Undo, Command::Print, Command::SendMail, Command::Properties})
        m_popup->addAction(command(id));
    connect(m_popup, &QMenu::aboutToShow, this, &CPicFrame::updateCommands);
}

QPrinter *CPicFrame::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

QAction *CPicFrame::command(Command id) const
{
    const auto it = m_commands.find(id);
    return it != m_commands.end() ? it->second.data() : nullptr;
}

void CPicFrame::updateCommands()
{
    const bool image = m_document && m_document->hasImage() && !m_document->isBusy();
    for (const auto &[id, action] : m_commands) {
        if (!action)
            continue;
        bool enabled = image;
        switch (id) {
        case Command::Open:
        case Command::PrintSetup:
            enabled = !m_document->isBusy();
            break;
        case Command::Revert:
            enabled = image && m_document->isModified();
            break;
        case Command::Undo:
            enabled = image && m_document->canUndo();
            action->setText(m_document->undoMenuText());
            break;
        case Command::ZoomIn:
            enabled = image && m_view->canZoomIn();
            break;
        case Command::ZoomOut:
            enabled = image && m_view->canZoomOut();
            break;
        default:
            break;
        }
        action->setEnabled(enabled);
    }
}

bool CPicFrame::runCommand(Command id)
{
    updateCommands();
    QAction *action = command(id);
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

void CPicFrame::handle(Command id)
{
    CPicDoc *doc = m_document.get();
    switch (id) {
    case Command::Open:
        openFile();
        break;
    case Command::Save:
        if (doc->saveNeedsFile())
            saveAs();
        else
            doc->save();
        break;
    case Command::SaveAs:
        saveAs();
        break;
    case Command::Revert:
        revert();
        break;
    case Command::SendMail:
        sendMail();
        break;
    case Command::Undo:
        doc->undo();
        break;
    case Command::Copy:
        doc->copyToClipboard();
        break;
    case Command::Properties:
        showProperties();
        break;
    case Command::Resize:
        resizePicture();
        break;
    case Command::Crop:
        cropPicture();
        break;
    case Command::FlipLeftRight:
        doc->flip(false);
        break;
    case Command::FlipTopBottom:
        doc->flip(true);
        break;
    case Command::RotateLeft:
        doc->rotate(-90);
        break;
    case Command::RotateRight:
        doc->rotate(90);
        break;
    case Command::Rotate180:
        doc->rotate(180);
        break;
    case Command::AdjustByExample:
        byExample(false);
        break;
    case Command::EffectsByExample:
        byExample(true);
        break;
    case Command::Invert:
        doc->invert();
        break;
    case Command::Vignette:
        doc->vignette();
        break;
    case Command::Sphere:
        doc->mapToSphere();
        break;
    case Command::CylinderHorizontal:
        doc->mapToCylinder(1);
        break;
    case Command::CylinderVertical:
        doc->mapToCylinder(2);
        break;
    case Command::CylinderBoth:
        doc->mapToCylinder(3);
        break;
    case Command::ZoomIn:
        m_view->zoomIn();
        break;
    case Command::ZoomOut:
        m_view->zoomOut();
        break;
    case Command::SizeToFit:
        m_view->sizeToFit();
        break;
    case Command::Print:
        PicPrinting::print(this);
        break;
    case Command::PrintPreview:
        PicPrinting::preview(this);
        break;
    case Command::PrintSetup:
        PicPrinting::setup(this);
        break;
    }
    updateCommands();
}

void CPicFrame::openFile()
{
    const bool preview =
        Settings::value(QStringLiteral("Settings"), QStringLiteral("ShowPreview"), 0).toInt() != 0;
    CImgOpenFileDialogWin95 dialog(this, preview);
    const bool chosen = dialog.exec() == QDialog::Accepted;
    Settings::setValue(QStringLiteral("Settings"), QStringLiteral("ShowPreview"),
                       dialog.previewEnabled() ? 1 : 0);
    if (chosen && !dialog.path().isEmpty())
        m_document->openFile(dialog.path());
}

void CPicFrame::saveAs()
{
    CPicDoc *doc = m_document.get();
    QString path = QDir::home().filePath(doc->proposedFileName());
    int format = doc->properties().format;
    int bits = doc->properties().bitsPerPixel;
    int quality = doc->properties().quality;
    if (saveAsOverride()) {
        if (!saveAsOverride()(path, format, bits, quality))
            return;
    } else {
        CImgSaveFileDialogWin95 dialog(this, path, format, bits, quality);
        if (dialog.exec() != QDialog::Accepted)
            return;
        path = dialog.path();
        format = dialog.format();
        bits = dialog.bitsPerPixel();
        quality = dialog.qualityFactor();
    }
    doc->saveAs(path, format, bits, quality);
}

void CPicFrame::revert()
{
    const QString text = str(kStringLoseChanges);
    const bool yes =
        questionOverride()
            ? questionOverride()(text)
            : QMessageBox::question(this, windowTitle(), text,
                                    QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    if (yes)
        m_document->revert();
}

void CPicFrame::sendMail()
{
    CPicDoc *doc = m_document.get();
    // The mail carries a file: the picture's own when it is one that can be written, else a
    // temporary copy named after the picture in its format (a Windows bitmap when the format
    // cannot be written).
    QString attachment = doc->properties().fromFile ? doc->sourcePath() : QString();
    std::unique_ptr<QTemporaryDir> folder;
    if (attachment.isEmpty() || doc->isModified() ||
        !FormatCanSave(doc->properties().format, doc->properties().bitsPerPixel)) {
        folder = std::make_unique<QTemporaryDir>();
        int format = doc->properties().format;
        if (!FormatCanSave(format, doc->properties().bitsPerPixel))
            format = FormatBmp;
        QString name = doc->proposedFileName();
        name = name.left(name.lastIndexOf(QLatin1Char('.')) + 1) + FormatExtension(format);
        attachment = folder->filePath(name);
        CPicData copy;
        if (!copy.copyFrom(doc->image()) ||
            !saveImageFile(&copy, attachment, format, doc->properties().bitsPerPixel,
                           doc->properties().quality))
            return;
    }
    MailRequest request;
    request.subject = doc->title();
    request.attachments = {attachment};
    MailClient::run(request);
}

void CPicFrame::showProperties()
{
    CImagePropertiesDialog dialog(*m_document, this);
    dialog.exec();
}

void CPicFrame::resizePicture()
{
    CResizeDialog dialog(m_document->image().size(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QSize size = dialog.newSize();
    m_document->resizeTo(size.width(), size.height());
}

void CPicFrame::cropPicture()
{
    CCropDialog dialog(m_document->image(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_document->crop(dialog.selection());
}

void CPicFrame::byExample(bool effects)
{
    CExampleDialog dialog(m_document->image(),
                          effects ? CExampleDialog::Effects : CExampleDialog::Adjust, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_document->applyResult(dialog.takeResult(),
                            effects ? CPicDoc::OpSpecialEffect : CPicDoc::OpAdjust);
}

void CPicFrame::closeEvent(QCloseEvent *event)
{
    FrameWindow::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void CPicFrame::changeEvent(QEvent *event)
{
    FrameWindow::changeEvent(event);
    // The palette of the picture would be realised here on screens of 256 colours; the view
    // draws true colours, so repainting is enough.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_view)
        m_view->viewport()->update();
}

} // namespace lumora
