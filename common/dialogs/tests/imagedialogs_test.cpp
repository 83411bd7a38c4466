#include "dialogs/imagedialogs.h"
#include "imaging/display.h"
#include "imaging/engine.h"
#include "imaging/formats.h"
#include "imaging/usermessage.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace lumora;

// A folder of real picture files, a text file posing as a JPEG and a subfolder.
class PictureFolder
{
public:
    PictureFolder()
    {
        const QString d = m_dir.path();
        QDir(d).mkdir(QStringLiteral("Holidays"));
        scene(2400, 1800).save(d + QStringLiteral("/beach.jpg"), "JPG", 90);
        scene(640, 480).save(d + QStringLiteral("/garden.png"), "PNG");
        scene(300, 500).save(d + QStringLiteral("/tower.bmp"), "BMP");
        QFile notes(d + QStringLiteral("/notes.jpg"));
        if (notes.open(QIODevice::WriteOnly))
            notes.write("Shopping list: bread, milk, a new camera.\n");
        // Real photographs make the screenshots look like the user's folder.
        const QString mate = QStringLiteral("/usr/share/backgrounds/mate/nature/");
        for (const char *name : {"GreenMeadow.jpg", "YellowFlower.jpg", "LadyBird.jpg"})
            QFile::copy(mate + QLatin1String(name), d + QLatin1Char('/') + QLatin1String(name));
    }
    QString path(const char *name) const { return m_dir.filePath(QLatin1String(name)); }
    QString dir() const { return m_dir.path(); }

    // A picture with a sky, sea and a sun, so previews are recognisable.
    static QImage scene(int w, int h)
    {
        QImage img(w, h, QImage::Format_RGB32);
        QPainter p(&img);
        p.fillRect(0, 0, w, h / 2, QColor(90, 160, 230));
        p.fillRect(0, h / 2, w, h - h / 2, QColor(20, 80, 140));
        p.setBrush(QColor(250, 210, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(w * 2 / 3, h / 3), w / 8, w / 8);
        return img;
    }

private:
    QTemporaryDir m_dir;
};

// The file list the dialog shows: the list or the detail view, whichever is visible.
QAbstractItemView *fileView(QFileDialog &dialog)
{
    auto *list = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    auto *tree = dialog.findChild<QAbstractItemView *>(QStringLiteral("treeView"));
    return tree && tree->isVisible() ? tree : list;
}

// Waits until the file dialog's list shows the folder.
void waitForFolder(QFileDialog *dialog, const QString &dir)
{
    QAbstractItemView *list = fileView(*dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *model = dialog->findChild<QFileSystemModel *>();
            return model && list->model() && list->model()->rowCount(list->rootIndex()) > 0 &&
                   QDir(dialog->directory()).absolutePath() == QDir(dir).absolutePath();
        },
        10000));
}

// Selects a file as a click in the list does (the dialog leaves a name field the user is typing
// in alone).
void pick(QFileDialog &dialog, const QString &path)
{
    fileView(dialog)->setFocus();
    dialog.selectFile(path);
}

// A check box reacts to clicks on its box and text, not on the empty rest of its row.
void click(QCheckBox *check)
{
    QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2));
}

bool waitForPreview(CImgOpenFileDialogWin95 &dialog, bool wanted)
{
    return QTest::qWaitFor(
        [&] {
            return !dialog.previewLoader()->busy() && dialog.previewArea()->hasPicture() == wanted;
        },
        10000);
}

// Runs `act` on the next modal widget of type T once it is shown.
template <typename T> void whenModal(std::function<void(T *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto *w = qobject_cast<T *>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start();
}

// Chooses a file type the way the user does: with the keyboard on the type list.
void chooseType(CImgSaveFileDialogWin95 &dialog, int number)
{
    QComboBox *types = dialog.fileTypeCombo();
    const std::vector<const FormatRow *> rows = saveDialogTypes();
    int target = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i]->number == number)
            target = int(i);
    ASSERT_GE(target, 0);
    QTest::keyClick(types, Qt::Key_Home);
    for (int i = 0; i < target; ++i)
        QTest::keyClick(types, Qt::Key_Down);
    ASSERT_EQ(dialog.format(), number);
}

QStringList comboTexts(const QComboBox *combo)
{
    QStringList l;
    for (int i = 0; i < combo->count(); ++i)
        l << combo->itemText(i);
    return l;
}

