// "Search for Pictures" (10001) and the Load Picture question (177) as a person uses them, on
// the offscreen platform.
#include "filesearch_fixtures.h"
#include "testsupport.h"

#include "acquire/filesearch.h"
#include "dialogs/loadpicturedialog.h"
#include "dialogs/searchpicturesdialog.h"
#include "platform/stringtable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QStringList kAlbums = {QStringLiteral("Birthdays"), QStringLiteral("Holidays"),
                             QStringLiteral("Garden")};

class SearchDialogTest : public ::testing::Test
{
protected:
    void TearDown() override { SearchPicturesDialog::setFolderBrowser({}); }

    // Types into a field as a person does: select all, then the new text.
    // Clicks a check box on its box, where a person clicks it.
    static void tick(QCheckBox *box)
    {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }

    static void typeInto(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    MessageCapture messages;
};

TEST_F(SearchDialogTest, ChoosingAnAlbumAndStarting)
{
    FileSearchRequest request;
    request.folder = QStringLiteral("/home/photos");
    request.storeThumbnails = true;
    QString albumName = QStringLiteral("holidays");
    bool newAlbum = false;
    SearchPicturesDialog dialog(nullptr, &request, &albumName, true, kAlbums, &newAlbum);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    AlbumChoiceGroup *choice = dialog.albumChoice();

    // The shown request: the copies box is the opposite of referring to the files.
    EXPECT_EQ(dialog.lookIn()->text(), QStringLiteral("/home/photos"));
    EXPECT_TRUE(dialog.includeSubfolders()->isChecked());
    EXPECT_FALSE(dialog.storeCopies()->isChecked());
    EXPECT_TRUE(dialog.storeThumbnails()->isChecked());
    // The existing album, found ignoring case; only its control is enabled.
    EXPECT_TRUE(choice->existingButton()->isChecked());
    EXPECT_EQ(choice->albumList()->currentText(), QStringLiteral("Holidays"));
    EXPECT_TRUE(choice->albumList()->isEnabled());
    EXPECT_FALSE(choice->newAlbumName()->isEnabled());
    saveScreenshot(&dialog, QStringLiteral("filesearch-search-dialog"));

    // Choosing a new album swaps the enabled fields; starting without a name is refused with
    // message 16011 and the focus on the name.
    QTest::mouseClick(choice->newButton(), Qt::LeftButton);
    EXPECT_TRUE(choice->newAlbumName()->isEnabled());
    EXPECT_FALSE(choice->albumList()->isEnabled());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, str(16011));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.focusWidget(), choice->newAlbumName());
    EXPECT_EQ(albumName, QStringLiteral("holidays"));

    typeInto(choice->newAlbumName(), QStringLiteral("  Walks 2024 "));
    typeInto(dialog.lookIn(), QStringLiteral("/media/card"));
    tick(dialog.includeSubfolders());
    tick(dialog.storeCopies());
    tick(dialog.storeThumbnails());
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(messages.take().empty());
    EXPECT_EQ(request.folder, QStringLiteral("/media/card"));
    EXPECT_FALSE(request.includeSubfolders);
    EXPECT_FALSE(request.referToFiles);
    EXPECT_FALSE(request.storeThumbnails);
    EXPECT_EQ(albumName, QStringLiteral("Walks 2024"));
    EXPECT_TRUE(newAlbum);
}

