#include "dialogs/imagedialogs.h"

#include "imaging/display.h"
#include "imaging/engine.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace lumora {

namespace {

constexpr int MinQuality = 2;
constexpr int MaxQuality = 255;
constexpr int DefaultQuality = 20; // what the engine means by 0

// The folder the last dialog ended in, so the next one starts there.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

QString startFolder()
{
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

// The widgets the file dialog builds for itself, found by their object names.
template <typename T> T *part(const QFileDialog *dialog, const char *name)
{
    return dialog->findChild<T *>(QString::fromLatin1(name));
}

struct Cell
{
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
};

Cell cellOf(QGridLayout *grid, QWidget *w)
{
    Cell c;
    const int i = w ? grid->indexOf(w) : -1;
    if (i >= 0)
        grid->getItemPosition(i, &c.row, &c.column, &c.rowSpan, &c.columnSpan);
    return c;
}

void moveTo(QGridLayout *grid, QWidget *w, int row, int column, int rowSpan, int columnSpan)
{
    if (!w)
        return;
    grid->removeWidget(w);
    grid->addWidget(w, row, column, rowSpan, columnSpan);
}

// Gives the places list room for its names and the detail columns room for sizes, types and
// dates; the name column takes the rest.
void fitFileList(QFileDialog *dialog)
{
    const QFontMetrics fm = dialog->fontMetrics();
    if (auto *splitter = part<QSplitter>(dialog, "splitter"); splitter && splitter->count() == 2) {
        const int places = fm.horizontalAdvance(QStringLiteral("Computer")) * 2;
        const int total = std::max(splitter->width(), places * 3);
        splitter->setSizes({places, total - places});
    }
    auto *tree = part<QTreeView>(dialog, "treeView");
    if (!tree || !tree->header() || tree->header()->count() < 4)
        return;
    QHeaderView *header = tree->header();
    const int pad = fm.averageCharWidth() * 3;
    const int size = fm.horizontalAdvance(QStringLiteral("999.9 KiB")) + pad;
    const int type = fm.horizontalAdvance(QStringLiteral("Windows BMP image")) + pad;
    const int date = fm.horizontalAdvance(QStringLiteral("00/00/0000 00:00 AM")) + pad;
    header->resizeSection(1, size);
    header->resizeSection(2, type);
    header->resizeSection(3, date);
    const int name = tree->viewport()->width() - size - type - date;
    header->resizeSection(0, std::max(name, fm.horizontalAdvance(QStringLiteral("Name")) * 4));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Preview square

ImagePreview::ImagePreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("preview10030"));
    const int side = std::max(220, fontMetrics().height() * 15);
    setFixedSize(side, side);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImagePreview::setPicture(const QImage &picture)
{
    m_picture = picture;
    update();
}

void ImagePreview::clearPicture()
{
    m_picture = QImage();
    update();
}

QSize ImagePreview::boxSize() const
{
    // The inside of the frame, in device pixels.
    const qreal ratio = devicePixelRatioF();
    const int side = int((width() - 2) * ratio);
    return {side, side};
}

void ImagePreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    p.fillRect(rect(), Qt::white);
    if (m_picture.isNull()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawLine(inside.topLeft(), inside.bottomRight());
        p.drawLine(inside.topRight(), inside.bottomLeft());
    } else {
        const qreal ratio = devicePixelRatioF();
        const QSizeF shown = QSizeF(m_picture.size()) / ratio;
        const QRectF target(inside.x() + (inside.width() - shown.width()) / 2.0,
                            inside.y() + (inside.height() - shown.height()) / 2.0, shown.width(),
                            shown.height());
        p.drawImage(target, m_picture);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(palette().color(QPalette::Mid));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}

// ---------------------------------------------------------------------------------------------
// Preview decoding

PreviewLoader::PreviewLoader(QObject *parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &PreviewLoader::startWhenQuiet);
}

PreviewLoader::~PreviewLoader()
{
    // A decode still running is not waited for: it holds nothing of this object and ends on
    // the pool (a PostScript preview within its time limit); its watcher goes with us.
    cancel();
}

void PreviewLoader::request(const QString &path, const QSize &box, int screenDepth)
{
    const bool burst = m_sinceRequest.isValid() && m_sinceRequest.elapsed() < SettleMs;
    m_sinceRequest.start();
    m_pending = Request{++m_serial, path, box, screenDepth};
    if (burst)
        m_settle.start(SettleMs);
    else
        startWhenQuiet(); // a single choice shows at once
}

void PreviewLoader::cancel()
{
    ++m_serial;
    m_pending.reset();
    m_settle.stop();
}

void PreviewLoader::waitIdle()
{
    m_pending.reset();
    m_settle.stop();
    const QList<QFutureWatcher<Result> *> jobs = m_jobs;
    m_jobs.clear();
    for (QFutureWatcher<Result> *job : jobs) {
        job->disconnect(this);
        job->waitForFinished();
        delete job;
    }
}

void PreviewLoader::startWhenQuiet()
{
    // While requests keep coming the settle timer runs; with every worker busy, a finishing
    // decode looks again.
    if (!m_pending || m_settle.isActive() || m_jobs.size() >= MaxJobs)
        return;
    startPending();
}

void PreviewLoader::startPending()
{
    const Request r = *m_pending;
    m_pending.reset();
    auto *job = new QFutureWatcher<Result>(this);
    m_jobs << job;
    connect(job, &QFutureWatcher<Result>::finished, this, [this, job] { finished(job); });
    job->setFuture(QtConcurrent::run(&PreviewLoader::render, r.serial, r.path, r.box, r.depth));
}

void PreviewLoader::finished(QFutureWatcher<Result> *job)
{
    m_jobs.removeOne(job);
    const Result result = job->future().result();
    job->deleteLater();
    startWhenQuiet();
    if (result.serial == m_serial)
        emit ready(result.path, result.picture, result.decodedSize);
}

PreviewLoader::Result PreviewLoader::render(quint64 serial, const QString &path, const QSize &box,
                                            int depth)
{
    Result result;
    result.serial = serial;
    result.path = path;
    if (box.isEmpty())
        return result;

    // Decoded only as large as the box needs: JPEG picks its DCT scale from the target.
    EngineBitmap bitmap;
    LoadOptions options;
    options.targetSize = box;
    if (engine::loadFile(path, &bitmap, options) != EngineSuccess || !bitmap.isAllocated())
        return result;
    result.decodedSize = bitmap.size();

    QSize fitted = bitmap.size().scaled(box, Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(1, 1));
    QImage picture = bitmap.image();
    if (picture.format() == QImage::Format_Mono || picture.format() == QImage::Format_Indexed8 ||
        picture.format() == QImage::Format_RGB555)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    if (picture.size() != fitted)
        picture = picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // On screens with fewer colours the preview shows what the picture will look like there.
    if (depth < 24) {
        EngineBitmap reduced;
        if (reduced.setImage(picture, 24) == EngineSuccess &&
            engine::changeBitsPerPixel(&reduced, depth, engine::Dither::FloydSteinberg,
                                       engine::PaletteChoice::Optimized) == EngineSuccess)
            picture = reduced.image();
    }
    result.picture = picture;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Open dialog

CImgOpenFileDialogWin95::CImgOpenFileDialogWin95(QWidget *parent, bool preview,
                                                 std::optional<bool> storeCopy,
                                                 std::optional<bool> storeThumbnail)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("imageOpenDialog"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);
    setNameFilters(openDialogNameFilters());
    setDirectory(startFolder());

    m_preview = new ImagePreview(this);
    m_previewCheck = new QCheckBox(tr("&Preview"), this);
    m_previewCheck->setObjectName(QStringLiteral("check10031"));
    m_previewCheck->setChecked(preview);
    if (storeCopy) {
        m_storeCopy = new QCheckBox(tr("Store a &copy of the picture in the database"), this);
        m_storeCopy->setObjectName(QStringLiteral("check10017"));
        m_storeCopy->setChecked(*storeCopy);
    }
    if (storeThumbnail) {
        m_storeThumbnail =
            new QCheckBox(tr("Store a small t&humbnail picture in the database"), this);
        m_storeThumbnail->setObjectName(QStringLiteral("check10018"));
        m_storeThumbnail->setChecked(*storeThumbnail);
    }
    arrangeLayout();

    m_loader = new PreviewLoader(this);
    connect(m_loader, &PreviewLoader::ready, this, &CImgOpenFileDialogWin95::showResult);

    // Several signals report one change of selection; the preview follows once per event.
    m_updateTimer.setSingleShot(true);
    m_updateTimer.setInterval(0);
    connect(&m_updateTimer, &QTimer::timeout, this, &CImgOpenFileDialogWin95::updatePreview);
    connect(this, &QFileDialog::currentChanged, this, &CImgOpenFileDialogWin95::scheduleUpdate);
    if (auto *list = part<QListView>(this, "listView"); list && list->selectionModel())
        connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &CImgOpenFileDialogWin95::scheduleUpdate);
    if (auto *edit = part<QLineEdit>(this, "fileNameEdit"))
        connect(edit, &QLineEdit::textChanged, this, &CImgOpenFileDialogWin95::scheduleUpdate);
    connect(m_previewCheck, &QCheckBox::toggled, this, &CImgOpenFileDialogWin95::updatePreview);
}