// ---------------------------------------------------------------------------------------------
// Open dialog

TEST(OpenImageDialog, RefusesFilesTheEngineDoesNotRecogniseAndMissingOnes)
{
    PictureFolder folder;
    test::MessageCapture messages;
    CImgOpenFileDialogWin95 dialog(nullptr, false);
    dialog.setDirectory(folder.dir());
    dialog.show();
    waitForFolder(&dialog, folder.dir());

    pick(dialog, folder.path("notes.jpg"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Unknown image file format"));
    EXPECT_EQ(boxes[0].severity, Severity::Warning);

    pick(dialog, folder.path("gone.png"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("The file could not be found"));

    // A folder is opened, not chosen.
    pick(dialog, folder.path("Holidays"));
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(),
              QDir(folder.path("Holidays")).absolutePath());
    EXPECT_TRUE(messages.take().empty());

    dialog.setDirectory(folder.dir());
    pick(dialog, folder.path("garden.png"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.path(), QFileInfo(folder.path("garden.png")).absoluteFilePath());
    EXPECT_TRUE(messages.take().empty());
}

TEST(OpenImageDialog, OkDoesNotWaitForAPreviewStillBeingRendered)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/gs")))
        GTEST_SKIP() << "Ghostscript is not installed";
    // PostScript that never finishes: its preview runs until the engine's time limit stops it.
    engine::setPostScriptTimeLimit(5000);
    PictureFolder folder;
    const QString drawing = folder.path("drawing.eps");
    QFile file(drawing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 120 80\n{ } loop\n");
    file.close();
    test::MessageCapture messages;
    {
        CImgOpenFileDialogWin95 dialog(nullptr, true);
        dialog.setDirectory(folder.dir());
        dialog.show();
        waitForFolder(&dialog, folder.dir());
        pick(dialog, drawing);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.previewLoader()->busy(); }, 10000));
        dialog.accept();
        // Chosen at once, by its bounding box, while the preview still renders.
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.path(), QFileInfo(drawing).absoluteFilePath());
        EXPECT_TRUE(dialog.previewLoader()->busy());
        EXPECT_TRUE(messages.take().empty());
    }
    // The abandoned preview ends within the limit on its own.
    QThreadPool::globalInstance()->waitForDone();
    engine::setPostScriptTimeLimit(0);
}

TEST(OpenImageDialog, FilterOffersAllImageFilesThenAllFiles)
{
    CImgOpenFileDialogWin95 dialog;
    EXPECT_EQ(dialog.nameFilters(), openDialogNameFilters());
    auto *types = dialog.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(comboTexts(types),
              (QStringList{QStringLiteral("All Image Files"), QStringLiteral("All Files")}));
    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
}

TEST(OpenImageDialog, PreviewShowsTheSelectedPictureDecodedOnlyAtPreviewSize)
{
    PictureFolder folder;
    CImgOpenFileDialogWin95 dialog(nullptr, true, false, true);
    dialog.setDirectory(folder.dir());
    dialog.show();
    waitForFolder(&dialog, folder.dir());
    EXPECT_FALSE(dialog.previewArea()->hasPicture());

    pick(dialog, folder.path("beach.jpg"));
    ASSERT_TRUE(waitForPreview(dialog, true));
    const QSize box = dialog.previewArea()->boxSize();
    const QImage shown = dialog.previewArea()->picture();
    // Fitted into the square with the picture's proportions (4:3).
    EXPECT_EQ(shown.width(), box.width());
    EXPECT_NEAR(shown.height(), box.width() * 3 / 4, 1);
    // The 2400 x 1800 file was decoded at a reduced scale, never at full size.
    const QSize decoded = dialog.previewDecodedSize();
    EXPECT_GE(decoded.width(), box.width());
    EXPECT_LE(decoded.width(), 2400 / 4);
    // Sky at the top, sea at the bottom.
    const QColor sky = shown.pixelColor(5, 5);
    const QColor sea = shown.pixelColor(5, shown.height() - 5);
    EXPECT_GT(sky.blue(), 180);
    EXPECT_LT(sea.red(), 60);

    // A portrait picture is fitted by its height.
    pick(dialog, folder.path("tower.bmp"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return dialog.previewArea()->picture().height() == box.height(); }, 10000));
    EXPECT_NEAR(dialog.previewArea()->picture().width(), box.height() * 3 / 5, 1);

    // Something that is no picture leaves the square with its diagonals.
    pick(dialog, folder.path("notes.jpg"));
    ASSERT_TRUE(waitForPreview(dialog, false));
    const QImage empty = dialog.previewArea()->grab().toImage();
    const int side = empty.width();
    EXPECT_NE(empty.pixelColor(side / 2, side / 2), QColor(Qt::white)); // the lines cross here
    EXPECT_EQ(empty.pixelColor(side / 2, side / 4), QColor(Qt::white));
}

