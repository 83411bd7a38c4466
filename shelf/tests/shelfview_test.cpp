// The shelf view and window on the offscreen platform: the layout of the books, hit tests,
// the buttons, the keyboard, drops and the commands' states, and screenshots of a full shelf.

#include "shelftest.h"

#include "shelf/shelfdialogs.h"
#include "shelf/shelfframe.h"
#include "shelf/shelfview.h"
#include "store/picrecord52.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

class ShelfView : public ShelfFixture
{
protected:
    void SetUp() override
    {
        ShelfFixture::SetUp();
        m_view = std::make_unique<CShelfView>(m_doc.get());
        m_view->resize(CShelfView::kRowWidth + 40, 400);
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
    }
    void TearDown() override
    {
        m_view.reset();
        ShelfFixture::TearDown();
    }
    QWidget *port() const { return m_view->viewport(); }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(port(), button, {}, at);
    }
    // A drop of the data at the point, as a drag from another program delivers it.
    bool drop(QMimeData *data, QPoint at, Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction)
    {
        QDragEnterEvent enter(at, actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port(), &dropped);
        return dropped.isAccepted();
    }

    std::unique_ptr<CShelfView> m_view;
};

} // namespace

TEST_F(ShelfView, TenBooksAre540PixelsHighAndEachRowHasItsBookAndButtons)
{
    for (int i = 1; i < 10; ++i)
        addAlbum(QStringLiteral("Album %1").arg(i));
    ASSERT_EQ(m_doc->count(), 10);
    EXPECT_EQ(m_view->contentHeight(), 540);
    EXPECT_EQ(m_view->verticalScrollBar()->maximum(), 540 - port()->height());
    struct Case
    {
        QPoint at;
        int row;    // -1: nothing
        int button; // -1: the book
    };
    const Case cases[] = {
        {{10, 60}, 1, -1}, {{0, 0}, 0, -1},   {{331, 53}, 0, -1},  {{332, 10}, -1, -1},
        {{308, 8}, 0, 0},  {{327, 23}, 0, 0}, {{308, 30}, 0, 1},   {{308, 24}, 0, -1},
        {{310, 62}, 1, 0}, {{310, 84}, 1, 1}, {{100, 539}, 9, -1}, {{-1, 10}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        const CShelfView::Hit hit = m_view->hitTest(c.at);
        EXPECT_EQ(hit.item, c.row < 0 ? nullptr : m_doc->itemAt(c.row));
        EXPECT_EQ(hit.button, c.button);
    }
    // Below the last book there is nothing, once the view is tall enough to show it.
    m_view->resize(CShelfView::kRowWidth + 40, 700);
    EXPECT_EQ(m_view->hitTest(QPoint(10, 545)).item, nullptr);
    // Scrolled by one row, y 60 hits the third book.
    m_view->resize(CShelfView::kRowWidth + 40, 300);
    m_view->verticalScrollBar()->setValue(54);
    EXPECT_EQ(m_view->hitTest(QPoint(10, 60)).item, m_doc->itemAt(2));
}

TEST_F(ShelfView, AButtonActsOnlyWhenReleasedOverIt)
{
    addAlbum(QStringLiteral("Second"));
    QSignalSpy open(m_view.get(), &CShelfView::openRequested);
    QSignalSpy properties(m_view.get(), &CShelfView::propertiesRequested);
    // Pressed on the open button of the second row, released elsewhere: nothing.
    QTest::mousePress(port(), Qt::LeftButton, {}, QPoint(312, 54 + 12));
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(1));
    QTest::mouseMove(port(), QPoint(100, 54 + 12));
    QTest::mouseRelease(port(), Qt::LeftButton, {}, QPoint(100, 54 + 12));
    EXPECT_EQ(open.count(), 0);
    click(QPoint(312, 54 + 12));
    ASSERT_EQ(open.count(), 1);
    EXPECT_EQ(open.at(0).at(0).value<CAlbumItem *>(), m_doc->itemAt(1));
    click(QPoint(312, 34));
    ASSERT_EQ(properties.count(), 1);
    EXPECT_EQ(properties.at(0).at(0).value<CAlbumItem *>(), m_doc->itemAt(0));
    // A double click on a book opens it.
    QTest::mouseDClick(port(), Qt::LeftButton, {}, QPoint(150, 54 + 20));
    EXPECT_EQ(open.count(), 2);
}