CImgOpenFileDialogWin95::~CImgOpenFileDialogWin95()
{
    m_loader->cancel();
}

void CImgOpenFileDialogWin95::arrangeLayout()
{
    auto *grid = qobject_cast<QGridLayout *>(layout());
    auto *splitter = part<QSplitter>(this, "splitter");
    auto *buttons = part<QDialogButtonBox>(this, "buttonBox");
    auto *nameEdit = part<QLineEdit>(this, "fileNameEdit");
    auto *typeCombo = part<QComboBox>(this, "fileTypeCombo");
    if (!grid || !splitter || !buttons || !nameEdit || !typeCombo) {
        // Not the widget dialog we know: keep our controls usable below it.
        auto *box = new QVBoxLayout;
        box->addWidget(m_previewCheck);
        box->addWidget(m_preview);
        if (m_storeCopy)
            box->addWidget(m_storeCopy);
        if (m_storeThumbnail)
            box->addWidget(m_storeThumbnail);
        if (grid)
            grid->addLayout(box, grid->rowCount(), 0, 1, grid->columnCount());
        return;
    }

    // A column right of the file list: the "Preview" box above the square, whose bottom lines
    // up with the bottom of the list, and below them the OK and Cancel buttons.
    const Cell list = cellOf(grid, splitter);
    const int previewColumn = list.column + list.columnSpan;
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addStretch(1);
    column->addWidget(m_previewCheck);
    column->addWidget(m_preview);
    grid->addLayout(column, list.row, previewColumn);

    const Cell box = cellOf(grid, buttons);
    moveTo(grid, buttons, box.row, previewColumn, box.rowSpan, 1);
    for (QAbstractButton *b : buttons->buttons())
        b->setFixedWidth(m_preview->width());

    // The name and type fields widen into the column the buttons left.
    const Cell name = cellOf(grid, nameEdit);
    moveTo(grid, nameEdit, name.row, name.column, 1, previewColumn - name.column);
    const Cell type = cellOf(grid, typeCombo);
    moveTo(grid, typeCombo, type.row, type.column, 1, previewColumn - type.column);

    // The store check boxes line up with the type list; without them the dialog ends above.
    int row = type.row + 1;
    int extra = 0;
    for (QCheckBox *check : {m_storeCopy, m_storeThumbnail}) {
        if (check) {
            grid->addWidget(check, row++, type.column, 1, previewColumn - type.column + 1);
            extra += check->sizeHint().height() + grid->verticalSpacing();
        }
    }
    resize(std::max(width(), 960), std::max(height(), 500 + extra));
}