TEST(OpenImageDialog, PreviewFollowsTheKeyboardAndThePreviewCheckBox)
{
    PictureFolder folder;
    CImgOpenFileDialogWin95 dialog(nullptr, true);
    dialog.setDirectory(folder.dir());
    dialog.show();
    waitForFolder(&dialog, folder.dir());
    QAbstractItemView *view = fileView(dialog);
    const int rows = view->model()->rowCount(view->rootIndex());
    pick(dialog, folder.path("garden.png"));
    ASSERT_TRUE(waitForPreview(dialog, true));

    // The arrow keys walk through the whole folder; the preview follows every entry: pictures
    // show, the subfolder and the text file leave the square empty.
    QTest::keyClick(view, Qt::Key_Home);
    QStringList seen;
    for (int i = 0; i < rows; ++i) {
        if (i > 0)
            QTest::keyClick(view, Qt::Key_Down);
        const QString current =
            view->currentIndex().data(QFileSystemModel::FilePathRole).toString();
        seen << QFileInfo(current).fileName();
        const bool picture =
            QFileInfo(current).isFile() && !current.endsWith(QLatin1String("notes.jpg"));
        ASSERT_TRUE(waitForPreview(dialog, picture)) << current.toStdString();
    }
    EXPECT_EQ(seen.removeDuplicates(), 0) << seen.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("Holidays")));
    EXPECT_TRUE(seen.contains(QStringLiteral("tower.bmp")));

    // Turning the preview off empties the square; on again, it shows the selection.
    pick(dialog, folder.path("garden.png"));
    ASSERT_TRUE(waitForPreview(dialog, true));
    click(dialog.previewCheckBox());
    EXPECT_FALSE(dialog.previewEnabled());
    EXPECT_FALSE(dialog.previewArea()->hasPicture());
    pick(dialog, folder.path("beach.jpg"));
    QTest::qWait(100);
    EXPECT_FALSE(dialog.previewArea()->hasPicture());
    click(dialog.previewCheckBox());
    EXPECT_TRUE(dialog.previewEnabled());
    EXPECT_TRUE(waitForPreview(dialog, true));
}

TEST(OpenImageDialog, StoreCheckBoxesCarryTheCallersStatesAndAreHiddenWithoutThem)
{
    CImgOpenFileDialogWin95 with(nullptr, true, true, false);
    ASSERT_NE(with.storeCopyCheckBox(), nullptr);
    ASSERT_NE(with.storeThumbnailCheckBox(), nullptr);
    EXPECT_EQ(with.previewCheckBox()->text(), QStringLiteral("&Preview"));
    EXPECT_EQ(with.storeCopyCheckBox()->text(),
              QStringLiteral("Store a &copy of the picture in the database"));
    EXPECT_EQ(with.storeThumbnailCheckBox()->text(),
              QStringLiteral("Store a small t&humbnail picture in the database"));
    EXPECT_TRUE(with.storeCopy());
    EXPECT_FALSE(with.storeThumbnail());
    with.show();
    click(with.storeCopyCheckBox());
    click(with.storeThumbnailCheckBox());
    EXPECT_FALSE(with.storeCopy());
    EXPECT_TRUE(with.storeThumbnail());
    // Lined up with the file-type list.
    auto *types = with.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
    EXPECT_EQ(with.storeCopyCheckBox()->geometry().left(), types->geometry().left());

    CImgOpenFileDialogWin95 without(nullptr, true);
    EXPECT_EQ(without.storeCopyCheckBox(), nullptr);
    EXPECT_EQ(without.storeThumbnailCheckBox(), nullptr);
    EXPECT_TRUE(without.findChildren<QCheckBox *>().size() == 1);
    EXPECT_LT(without.minimumSizeHint().height(), with.minimumSizeHint().height());
    EXPECT_LT(without.height(), with.height());
    EXPECT_FALSE(without.storeCopy());
}