TEST_F(ShelfView, KeyboardMovesTheSelectionAndKeepsItInView)
{
    for (int i = 1; i < 20; ++i)
        addAlbum(QStringLiteral("Album %1").arg(i));
    m_view->setFocus();
    m_view->select(m_doc->itemAt(0));
    QTest::keyClick(m_view.get(), Qt::Key_Up);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(0)) << "nothing above the first";
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    QTest::keyClick(m_view.get(), Qt::Key_Right);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(2));
    QTest::keyClick(m_view.get(), Qt::Key_End);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(19));
    EXPECT_EQ(m_view->verticalScrollBar()->value(), m_view->verticalScrollBar()->maximum());
    QTest::keyClick(m_view.get(), Qt::Key_Down);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(19)) << "nothing below the last";
    QTest::keyClick(m_view.get(), Qt::Key_Home);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(0));
    EXPECT_EQ(m_view->verticalScrollBar()->value(), 0);
    // A page down leaves the selection above the view: the book two thirds of a row below the
    // new top is selected.
    QTest::keyClick(m_view.get(), Qt::Key_PageDown);
    const int top = m_view->verticalScrollBar()->value();
    EXPECT_GT(top, 0);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt((top + 36) / 54));
    for (int i = 0; i < 30; ++i)
        QTest::keyClick(m_view.get(), Qt::Key_Up);
    EXPECT_EQ(m_view->selected(), m_doc->itemAt(0));
    EXPECT_EQ(m_view->verticalScrollBar()->value(), 0) << "scrolled back into view";
}

TEST_F(ShelfView, DroppedAlbumsPicturesAndFiles)
{
    CAlbumItem *a = addAlbum(QStringLiteral("A"));
    CAlbumItem *b = addAlbum(QStringLiteral("B"));
    const QString picture = addPicture(a->id(), QStringLiteral("Lake"));
    const QPoint onA(150, 54 + 20), onB(150, 2 * 54 + 20), below(150, 3 * 54 + 20);

    // An album dragged from this view moves before the book it is dropped on.
    auto albumData = [](const QString &id) {
        auto *data = new QMimeData;
        data->setData(albumRecordMimeType(), encodePicRecord(kPicRecordAlbumFormat, id));
        return data;
    };
    m_doc->setDraggedItem(b);
    std::unique_ptr<QMimeData> moveB(albumData(b->id()));
    EXPECT_TRUE(drop(moveB.get(), onA));
    EXPECT_EQ(m_doc->indexOf(b), 1);
    EXPECT_EQ(m_view->selected(), b);
    // An album record that names another album than the one dragged is not a move.
    std::unique_ptr<QMimeData> stranger(albumData(a->id()));
    EXPECT_FALSE(drop(stranger.get(), below));
    EXPECT_EQ(m_doc->indexOf(a), 2);
    m_doc->setDraggedItem(nullptr);

    // A picture record onto a book copies the picture there.
    auto *pictureData = new QMimeData;
    pictureData->setData(pictureRecordMimeType(),
                         encodePicRecord(kPicRecordPictureFormat, a->id(), picture));
    std::unique_ptr<QMimeData> pictureDrop(pictureData);
    EXPECT_TRUE(drop(pictureDrop.get(), onA)); // B stands there now
    EXPECT_EQ(m_doc->countPictures(b), 1);
    EXPECT_FALSE(drop(pictureDrop.get(), QPoint(150, 10 * 54))) << "below the last book";

    // Data of the wrong size or format, and files that are no pictures, change nothing.
    const QByteArray good = encodePicRecord(kPicRecordPictureFormat, a->id(), picture);
    const QByteArray wrong[] = {good.left(51), QByteArray(52, '\0'), QByteArray(),
                                encodePicRecord(kPicRecordAlbumFormat, a->id()),
                                QByteArray(4096, '\xff')};
    for (const QByteArray &bytes : wrong) {
        auto *data = new QMimeData;
        data->setData(pictureRecordMimeType(), bytes);
        std::unique_ptr<QMimeData> owned(data);
        EXPECT_FALSE(drop(owned.get(), onB));
    }
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Mnemo.mdb"))),
                    QUrl::fromLocalFile(QStringLiteral("/") + QString(300, QLatin1Char('x'))),
                    QUrl::fromLocalFile(photographPath())});
    std::unique_ptr<QMimeData> fileDrop(files);
    EXPECT_TRUE(drop(fileDrop.get(), onB, Qt::CopyAction));
    EXPECT_EQ(m_doc->countPictures(a), 2) << "the photograph only";
    EXPECT_EQ(m_doc->countPictures(b), 1);
    auto *text = new QMimeData;
    text->setText(QStringLiteral("hello"));
    std::unique_ptr<QMimeData> textDrop(text);
    EXPECT_FALSE(drop(textDrop.get(), onA));
}