void CImgOpenFileDialogWin95::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fitFileList(this);
    }
}

bool CImgOpenFileDialogWin95::previewEnabled() const
{
    return m_previewCheck->isChecked();
}

bool CImgOpenFileDialogWin95::storeCopy() const
{
    return m_storeCopy && m_storeCopy->isChecked();
}

bool CImgOpenFileDialogWin95::storeThumbnail() const
{
    return m_storeThumbnail && m_storeThumbnail->isChecked();
}

void CImgOpenFileDialogWin95::scheduleUpdate()
{
    m_updateTimer.start();
}

void CImgOpenFileDialogWin95::updatePreview()
{
    QString file;
    if (m_previewCheck->isChecked()) {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && QFileInfo(files.first()).isFile())
            file = files.first();
    }
    if (file == m_previewPath)
        return;
    m_previewPath = file;
    if (file.isEmpty()) {
        m_loader->cancel();
        m_preview->clearPicture();
        m_decodedSize = QSize();
        return;
    }
    m_loader->request(file, m_preview->boxSize(), screenDepth());
}

void CImgOpenFileDialogWin95::showResult(const QString &path, const QImage &picture,
                                         const QSize &decodedSize)
{
    if (path != m_previewPath)
        return;
    m_decodedSize = decodedSize;
    QImage shown = picture;
    shown.setDevicePixelRatio(m_preview->devicePixelRatioF());
    m_preview->setPicture(shown);
}