TEST(OpenImageDialog, PreviewAndButtonsShareOneColumnBesideTheList)
{
    PictureFolder folder;
    CImgOpenFileDialogWin95 dialog(nullptr, true, true, true);
    dialog.setDirectory(folder.dir());
    dialog.show();
    waitForFolder(&dialog, folder.dir());
    const QString meadow = folder.path("GreenMeadow.jpg");
    pick(dialog, QFile::exists(meadow) ? meadow : folder.path("beach.jpg"));
    ASSERT_TRUE(waitForPreview(dialog, true));

    const QWidget *preview = dialog.previewArea();
    EXPECT_EQ(preview->width(), preview->height());
    auto *list = dialog.findChild<QWidget *>(QStringLiteral("splitter"));
    const QRect listRect(list->mapTo(&dialog, QPoint()), list->size());
    const QRect previewRect(preview->mapTo(&dialog, QPoint()), preview->size());
    EXPECT_EQ(previewRect.bottom(), listRect.bottom());
    EXPECT_GT(previewRect.left(), listRect.right());
    auto *buttons = dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    for (QAbstractButton *b : buttons->buttons()) {
        const QRect r(b->mapTo(&dialog, QPoint()), b->size());
        EXPECT_EQ(r.width(), previewRect.width());
        EXPECT_EQ(r.left(), previewRect.left());
        EXPECT_GT(r.top(), previewRect.bottom());
    }
    test::saveScreenshot(&dialog, QStringLiteral("image-open-dialog"));
}

TEST(OpenImageDialog, EntryPointWritesTheChoicesOnOkOnly)
{
    PictureFolder folder;
    QString path = folder.path("tower.bmp");
    bool preview = true, copy = false, thumbnail = true;

    whenModal<CImgOpenFileDialogWin95>([&](CImgOpenFileDialogWin95 *d) {
        click(d->storeCopyCheckBox());
        d->reject();
    });
    EXPECT_FALSE(OpenImageFileDialog(&path, &preview, &copy, &thumbnail));
    EXPECT_EQ(path, folder.path("tower.bmp"));
    EXPECT_TRUE(preview);
    EXPECT_FALSE(copy);
    EXPECT_TRUE(thumbnail);

    whenModal<CImgOpenFileDialogWin95>([&](CImgOpenFileDialogWin95 *d) {
        EXPECT_EQ(QDir(d->directory()).absolutePath(), QDir(folder.dir()).absolutePath());
        click(d->previewCheckBox());
        click(d->storeCopyCheckBox());
        pick(*d, folder.path("garden.png"));
        d->accept();
    });
    EXPECT_TRUE(OpenImageFileDialog(&path, &preview, &copy, &thumbnail));
    EXPECT_EQ(path, QFileInfo(folder.path("garden.png")).absoluteFilePath());
    EXPECT_FALSE(preview);
    EXPECT_TRUE(copy);
    EXPECT_TRUE(thumbnail);

    // Without store flags the dialog has no store check boxes.
    whenModal<CImgOpenFileDialogWin95>([&](CImgOpenFileDialogWin95 *d) {
        EXPECT_EQ(d->storeCopyCheckBox(), nullptr);
        pick(*d, folder.path("beach.jpg"));
        d->accept();
    });
    EXPECT_TRUE(OpenImageFileDialog(&path, &preview));
    EXPECT_EQ(path, QFileInfo(folder.path("beach.jpg")).absoluteFilePath());
}

TEST(PreviewLoader, ReducesPicturesForLowDepthScreens)
{
    PictureFolder folder;
    const QSize box(200, 200);
    const auto deep = PreviewLoader::render(1, folder.path("garden.png"), box, 32);
    ASSERT_FALSE(deep.picture.isNull());
    EXPECT_EQ(deep.picture.size(), QSize(200, 150));
    EXPECT_GE(deep.picture.depth(), 24);

    const auto palette = PreviewLoader::render(2, folder.path("garden.png"), box, 8);
    ASSERT_FALSE(palette.picture.isNull());
    EXPECT_EQ(palette.picture.format(), QImage::Format_Indexed8);
    EXPECT_LE(palette.picture.colorCount(), 256);
    EXPECT_EQ(palette.picture.size(), QSize(200, 150));

    EXPECT_TRUE(PreviewLoader::render(3, folder.path("notes.jpg"), box, 32).picture.isNull());
    EXPECT_TRUE(PreviewLoader::render(4, folder.path("gone.png"), box, 32).picture.isNull());
}