TEST_F(SearchDialogTest, ExistingAlbumWithoutAChoiceLeavesTheRequestOnCancel)
{
    FileSearchRequest request = FileSearchRequest::forCommand();
    QString albumName = QStringLiteral("Garden");
    {
        SearchPicturesDialog dialog(nullptr, &request, &albumName, false, kAlbums, nullptr);
        dialog.show();
        AlbumChoiceGroup *choice = dialog.albumChoice();
        for (QWidget *w :
             std::initializer_list<QWidget *>{choice->existingButton(), choice->newButton(),
                                              choice->albumList(), choice->newAlbumName()})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(choice->albumList()->count(), 1);
        EXPECT_EQ(choice->albumList()->currentText(), QStringLiteral("Garden"));
        typeInto(dialog.lookIn(), QStringLiteral("/elsewhere"));
        QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(request.folder, QDir::homePath());
    }
    {
        bool newAlbum = true;
        SearchPicturesDialog dialog(nullptr, &request, &albumName, false, kAlbums, &newAlbum);
        dialog.show();
        QTest::keyClick(dialog.startButton(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(albumName, QStringLiteral("Garden"));
        EXPECT_FALSE(newAlbum);
        EXPECT_TRUE(request.referToFiles);
    }
}

TEST_F(SearchDialogTest, AnExistingAlbumMustBeChosen)
{
    // No album in the database yet: the list is empty and "Start Search" asks for a name.
    FileSearchRequest request;
    QString albumName;
    SearchPicturesDialog dialog(nullptr, &request, &albumName, true, {}, nullptr);
    dialog.show();
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    const auto boxes = messages.take();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, str(16011));
    EXPECT_EQ(dialog.focusWidget(), dialog.albumChoice()->albumList());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(SearchDialogTest, BrowseStartsAtTheFolderAndReplacesIt)
{
    QStringList starts;
    QString answer = QStringLiteral("/media/camera/DCIM");
    SearchPicturesDialog::setFolderBrowser([&](QWidget *, const QString &start) {
        starts << start;
        return answer;
    });
    FileSearchRequest request;
    request.folder = QStringLiteral("/media");
    QString albumName = QStringLiteral("Garden");
    SearchPicturesDialog dialog(nullptr, &request, &albumName, false, kAlbums, nullptr);
    dialog.show();
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.lookIn()->text(), QStringLiteral("/media/camera/DCIM"));
    answer.clear(); // the browser was cancelled
    QTest::mouseClick(dialog.browseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.lookIn()->text(), QStringLiteral("/media/camera/DCIM"));
    EXPECT_EQ(starts,
              (QStringList{QStringLiteral("/media"), QStringLiteral("/media/camera/DCIM")}));
}

TEST(LoadPictureDialogTest, EachButtonAnswers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("view.jpg"));
    ASSERT_TRUE(writePicture(path, "JPEG", 640, 400));
    const QImage preview = loadPicturePreview(path);
    ASSERT_FALSE(preview.isNull());
    EXPECT_LE(qMax(preview.width(), preview.height()), 640);

    using A = LoadPictureAnswer;
    for (const A answer : {A::Yes, A::YesToAll, A::No, A::Quit}) {
        LoadPictureDialog dialog(nullptr, QStringLiteral("Load Picture"), preview);
        QTimer::singleShot(0, &dialog,
                           [&] { QTest::mouseClick(dialog.button(answer), Qt::LeftButton); });
        EXPECT_EQ(dialog.ask(), answer);
    }
    // Escape is "&Quit".
    LoadPictureDialog dialog(nullptr, QStringLiteral("Load Picture"), preview);
    QTimer::singleShot(0, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.ask(), A::Quit);
    EXPECT_EQ(dialog.rotateClockwiseButton(), nullptr);
}

TEST(LoadPictureDialogTest, RotationTurnsTheShownPicture)
{
    // A wide picture shows tall after a quarter turn.
    LoadPictureDialog dialog(nullptr, QStringLiteral("Picture 3"), samplePicture(300, 100), true);
    dialog.show();
    auto *view = dialog.findChild<QLabel *>(QStringLiteral("picture"));
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->pixmap().width(), view->pixmap().height());
    QTest::mouseClick(dialog.rotateClockwiseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.rotation(), 90);
    EXPECT_LT(view->pixmap().width(), view->pixmap().height());
    saveScreenshot(&dialog, QStringLiteral("filesearch-load-picture-rotated"));
    QTest::mouseClick(dialog.rotateCounterClockwiseButton(), Qt::LeftButton);
    QTest::mouseClick(dialog.rotateCounterClockwiseButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.rotation(), 270);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Picture 3"));
}

} // namespace