TEST_F(ShelfView, TitleColoursFollowTheAlbumsKind)
{
    EXPECT_EQ(CShelfView::titleColor(AlbumTypeUser, false), QColor(219, 182, 0));
    EXPECT_EQ(CShelfView::titleColor(AlbumTypeDevice, false), QColor(219, 182, 0));
    EXPECT_EQ(CShelfView::titleColor(AlbumTypeSearch, false), QColor(255, 255, 0));
    EXPECT_EQ(CShelfView::titleColor(AlbumTypeSearch, true), QColor(255, 255, 255));
    // Two lines in a row of 54 pixels; one when the font is too tall for two.
    EXPECT_EQ(CShelfView::titleRect(0, 19), QRect(39, 8, 304 - 42 - 39, 38));
    EXPECT_EQ(CShelfView::titleRect(2, 22), QRect(39, 108 + 16, 304 - 42 - 39, 22));
    // What is drawn: the selected title is white on the spine, the others gold.
    addAlbum(QStringLiteral("WWWWWWWW"));
    m_view->select(m_doc->itemAt(1));
    const QImage shot = m_view->viewport()->grab().toImage();
    auto countColour = [&](int row, QColor colour) {
        int n = 0;
        for (int y = row * 54; y < row * 54 + 54; ++y)
            for (int x = 39; x < 262; ++x)
                n += shot.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    };
    EXPECT_GT(countColour(1, Qt::white), 20);
    EXPECT_EQ(countColour(0, Qt::white), 0);
    EXPECT_GT(countColour(0, QColor(255, 255, 0)), 20) << "Deleted Pictures in yellow";
}

TEST_F(ShelfView, DeleteIsDisabledForDeletedPicturesAndWithoutASelection)
{
    m_view.reset();
    CShelfFrame frame;
    ASSERT_TRUE(frame.openDatabase(m_dbPath));
    frame.show();
    QAction *remove = frame.command(ShelfCommand::Delete);
    ASSERT_NE(remove, nullptr);
    CAlbumItem *trip = frame.document()->addAlbum([] {
        AlbumRecord r;
        r.name = QStringLiteral("Trip");
        return r;
    }());
    frame.view()->select(frame.document()->itemAt(0));
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_TRUE(frame.command(ShelfCommand::Open)->isEnabled());
    // The key does nothing either.
    frame.view()->setFocus();
    QTest::keyClick(frame.view(), Qt::Key_Delete);
    EXPECT_EQ(frame.document()->count(), 2);
    frame.view()->select(trip);
    EXPECT_TRUE(remove->isEnabled());
    frame.view()->select(nullptr);
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(frame.command(ShelfCommand::Properties)->isEnabled());
    // Without a database nothing can be made.
    frame.document()->clear();
    EXPECT_FALSE(frame.command(ShelfCommand::NewAlbum)->isEnabled());
    EXPECT_FALSE(frame.command(ShelfCommand::SearchAlbums)->isEnabled());
    EXPECT_FALSE(frame.command(ShelfCommand::Delete)->isEnabled());
}