void CImgOpenFileDialogWin95::accept()
{
    const QStringList files = selectedFiles();
    if (files.isEmpty()) {
        QFileDialog::accept();
        return;
    }
    const QString file = files.first();
    const QFileInfo fi(file);
    if (fi.isDir()) {
        QFileDialog::accept(); // opens the folder
        return;
    }
    if (!fi.exists()) {
        reportEngineError(EngineErrorFileNotFound);
        return;
    }
    // Only a file the engine recognises can be chosen. A preview still being made is not
    // waited for (its result is dropped); file information runs no renderer.
    m_loader->cancel();
    FileInfo info;
    const int rc = engine::fileInfo(file, &info);
    if (rc != EngineSuccess || FormatFromFileInfo(info) == FormatUnknown) {
        if (rc != EngineSuccess && engineErrorMessage(rc) != 0 && engineErrorMessage(rc) != 16054)
            reportEngineError(rc);
        else
            UserMessage::post(16200, Severity::Warning);
        return;
    }
    m_path = fi.absoluteFilePath();
    QFileDialog::accept();
}

// ---------------------------------------------------------------------------------------------
// Save dialog

CImgSaveFileDialogWin95::CImgSaveFileDialogWin95(QWidget *parent, const QString &path, int format,
                                                 int bitsPerPixel, int qualityFactor)
    : QFileDialog(parent)
{
    setObjectName(QStringLiteral("imageSaveDialog"));
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::HideNameFilterDetails, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);

    for (const FormatRow *r : saveDialogTypes())
        m_formats << r->number;
    setNameFilters(saveDialogNameFilters());

    m_colorsLabel = new QLabel(tr("&Colors:"), this);
    m_colors = new QComboBox(this);
    m_colors->setObjectName(QStringLiteral("list10032"));
    m_colorsLabel->setBuddy(m_colors);
    m_compressionLabel = new QLabel(tr("Compression &Factor:"), this);
    m_compressionLabel->setObjectName(QStringLiteral("text10035"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("slider10033"));
    m_slider->setRange(MinQuality, MaxQuality);
    m_slider->setPageStep(15);
    m_slider->setTickInterval(15);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_compressionLabel->setBuddy(m_slider);
    m_qualityEdit = new QLineEdit(this);
    m_qualityEdit->setObjectName(QStringLiteral("edit10034"));
    m_qualityEdit->setValidator(new QIntValidator(0, 999, m_qualityEdit));
    m_qualityEdit->setMaxLength(3);
    m_qualityEdit->setAlignment(Qt::AlignRight);
    m_qualityEdit->setFixedWidth(
        m_qualityEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    m_bestLabel = new QLabel(tr("Best Quality"), this);
    m_bestLabel->setObjectName(QStringLiteral("text10036"));
    m_smallestLabel = new QLabel(tr("Smallest File"), this);
    m_smallestLabel->setObjectName(QStringLiteral("text10037"));
    arrangeLayout();

    connect(m_slider, &QSlider::valueChanged, this, &CImgSaveFileDialogWin95::sliderMoved);
    connect(m_qualityEdit, &QLineEdit::textEdited, this, &CImgSaveFileDialogWin95::qualityTyped);
    connect(m_qualityEdit, &QLineEdit::editingFinished, this,
            [this] { m_qualityEdit->setText(QString::number(m_slider->value())); });
    connect(this, &QFileDialog::filterSelected, this, &CImgSaveFileDialogWin95::typeChosen);
    connect(m_colors, &QComboBox::activated, this, [this] { m_wantedBits = this->bitsPerPixel(); });

    // Initial type: the caller's when it can be saved, else Windows Bitmap, and then the name
    // is given that type's extension.
    const int initial = saveDialogInitialFormat(format);
    const int index = std::max<int>(0, int(m_formats.indexOf(initial)));
    selectNameFilter(nameFilters().value(index));
    QString name = path;
    if (initial != format && !name.isEmpty())
        name = replaceExtension(name, initial);
    if (QFileInfo(name).isAbsolute()) {
        setDirectory(QFileInfo(name).absolutePath());
        selectFile(QFileInfo(name).fileName());
    } else {
        setDirectory(startFolder());
        if (!name.isEmpty())
            selectFile(name);
    }

    const int quality = qualityFactor == 0 ? DefaultQuality : qualityFactor;
    m_slider->setValue(std::clamp(quality, MinQuality, MaxQuality));
    m_qualityEdit->setText(QString::number(m_slider->value()));
    m_wantedBits = bitsPerPixel;
    fillColors(m_wantedBits);
    enableCompression();
}

QComboBox *CImgSaveFileDialogWin95::fileTypeCombo() const
{
    return part<QComboBox>(this, "fileTypeCombo");
}

QLineEdit *CImgSaveFileDialogWin95::fileNameEdit() const
{
    return part<QLineEdit>(this, "fileNameEdit");
}

void CImgSaveFileDialogWin95::arrangeLayout()
{
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid)
        return;
    auto *typeCombo = fileTypeCombo();
    const Cell type = typeCombo ? cellOf(grid, typeCombo) : Cell{grid->rowCount() - 1, 1, 1, 1};
    const int labelColumn = std::max(0, type.column - 1);
    int row = type.row + 1;

    grid->addWidget(m_colorsLabel, row, labelColumn);
    grid->addWidget(m_colors, row++, type.column);

    // Slider with its number beside it, and under the slider's two ends what they mean.
    auto *compression = new QGridLayout;
    compression->setContentsMargins(0, 0, 0, 0);
    compression->setVerticalSpacing(0);
    compression->addWidget(m_slider, 0, 0);
    compression->addWidget(m_qualityEdit, 0, 1);
    auto *ends = new QHBoxLayout;
    ends->addWidget(m_bestLabel);
    ends->addStretch(1);
    ends->addWidget(m_smallestLabel);
    compression->addLayout(ends, 1, 0);
    grid->addWidget(m_compressionLabel, row, labelColumn, Qt::AlignTop);
    grid->addLayout(compression, row++, type.column);
    resize(std::max(width(), 900), std::max(height(), 560));
}