TEST(PreviewLoader, OnlyTheNewestRequestIsAnswered)
{
    PictureFolder folder;
    PreviewLoader loader;
    QStringList answered;
    QObject::connect(&loader, &PreviewLoader::ready,
                     [&](const QString &path, const QImage &, const QSize &) { answered << path; });
    const QSize box(150, 150);
    for (const char *name : {"beach.jpg", "garden.png", "tower.bmp", "beach.jpg", "garden.png"})
        loader.request(folder.path(name), box, 32);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.busy(); }, 10000));
    EXPECT_EQ(answered, QStringList{folder.path("garden.png")});

    answered.clear();
    loader.request(folder.path("tower.bmp"), box, 32);
    loader.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loader.busy(); }, 10000));
    QTest::qWait(20);
    EXPECT_TRUE(answered.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Save dialog

TEST(SaveImageDialog, TypesAreSortedByNameAndReadOnlyFormatsAreNotOffered)
{
    CImgSaveFileDialogWin95 dialog(nullptr, QString(), FormatPng, 24, 20);
    const QStringList names = comboTexts(dialog.fileTypeCombo());
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(names, sorted);
    EXPECT_TRUE(names.contains(QStringLiteral("Windows Bitmap (BMP)")));
    EXPECT_TRUE(names.contains(QStringLiteral("JPEG Bitmap (JPG)")));
    EXPECT_FALSE(names.contains(QStringLiteral("Kodak Photo CD (PCD)")));
    EXPECT_FALSE(names.contains(QStringLiteral("Winfax Group4")));
    EXPECT_EQ(dialog.fileTypeCombo()->currentText(),
              QStringLiteral("Portable Network Graphics (PNG)"));
    EXPECT_EQ(dialog.format(), FormatPng);
}

TEST(SaveImageDialog, AnUnsavableFormatStartsAsWindowsBitmapWithItsExtension)
{
    PictureFolder folder;
    for (int format : {int(FormatPhotoCd), int(FormatCmp), 999}) {
        CImgSaveFileDialogWin95 dialog(nullptr, folder.path("family.pcd"), format, 24, 20);
        EXPECT_EQ(dialog.format(), FormatBmp) << format;
        EXPECT_EQ(dialog.fileTypeCombo()->currentText(), QStringLiteral("Windows Bitmap (BMP)"));
        EXPECT_EQ(dialog.fileNameEdit()->text(), QStringLiteral("family.BMP")) << format;
    }
}

TEST(SaveImageDialog, ColourListHoldsTheSavableDepthsAndSelectsTheCallersOne)
{
    const QString d1 = QStringLiteral("1 Bit  - (Black and White)");
    const QString d4 = QStringLiteral("4 Bit  - (16 Colors)");
    const QString d8 = QStringLiteral("8 Bit  - (256 Colors)");
    const QString g8 = QStringLiteral("8 Bit  - (256 level grayscale)");
    const QString d16 = QStringLiteral("16 Bit - (Thousands of Colors)");
    const QString d24 = QStringLiteral("24 Bit - (Millions of Colors)");
    const QString d32 = QStringLiteral("32 Bit - (Millions of Colors)");
    const struct
    {
        int format, bits;
        QStringList texts;
        int chosen;
    } cases[] = {
        {FormatGif, 24, {d8}, 8},
        {FormatJpeg420, 24, {g8, d24}, 24},
        {FormatJpeg420, 4, {g8, d24}, 8},
        {FormatTifJpeg, 8, {g8, d24}, 8},
        {FormatPng, 16, {d1, d4, d8, d24}, 24},
        {FormatBmp, 12, {d1, d4, d8, d16, d24, d32}, 24}, // an odd depth counts as 24
        {FormatBmp, 32, {d1, d4, d8, d16, d24, d32}, 32},
        {FormatPsd, 4, {d1, d8, d24}, 8},
        {FormatPng, 32, {d1, d4, d8, d24}, 24}, // highest below when none at or above
        {FormatCcittG4, 24, {d1}, 1},
    };
    for (const auto &c : cases) {
        CImgSaveFileDialogWin95 dialog(nullptr, QString(), c.format, c.bits, 20);
        EXPECT_EQ(comboTexts(dialog.colorsCombo()), c.texts) << c.format << " " << c.bits;
        EXPECT_EQ(dialog.bitsPerPixel(), c.chosen) << c.format << " " << c.bits;
    }
}

TEST(SaveImageDialog, ChangingTheTypeFixesTheExtensionAndRefillsTheControls)
{
    PictureFolder folder;
    CImgSaveFileDialogWin95 dialog(nullptr, folder.path("holiday.bmp"), FormatBmp, 24, 40);
    dialog.show();
    QLineEdit *name = dialog.fileNameEdit();
    EXPECT_EQ(name->text(), QStringLiteral("holiday.bmp"));
    EXPECT_FALSE(dialog.qualitySlider()->isEnabled());
    EXPECT_FALSE(dialog.qualityEdit()->isEnabled());

    chooseType(dialog, FormatJpeg420);
    EXPECT_EQ(name->text(), QStringLiteral("holiday.JPG"));
    EXPECT_EQ(dialog.bitsPerPixel(), 24);
    EXPECT_TRUE(dialog.qualitySlider()->isEnabled());
    EXPECT_TRUE(dialog.qualityEdit()->isEnabled());

    chooseType(dialog, FormatGif);
    EXPECT_EQ(name->text(), QStringLiteral("holiday.GIF"));
    EXPECT_EQ(comboTexts(dialog.colorsCombo()),
              QStringList{QStringLiteral("8 Bit  - (256 Colors)")});
    EXPECT_EQ(dialog.bitsPerPixel(), 8);
    EXPECT_FALSE(dialog.qualitySlider()->isEnabled());

    // After the last ".", or appended when the name has none.
    name->setText(QStringLiteral("my.summer.pics"));
    chooseType(dialog, FormatPng);
    EXPECT_EQ(name->text(), QStringLiteral("my.summer.PNG"));
    name->setText(QStringLiteral("sunset"));
    chooseType(dialog, FormatTga);
    EXPECT_EQ(name->text(), QStringLiteral("sunset.TGA"));
    name->clear();
    chooseType(dialog, FormatPcx);
    EXPECT_EQ(name->text(), QString());
}

TEST(SaveImageDialog, TheUsersOwnDepthChoiceOutlivesAChangeOfType)
{
    CImgSaveFileDialogWin95 dialog(nullptr, QStringLiteral("scan.png"), FormatPng, 24, 20);
    dialog.show();
    QComboBox *colors = dialog.colorsCombo();
    colors->setFocus();
    QTest::keyClick(colors, Qt::Key_Up); // 24 -> 8 bits
    ASSERT_EQ(dialog.bitsPerPixel(), 8);
    // On the way to BMP the type list passes 1-bit types; 8 bits is still what was asked for.
    chooseType(dialog, FormatBmp);
    EXPECT_EQ(dialog.bitsPerPixel(), 8);
    chooseType(dialog, FormatJpeg420);
    EXPECT_EQ(colors->currentText(), QStringLiteral("8 Bit  - (256 level grayscale)"));
}

TEST(SaveImageDialog, SliderAndNumberFollowEachOther)
{
    CImgSaveFileDialogWin95 dialog(nullptr, QString(), FormatJpeg420, 24, 40);
    dialog.show();
    QSlider *slider = dialog.qualitySlider();
    QLineEdit *edit = dialog.qualityEdit();
    EXPECT_EQ(slider->minimum(), 2);
    EXPECT_EQ(slider->maximum(), 255);
    EXPECT_EQ(slider->pageStep(), 15);
    EXPECT_EQ(slider->tickInterval(), 15);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_EQ(edit->text(), QStringLiteral("40"));

    const struct
    {
        const char *typed;
        int slider;
    } cases[] = {{"100", 100}, {"300", 255}, {"1", 2}, {"0", 2}, {"255", 255}, {"17", 17}};
    for (const auto &c : cases) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(c.typed));
        EXPECT_EQ(slider->value(), c.slider) << c.typed;
        EXPECT_EQ(edit->text(), QLatin1String(c.typed)); // as typed until editing ends
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(edit->text(), QString::number(c.slider)) << c.typed;
        EXPECT_EQ(dialog.qualityFactor(), c.slider);
    }

    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageUp);
    EXPECT_EQ(slider->value(), 32);
    EXPECT_EQ(edit->text(), QStringLiteral("32"));
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(edit->text(), QStringLiteral("255"));

    // Letters are not taken.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("ab"));
    EXPECT_EQ(slider->value(), 255);

    // The engine's "0" is its default factor.
    CImgSaveFileDialogWin95 defaults(nullptr, QString(), FormatJpeg420, 24, 0);
    EXPECT_EQ(defaults.qualityFactor(), 20);
}