TEST_F(ShelfView, ScreenshotOfADozenAlbums)
{
    addDozenAlbums();
    m_view->resize(m_view->sizeHint().width(), 13 * 54 + 4);
    m_view->select(m_doc->itemAt(2));
    const QString path = saveScreenshot(m_view.get(), QStringLiteral("shelf-dozen-albums"));
    EXPECT_FALSE(path.isEmpty());
    CShelfFrame frame;
    ASSERT_TRUE(frame.openDatabase(m_dbPath));
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    EXPECT_EQ(frame.view()->selected(), frame.document()->itemAt(0)) << "the first, at first";
    saveScreenshot(&frame, QStringLiteral("shelf-window"));
}

namespace {

// Runs `step` on the dialog of the given type once it is shown modally.
template <class Dialog> void whenShown(std::function<void(Dialog *)> step)
{
    QTimer::singleShot(0, [step] {
        for (int i = 0; i < 200; ++i) {
            if (auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget())) {
                step(dialog);
                return;
            }
            QTest::qWait(10);
        }
    });
}

} // namespace

TEST_F(ShelfView, NewAlbumProposesAUniqueNameAndRefusesATakenOne)
{
    m_view.reset();
    CShelfFrame frame;
    ASSERT_TRUE(frame.openDatabase(m_dbPath));
    frame.show();
    QString proposed;
    whenShown<NewAlbumDialog>([&](NewAlbumDialog *dialog) {
        proposed = dialog->nameEdit()->text();
        dialog->descriptionEdit()->setText(QStringLiteral("Our first"));
        dialog->createButton()->click();
    });
    frame.newAlbum();
    EXPECT_EQ(proposed, QStringLiteral("Album"));
    whenShown<NewAlbumDialog>([&](NewAlbumDialog *dialog) {
        proposed = dialog->nameEdit()->text();
        // A taken name keeps the dialog open, with the name to change.
        dialog->nameEdit()->setText(QStringLiteral("ALBUM"));
        dialog->createButton()->click();
        EXPECT_TRUE(dialog->isVisible());
        dialog->nameEdit()->setText(QStringLiteral("Trip"));
        dialog->createButton()->click();
    });
    MessageCapture messages;
    frame.newAlbum();
    EXPECT_EQ(proposed, QStringLiteral("Album 2"));
    ASSERT_EQ(messages.take().size(), 1u);
    EXPECT_EQ(frame.document()->albumNames(),
              (QStringList{QStringLiteral("Deleted Pictures"), QStringLiteral("Album"),
                           QStringLiteral("Trip")}));
    EXPECT_EQ(frame.view()->selected(), frame.document()->itemAt(2));
    EXPECT_EQ(frame.document()->itemAt(1)->record().description, QStringLiteral("Our first"));

    // Album Info: the count and the date shown, the changes stored.
    CAlbumItem *trip = frame.document()->itemAt(2);
    addPicture(trip->id(), QStringLiteral("one"));
    QString count;
    whenShown<AlbumInfoDialog>([&](AlbumInfoDialog *dialog) {
        count = dialog->countLabel()->text();
        EXPECT_FALSE(dialog->dateLabel()->text().isEmpty());
        dialog->nameEdit()->setText(QStringLiteral("Trip to \u05D0\u05D9\u05DC\u05EA"));
        dialog->saveButton()->click();
    });
    QSignalSpy changed(frame.document(), &CShelfDoc::itemChanged);
    frame.propertiesOf(trip);
    EXPECT_EQ(count, QStringLiteral("1"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(rowsOf(m_dbPath, QStringLiteral("SELECT ALBUMNAME FROM VT_ALBUMS WHERE ALBUMID=?"),
                     {trip->id()}),
              QStringList{QStringLiteral("Trip to \u05D0\u05D9\u05DC\u05EA")});
}