void CImgSaveFileDialogWin95::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        fitFileList(this);
    }
}

int CImgSaveFileDialogWin95::format() const
{
    const QComboBox *types = fileTypeCombo();
    const int i = types ? types->currentIndex() : int(nameFilters().indexOf(selectedNameFilter()));
    return i >= 0 && i < m_formats.size() ? m_formats.at(i) : FormatBmp;
}

int CImgSaveFileDialogWin95::bitsPerPixel() const
{
    const QVariant bits = m_colors->currentData();
    return bits.isValid() ? bits.toInt() : 24;
}

int CImgSaveFileDialogWin95::qualityFactor() const
{
    return m_slider->value();
}

void CImgSaveFileDialogWin95::fillColors(int bits)
{
    const int number = format();
    const int chosen = chooseSaveDepth(number, bits);
    m_colors->clear();
    for (int d : saveDepths(number)) {
        m_colors->addItem(depthText(number, d), d);
        if (d == chosen)
            m_colors->setCurrentIndex(m_colors->count() - 1);
    }
}

void CImgSaveFileDialogWin95::enableCompression()
{
    const bool on = formatHasQualityFactor(format());
    for (QWidget *w : std::initializer_list<QWidget *>{m_compressionLabel, m_slider, m_qualityEdit,
                                                       m_bestLabel, m_smallestLabel})
        w->setEnabled(on);
}