TEST(SaveImageDialog, OkGivesTheNameTheTypesExtensionAndReturnsTheChoices)
{
    PictureFolder folder;
    const struct
    {
        const char *typed;
        int format;
        const char *saved;
    } cases[] = {
        {"picture", FormatBmp, "picture.BMP"},
        {"picture.", FormatJpeg420, "picture.JPG"},
        {"picture.jpeg", FormatJpeg420, "picture.jpeg"}, // an extension of the user's own stays
        {"Holidays/sea", FormatPng, "Holidays/sea.PNG"},
    };
    for (const auto &c : cases) {
        CImgSaveFileDialogWin95 dialog(nullptr, folder.path("start.bmp"), c.format, 24, 60);
        dialog.show();
        dialog.fileNameEdit()->setText(QLatin1String(c.typed));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(dialog.path(), QDir(folder.dir()).absoluteFilePath(QLatin1String(c.saved)));
        EXPECT_EQ(dialog.format(), c.format);
        EXPECT_EQ(dialog.bitsPerPixel(), 24);
        EXPECT_EQ(dialog.qualityFactor(), 60);
    }
}

TEST(SaveImageDialog, ANamedFolderIsOpenedNotGivenAnExtension)
{
    PictureFolder folder;
    CImgSaveFileDialogWin95 dialog(nullptr, folder.path("start.bmp"), FormatBmp, 24, 20);
    dialog.show();
    dialog.fileNameEdit()->setText(QStringLiteral("Holidays"));
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(),
              QDir(folder.path("Holidays")).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(folder.path("Holidays.BMP")));
    EXPECT_TRUE(dialog.path().isEmpty());
}