void CImgSaveFileDialogWin95::typeChosen()
{
    if (QLineEdit *edit = fileNameEdit(); edit && !edit->text().isEmpty())
        edit->setText(replaceExtension(edit->text(), format()));
    // The depth asked for stays the aim, so passing through other types on the way to one
    // does not wear it down.
    fillColors(m_wantedBits);
    enableCompression();
}

void CImgSaveFileDialogWin95::sliderMoved(int value)
{
    if (!m_typing)
        m_qualityEdit->setText(QString::number(value));
}

void CImgSaveFileDialogWin95::qualityTyped(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return;
    // The number stays as typed until editing ends; the slider follows within its range.
    m_typing = true;
    m_slider->setValue(std::clamp(value, MinQuality, MaxQuality));
    m_typing = false;
}

void CImgSaveFileDialogWin95::accept()
{
    // The name gets the type's extension before the dialog checks whether it would overwrite a
    // file, so the question is asked about the file that will really be written.
    if (QLineEdit *edit = fileNameEdit(); edit && !edit->text().isEmpty()) {
        const QString typed = edit->text();
        const QString full = QDir(directory().absolutePath()).absoluteFilePath(typed);
        if (!QFileInfo(full).isDir()) {
            const QString fixed = FixExtension(typed, format(), false);
            if (fixed != typed)
                edit->setText(fixed);
        }
    }
    const QString file = selectedFiles().value(0);
    // The file dialog may stay open (a folder was opened, overwriting was declined).
    setResult(QDialog::Rejected);
    QFileDialog::accept();
    if (result() == QDialog::Accepted)
        m_path = FixExtension(file, format(), false);
}

// ---------------------------------------------------------------------------------------------
// Entry points

bool OpenImageFileDialog(QString *path, bool *preview, bool *storeCopy, bool *storeThumbnail,
                         QWidget *parent)
{
    std::optional<bool> copy, thumbnail;
    if (storeCopy)
        copy = *storeCopy;
    if (storeThumbnail)
        thumbnail = *storeThumbnail;
    CImgOpenFileDialogWin95 dialog(parent, preview ? *preview : true, copy, thumbnail);
    if (path && !path->isEmpty() && QFileInfo(*path).isAbsolute()) {
        dialog.setDirectory(QFileInfo(*path).absolutePath());
        if (QFileInfo(*path).isFile())
            dialog.selectFile(*path);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.path().isEmpty())
        return false;
    lastFolder() = QFileInfo(dialog.path()).absolutePath();
    if (path)
        *path = dialog.path();
    if (preview)
        *preview = dialog.previewEnabled();
    if (storeCopy)
        *storeCopy = dialog.storeCopy();
    if (storeThumbnail)
        *storeThumbnail = dialog.storeThumbnail();
    return true;
}

bool SaveImageFileDialog(QString *path, int *format, int *bitsPerPixel, int *qualityFactor,
                         QWidget *parent)
{
    CImgSaveFileDialogWin95 dialog(parent, path ? *path : QString(), format ? *format : FormatBmp,
                                   bitsPerPixel ? *bitsPerPixel : 24,
                                   qualityFactor ? *qualityFactor : 0);
    if (dialog.exec() != QDialog::Accepted || dialog.path().isEmpty())
        return false;
    lastFolder() = QFileInfo(dialog.path()).absolutePath();
    if (path)
        *path = dialog.path();
    if (format)
        *format = dialog.format();
    if (bitsPerPixel)
        *bitsPerPixel = dialog.bitsPerPixel();
    if (qualityFactor)
        *qualityFactor = dialog.qualityFactor();
    return true;
}

} // namespace lumora