TEST(SaveImageDialog, OverwritingIsAskedAboutTheNameWithItsExtension)
{
    PictureFolder folder;
    QFile::copy(folder.path("tower.bmp"), folder.path("picture.BMP"));
    CImgSaveFileDialogWin95 dialog(nullptr, folder.path("other.bmp"), FormatBmp, 24, 20);
    dialog.show();
    dialog.fileNameEdit()->setText(QStringLiteral("picture"));
    QString question;
    whenModal<QMessageBox>([&](QMessageBox *box) {
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    dialog.accept();
    EXPECT_TRUE(question.contains(QLatin1String("picture.BMP"))) << question.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.path().isEmpty());
}

TEST(SaveImageDialog, EntryPointWritesTheChoicesOnOkOnly)
{
    PictureFolder folder;
    QString path = folder.path("garden.png");
    int format = FormatPng, bits = 24, quality = 30;

    whenModal<CImgSaveFileDialogWin95>([&](CImgSaveFileDialogWin95 *d) {
        chooseType(*d, FormatGif);
        d->reject();
    });
    EXPECT_FALSE(SaveImageFileDialog(&path, &format, &bits, &quality));
    EXPECT_EQ(path, folder.path("garden.png"));
    EXPECT_EQ(format, FormatPng);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(quality, 30);

    whenModal<CImgSaveFileDialogWin95>([&](CImgSaveFileDialogWin95 *d) {
        EXPECT_EQ(d->fileNameEdit()->text(), QStringLiteral("garden.png"));
        chooseType(*d, FormatJpeg420);
        d->qualityEdit()->setFocus();
        d->qualityEdit()->selectAll();
        QTest::keyClicks(d->qualityEdit(), QStringLiteral("90"));
        d->fileNameEdit()->setText(QStringLiteral("garden copy"));
        d->accept();
    });
    EXPECT_TRUE(SaveImageFileDialog(&path, &format, &bits, &quality));
    EXPECT_EQ(path, QDir(folder.dir()).absoluteFilePath(QStringLiteral("garden copy.JPG")));
    EXPECT_EQ(format, FormatJpeg420);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(quality, 90);
}

TEST(SaveImageDialog, Screenshot)
{
    PictureFolder folder;
    CImgSaveFileDialogWin95 dialog(nullptr, folder.path("beach copy.jpg"), FormatJpeg420, 24, 25);
    dialog.show();
    waitForFolder(&dialog, folder.dir());
    QTest::qWait(200);
    test::saveScreenshot(&dialog, QStringLiteral("image-save-dialog"));
}

} // namespace
