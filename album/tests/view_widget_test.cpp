// The album views as the user meets them: real windows on the offscreen platform over a real
// database of photographs.
#include "view_fixture.h"

#include "albumtest.h"

#include "album/albumview.h"
#include "album/picitem.h"
#include "album/singleview.h"
#include "album/thumbview.h"
#include "database/database.h"
#include "display/picturecache.h"
#include "display/picturesource.h"
#include "store/picrecord52.h"
#include "store/storeoptions.h"
#include "store/vtpicset.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <functional>
#include <optional>

namespace lumora::test {
namespace {

// A drag of the data that ends over the view at `pos`, as the window system delivers it: the
// drop only reaches a view that accepted the drag's entering. Returns the action the view took
// (none when it refused). The data stays the caller's.
Qt::DropAction sendDrag(CAlbumBaseView *target, QMimeData *data, QPoint pos,
                        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QDragEnterEvent enter(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDragMoveEvent move(pos, actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), actions, data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// A drag started in a view that ends over `target` at `pos`.
CAlbumBaseView::DragRunner dropOn(QPointer<CAlbumBaseView> target, QPoint pos,
                                  Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return [target, pos, modifiers](CAlbumBaseView *, QMimeData *data,
                                    Qt::DropActions actions) -> Qt::DropAction {
        std::unique_ptr<QMimeData> owned(data);
        return target ? sendDrag(target, data, pos, actions, modifiers) : Qt::IgnoreAction;
    };
}

QPoint centreOf(const QRect &r)
{
    return r.center();
}

QStringList itemIds(CAlbumDoc *doc)
{
    QStringList ids;
    for (CPicItem *item : doc->items())
        ids << item->picId();
    return ids;
}

int darkPixels(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100)
                ++n;
        }
    }
    return n;
}

class ViewWidgetTest : public ViewFixture
{
};

// ---------------------------------------------------------------------------------------------
// Header and paging

TEST_F(ViewWidgetTest, HeaderTextOnFullAndPartialPages)
{
    CAlbumDoc *five = openDocument(buildAlbum(m_dbPath, QStringLiteral("Five"), 0, 5));
    CAlbumBaseView *view = viewOf(openWindow(five, ButtonMediumView));
    EXPECT_EQ(view->statusText(), QStringLiteral("Pictures 1 to 4 of 5"));
    ASSERT_TRUE(view->lastPage());
    EXPECT_EQ(view->statusText(), QStringLiteral("Picture 5 of 5"));
    EXPECT_EQ(view->selectedIndex(), 4);

    CAlbumDoc *nine = openDocument(buildAlbum(m_dbPath, QStringLiteral("Nine"), 1, 9));
    CAlbumBaseView *other = viewOf(openWindow(nine, ButtonMediumView));
    ASSERT_TRUE(other->nextPage());
    EXPECT_EQ(other->statusText(), QStringLiteral("Pictures 5 to 8 of 9"));
    EXPECT_EQ(other->selectedIndex(), 4);
}

TEST_F(ViewWidgetTest, EmptyAlbumShowsNoPicturesAndItsButtonsDoNothing)
{
    CAlbumDoc *doc = openDocument(addAlbum(m_dbPath, QStringLiteral("Empty"), 0));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    EXPECT_EQ(view->statusText(), QStringLiteral("No pictures in album"));
    for (int code = ButtonFirstPage; code <= ButtonLastPage; ++code) {
        QTest::mouseClick(view, Qt::LeftButton, {}, centreOf(view->buttonRect(code)));
        EXPECT_EQ(view->firstIndex(), 0);
        EXPECT_EQ(view->selectedItem(), nullptr);
    }
    EXPECT_FALSE(view->canCopy());
}

TEST_F(ViewWidgetTest, ClickingEachTriangleOfTheCornerButtons)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Corners"), 0, 13));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    const QRect left = view->buttonRect(ButtonFirstPage);
    const QRect right = view->buttonRect(ButtonNextPage);
    ASSERT_EQ(left, view->buttonRect(ButtonPreviousPage));
    ASSERT_EQ(right, view->buttonRect(ButtonLastPage));
    const QPoint upperLeft(4, 4);
    const QPoint lowerRight(27, 23);
    struct Step
    {
        QPoint point;
        int firstIndex;
    };
    const Step steps[] = {
        {right.topLeft() + lowerRight, 12}, // last page
        {left.topLeft() + lowerRight, 8},   // previous page
        {left.topLeft() + upperLeft, 0},    // first page
        {right.topLeft() + upperLeft, 4},   // next page
        {right.topLeft() + upperLeft, 8},
    };
    for (const Step &step : steps) {
        QTest::mouseClick(view, Qt::LeftButton, {}, step.point);
        EXPECT_EQ(view->firstIndex(), step.firstIndex) << step.point.x() << "," << step.point.y();
    }
    // Pressed on one button and released on the other half: nothing happens.
    QTest::mousePress(view, Qt::LeftButton, {}, left.topLeft() + upperLeft);
    QTest::mouseRelease(view, Qt::LeftButton, {}, left.topLeft() + lowerRight);
    EXPECT_EQ(view->firstIndex(), 8);
}

TEST_F(ViewWidgetTest, MediumPlacesTheSecondPictureByAlbumType)
{
    for (int type : {0, 1, 2}) {
        CAlbumDoc *doc = openDocument(
            buildAlbum(m_dbPath, QStringLiteral("Type %1").arg(type), qint16(type), 4));
        CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
        const QRect first = view->cellRect(0);
        const QRect second = view->cellRect(1);
        if (type == 0) {
            EXPECT_EQ(second.left(), first.left());
            EXPECT_EQ(second.top(), first.top() + first.height());
        } else {
            EXPECT_EQ(second.top(), first.top()) << type;
            EXPECT_EQ(second.left(), first.left() + first.width()) << type;
        }
        const ViewHit hit = view->hitTest(view->pictureRect(second).center());
        EXPECT_EQ(hit.kind, ViewHit::Picture);
        EXPECT_EQ(hit.index, 1);
    }
}

TEST_F(ViewWidgetTest, NarrowSmallViewKeepsOneColumn)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Narrow"), 2, 5));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonSmallView, QSize(100, 320)));
    EXPECT_EQ(view->grid(), QSize(1, 2));
    EXPECT_EQ(view->cellRect(0).topLeft(), QPoint(32, 40));
    EXPECT_EQ(view->cellRect(1).topLeft(), QPoint(32, 165));
    EXPECT_EQ(view->statusText(), QStringLiteral("Pictures 1 to 2 of 5"));
    saveScreenshot(view, QStringLiteral("view-small-narrow"));
}

TEST_F(ViewWidgetTest, KeysMoveTheSelectionAndTurnPages)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Keys"), 1, 9));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    struct Step
    {
        Qt::Key key;
        int selected;
        int first;
    };
    const Step steps[] = {
        {Qt::Key_Left, 0, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Down, 3, 0}, {Qt::Key_Down, 5, 4},
        {Qt::Key_Up, 3, 0},   {Qt::Key_Right, 4, 4}, {Qt::Key_End, 8, 8},  {Qt::Key_Right, 8, 8},
        {Qt::Key_Down, 8, 8}, {Qt::Key_Up, 6, 4},    {Qt::Key_Home, 0, 0},
    };
    for (const Step &step : steps) {
        QTest::keyClick(view, step.key);
        EXPECT_EQ(view->selectedIndex(), step.selected) << step.key;
        EXPECT_EQ(view->firstIndex(), step.first) << step.key;
    }
}

// ---------------------------------------------------------------------------------------------
// Commands on the selected picture

TEST_F(ViewWidgetTest, DeletingTheLastSelectedPictureSelectsTheNewLast)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Delete"), 0, 6));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_EQ(view->selectedIndex(), 5);
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(doc->count(), 5);
    EXPECT_EQ(view->selectedIndex(), 4);
    EXPECT_EQ(view->firstIndex(), 4);
    EXPECT_EQ(view->statusText(), QStringLiteral("Picture 5 of 5"));
    // The next one empties the page: the view turns back to the new last picture's page.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->selectedIndex(), 3);
    EXPECT_EQ(view->firstIndex(), 0);
    ASSERT_TRUE(settle(view));
    // Deleted with the keep flag: both went to "Deleted Pictures".
    EXPECT_EQ(linkRows(QStringLiteral("000")).size(), 2);

    // Deleting a picture in the middle selects the one after it.
    view->selectIndex(1);
    const QString after = doc->itemAt(2)->picId();
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_EQ(view->selectedItem()->picId(), after);
}

TEST_F(ViewWidgetTest, CopyAndPasteInsertBeforeTheSelection)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Paste"), 1, 4));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    view->selectIndex(2);
    const QString copied = doc->itemAt(2)->picId();
    const QString name = doc->itemAt(2)->name();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const auto onClipboard = pictureRecordFrom(QGuiApplication::clipboard()->mimeData());
    ASSERT_TRUE(onClipboard);
    EXPECT_EQ(onClipboard->picId, copied);
    EXPECT_EQ(onClipboard->albumId, doc->albumId());
    // The picture itself is there for programs that only take images.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData()).size(),
              photographs()[2].image.size());

    const int records = pictureRecordCount();
    view->selectIndex(1);
    ASSERT_TRUE(view->canPaste());
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(doc->count(), 5);
    CPicItem *pasted = doc->itemAt(1);
    EXPECT_NE(pasted->picId(), copied);
    EXPECT_EQ(pasted->name(), name);
    EXPECT_EQ(view->selectedItem(), pasted);
    EXPECT_EQ(pictureRecordCount(), records + 1);
    // Image and thumbnail were copied as they are stored.
    EXPECT_EQ(rows(m_dbPath,
                   QStringLiteral("SELECT BLOB_IMAGE_ID, BLOB_FORMAT, BLOB_TOTAL_SIZE FROM VT_BLOB "
                                  "WHERE BLOB_PERSON_ID = ? ORDER BY BLOB_IMAGE_ID"),
                   {pasted->picId()}),
              rows(m_dbPath,
                   QStringLiteral("SELECT BLOB_IMAGE_ID, BLOB_FORMAT, BLOB_TOTAL_SIZE FROM VT_BLOB "
                                  "WHERE BLOB_PERSON_ID = ? ORDER BY BLOB_IMAGE_ID"),
                   {copied}));
}

// The clipboard names pictures by identifiers that mean something only in their own database:
// pasted into an album of another one, a picture comes as its image, never as the picture that
// happens to have its identifier there.
TEST_F(ViewWidgetTest, APictureCopiedFromAnotherDatabaseIsPastedAsItsImage)
{
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Source"), 1, 3);
    // The other database starts as a copy, so the same identifiers name other pictures there.
    const QString otherPath = m_dir.filePath(QStringLiteral("Other.mdb"));
    ASSERT_TRUE(QFile::copy(m_dbPath, otherPath));
    {
        Database other;
        other.open(otherPath);
        other.exec(QStringLiteral("UPDATE VT_PICINFO SET NAME = 'Impostor'"));
    }
    CAlbumDoc *source = openDocument(albumId);
    CAlbumBaseView *sourceView = viewOf(openWindow(source, ButtonMediumView));
    auto target = std::make_unique<CAlbumDoc>();
    ASSERT_EQ(statusOf(target->openAlbum(otherPath, albumId)), S_OK);
    CAlbumDoc *doc = target.get();
    m_docs.push_back(std::move(target));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));

    sourceView->selectIndex(1);
    const QString name = source->itemAt(1)->name();
    // The commands themselves: two windows are open, and a key goes to the active one.
    ASSERT_TRUE(sourceView->handleCommand(Command::EditCopy));
    ASSERT_TRUE(view->canPaste());
    view->selectIndex(0);
    ASSERT_TRUE(view->handleCommand(Command::EditPaste));
    ASSERT_EQ(doc->count(), 4);
    CPicItem *pasted = doc->itemAt(0);
    EXPECT_NE(pasted->name(), QStringLiteral("Impostor"));
    EXPECT_EQ(rows(otherPath, QStringLiteral("SELECT count(*) FROM VT_PICINFO WHERE PICID = ?"),
                   {pasted->picId()}),
              QStringList{QStringLiteral("1")});
    CPicData image;
    ASSERT_TRUE(doc->readStoredPicture(pasted->picId(), image));
    if (image.isCompressed()) {
        ASSERT_TRUE(image.decompress());
    }
    ASSERT_TRUE(image.makeBitmap());
    EXPECT_EQ(image.bitmap().image().size(), photographs()[1].image.size());

    // Within its own database the same clipboard still copies the picture itself.
    sourceView->selectIndex(0);
    ASSERT_TRUE(sourceView->handleCommand(Command::EditPaste));
    ASSERT_EQ(source->count(), 4);
    EXPECT_EQ(source->itemAt(0)->name(), name);
}

TEST_F(ViewWidgetTest, CutMovesToDeletedPicturesExceptInThatAlbum)
{
    fillAlbum(m_dbPath, QStringLiteral("000"), 3);
    CAlbumDoc *deleted = openDocument(QStringLiteral("000"));
    CAlbumBaseView *view = viewOf(openWindow(deleted, ButtonMediumView));
    view->selectIndex(1);
    const QString id = deleted->itemAt(1)->picId();
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(deleted->count(), 3);
    EXPECT_EQ(deleted->itemAt(1)->picId(), id);
    EXPECT_EQ(pictureRecordFrom(QGuiApplication::clipboard()->mimeData())->picId, id);

    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Cut"), 2, 3));
    CAlbumBaseView *other = viewOf(openWindow(doc, ButtonMediumView));
    other->selectIndex(2);
    const QString last = doc->itemAt(2)->picId();
    QTest::keyClick(other, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(doc->count(), 2);
    EXPECT_EQ(other->selectedIndex(), 1);
    EXPECT_TRUE(linkRows(QStringLiteral("000")).join(QLatin1Char('\n')).contains(last));
    EXPECT_EQ(pictureRecordFrom(QGuiApplication::clipboard()->mimeData())->picId, last);
}

TEST_F(ViewWidgetTest, ContextMenuSelectsThePictureAndOffersItsCommands)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Menu"), 0, 4));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    QStringList texts;
    QStringList enabled;
    QTimer::singleShot(50, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            texts << a->text();
            if (a->isEnabled())
                enabled << a->text();
        }
        menu->close();
    });
    const QPoint at = view->pictureRect(view->cellRect(2)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    EXPECT_EQ(view->selectedIndex(), 2);
    EXPECT_EQ(texts, QStringList({"&Open", "Rotate &Left", "Rotate &Right", "Cu&t", "&Copy",
                                  "&Paste", "&Delete", "&Save to File...", "&Print Picture...",
                                  "Send &Mail...", "Set as &Wallpaper", "P&roperties..."}));
    EXPECT_TRUE(enabled.contains(QStringLiteral("&Copy")));
    EXPECT_TRUE(enabled.contains(QStringLiteral("&Delete")));
    EXPECT_FALSE(enabled.contains(QStringLiteral("&Paste"))); // nothing on the clipboard
}

// The context-menu key as Qt hands it to the focused view: a keyboard context menu at the
// middle of the view, whatever is selected. Returns where the menu opened, if it did.
std::optional<QPoint> menuFromKey(CAlbumBaseView *view)
{
    std::optional<QPoint> shownAt;
    QTimer close;
    close.setSingleShot(true);
    QObject::connect(&close, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            shownAt = menu->pos();
            menu->close();
        }
    });
    close.start(50);
    const QPoint middle = view->rect().center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, middle, view->mapToGlobal(middle));
    QApplication::sendEvent(view, &key);
    return shownAt;
}

TEST_F(ViewWidgetTest, ContextMenuKeyOpensTheMenuOfTheSelectedPictureAtItsCell)
{
    for (int viewCode : {ButtonSmallView, ButtonMediumView}) {
        SCOPED_TRACE(viewCode);
        CAlbumDoc *doc =
            openDocument(buildAlbum(m_dbPath, QStringLiteral("Key %1").arg(viewCode), 0, 9));
        CAlbumBaseView *view = viewOf(openWindow(doc, viewCode));
        // A picture away from the middle of its page, on the second page where there is one.
        const int p = view->perPage();
        int chosen = -1;
        for (int slot = p - 1; slot >= 0 && chosen < 0; --slot) {
            if (view->cellRect(slot).contains(view->rect().center()))
                continue;
            if (p + slot < doc->count())
                chosen = p + slot;
            else if (slot < doc->count())
                chosen = slot;
        }
        ASSERT_GE(chosen, 0);
        view->selectIndex(chosen);
        view->makeVisible(chosen);
        ASSERT_TRUE(settle(view));
        const QRect cell(view->mapToGlobal(view->cellRect(chosen).topLeft()),
                         view->cellRect(chosen).size());
        ASSERT_TRUE(cell.isValid());

        const std::optional<QPoint> shownAt = menuFromKey(view);
        ASSERT_TRUE(shownAt.has_value());
        EXPECT_TRUE(cell.contains(*shownAt)) << shownAt->x() << "," << shownAt->y();
        EXPECT_EQ(view->selectedIndex(), chosen);
    }

    CAlbumDoc *empty = openDocument(addAlbum(m_dbPath, QStringLiteral("No pictures"), 0));
    EXPECT_FALSE(menuFromKey(viewOf(openWindow(empty, ButtonMediumView))).has_value())
        << "nothing selected, no menu";
}

TEST_F(ViewWidgetTest, ToolTipsAreTheSecondPartOfTheCommandTexts)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Tips"), 1, 2));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    const char *expected[] = {"First Page", "Previous Page", "Next Page",    "Last Page", "Small",
                              "Medium",     "Large",         "Open Picture", "Properties"};
    for (int code = 0; code <= ButtonProperties; ++code)
        EXPECT_EQ(view->toolTipFor(code), QString::fromLatin1(expected[code])) << code;

    const QPoint at = view->buttonRect(ButtonNextPage).center();
    QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Next Page"));
    const QRect cell = view->cellRect(0);
    const QPoint button = doc ? view->layout().cellButtonRect(cell, ButtonOpen).center() : at;
    QHelpEvent onCell(QEvent::ToolTip, button, view->mapToGlobal(button));
    QApplication::sendEvent(view, &onCell);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Open Picture"));
    QToolTip::hideText();
}

// ---------------------------------------------------------------------------------------------
// Switching views

TEST_F(ViewWidgetTest, SwitchingViewsKeepsTheSelectedPicture)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Switch"), 2, 13));
    CMainFrame *frame = openWindow(doc, ButtonMediumView);
    CAlbumBaseView *medium = viewOf(frame);
    medium->selectIndex(9);
    medium->makeVisible(9);
    const QString selected = doc->itemAt(9)->picId();

    QPointer<CAlbumBaseView> old(medium);
    QTest::mouseClick(medium, Qt::LeftButton, {}, medium->buttonRect(ButtonLargeView).center());
    auto *large = qobject_cast<CSingleView *>(frame->view());
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->selectedItem()->picId(), selected);
    EXPECT_EQ(large->firstIndex(), 9);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(doc->pictureCache()->displayMode().flags, kLargeCacheFlags);

    ASSERT_TRUE(frame->runCommand(Command::ViewSmall));
    auto *small = qobject_cast<CThumbView *>(frame->view());
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->selectedIndex(), 9);
    EXPECT_LE(small->firstIndex(), 9);
    EXPECT_GT(small->firstIndex() + small->perPage(), 9);
    EXPECT_TRUE(frame->command(Command::ViewSmall)->isChecked());
    EXPECT_FALSE(frame->command(Command::ViewMedium)->isChecked());

    // The same class again changes nothing.
    EXPECT_EQ(CAlbumBaseView::switchView(frame, ButtonSmallView), small);
    ASSERT_TRUE(settle(small));
    QTest::mouseClick(small, Qt::LeftButton, {}, small->buttonRect(ButtonMediumView).center());
    auto *back = qobject_cast<CAlbumView *>(frame->view());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->selectedIndex(), 9);
    EXPECT_EQ(back->firstIndex(), 8);
}

// The Medium and Large pages are drawn at one size: however small the window is made, their view
// keeps room for the whole page, while the Small view follows the window. A Small window too
// small for the page grows when it turns to Medium, and may shrink again back in Small.
TEST_F(ViewWidgetTest, TheWindowKeepsRoomForTheWholePage)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Room"), 0, 6));
    const QSize page(ViewGeometry::kPageWidth, ViewGeometry::kPageHeight);
    const QSize small(400, 300);
    auto shrink = [&](CMainFrame *frame) {
        frame->resize(small);
        // The frame's layout takes the new view's needs on its next request.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        return qobject_cast<CAlbumBaseView *>(frame->view());
    };
    auto showsWholePage = [&](CAlbumBaseView *view) {
        return view && view->width() >= page.width() && view->height() >= page.height();
    };
    for (int code : {int(ButtonSmallView), int(ButtonMediumView), int(ButtonLargeView)}) {
        SCOPED_TRACE(code);
        CMainFrame frame(doc);
        CAlbumBaseView *view = CAlbumBaseView::create(code, doc, &frame);
        frame.setView(view);
        frame.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        view->initialize();
        ASSERT_EQ(shrink(&frame), view);
        if (code == ButtonSmallView) {
            EXPECT_LE(view->width(), small.width());
            EXPECT_LT(view->height(), small.height());
        } else {
            EXPECT_TRUE(showsWholePage(view)) << view->width() << " x " << view->height();
            EXPECT_TRUE(view->rect().contains(view->buttonRect(ButtonLastPage)));
        }
    }

    CMainFrame frame(doc);
    CAlbumBaseView *view = CAlbumBaseView::create(ButtonSmallView, doc, &frame);
    frame.setView(view);
    CAlbumBaseView::installCommands(&frame);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    view->initialize();
    ASSERT_FALSE(showsWholePage(shrink(&frame)));
    CAlbumBaseView::switchView(&frame, ButtonMediumView);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    EXPECT_TRUE(showsWholePage(qobject_cast<CAlbumView *>(frame.view())));
    CAlbumBaseView::switchView(&frame, ButtonSmallView);
    EXPECT_FALSE(showsWholePage(shrink(&frame)));
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST_F(ViewWidgetTest, LayoutAndCaptionsFirstThenThePictures)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Phases"), 0, 8));
    auto frame = std::make_unique<CMainFrame>(doc);
    auto *view = new CAlbumView(doc, frame.get());
    frame->setView(view);
    frame->show();
    view->setFixedSize(640, 472);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    view->initialize();
    doc->emptyCache();
    view->repaint();
    // The first paint drew the page and the captions and read no picture.
    EXPECT_EQ(view->pendingPictureCount(), 4);
    EXPECT_EQ(doc->pictureCache()->count(), 0);
    const QImage first = view->grab().toImage();
    const QRect picture = view->pictureRect(view->cellRect(1));
    const QRect caption = view->layout().captionRect(view->cellRect(1));
    EXPECT_EQ(first.pixel(picture.center()), qRgb(255, 255, 255)); // the empty mat
    EXPECT_GT(darkPixels(first, caption), 20);

    ASSERT_TRUE(settle(view));
    EXPECT_EQ(doc->pictureCache()->count(), 4);
    const QImage done = view->grab().toImage();
    EXPECT_NE(done.pixel(picture.center()), qRgb(255, 255, 255));
    // Only the pictures changed.
    EXPECT_EQ(first.copy(caption), done.copy(caption));
}

// A name of two lines stays on its pin-board card in the Small view: from the card's bottom
// outline down to the cell's end, the cell looks the same whatever the caption says.
TEST_F(ViewWidgetTest, SmallPinBoardCaptionsStayOnTheirCards)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Pins"), LookPinBoard, 3));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonSmallView, QSize(600, 320)));
    view->selectIndex(2); // the first card's caption in its plain colours
    CPicItem *item = doc->itemAt(0);
    auto named = [&](const QString &name) {
        ASSERT_NE(item->record(), nullptr);
        PictureRecord record = *item->record();
        record.name = name;
        item->setRecord(record);
    };
    named(QStringLiteral("Jetty"));
    const QImage oneLine = view->grab().toImage();
    named(QStringLiteral("Picnic on the jetty, gypsy quay"));
    const QImage twoLines = view->grab().toImage();
    saveScreenshot(view, QStringLiteral("view-small-pinboard-two-lines"));

    const QRect cell = view->cellRect(0);
    const QRect card = view->layout().cardRect(cell);
    const QRect caption = view->layout().captionRect(cell);
    const int line = view->lineHeight();
    // The second line is drawn...
    const QRect secondLine(caption.left(), caption.top() + line, caption.width(), line);
    EXPECT_FALSE(oneLine.copy(secondLine) == twoLines.copy(secondLine)) << "no second line";
    // ...above the outline: nothing of it on the outline, the card's shadow or the cork.
    const QRect below(cell.left(), card.bottom(), cell.width(), cell.bottom() - card.bottom() + 1);
    EXPECT_TRUE(oneLine.copy(below) == twoLines.copy(below)) << "the caption leaves the card";
}

TEST_F(ViewWidgetTest, PictureChangedWhileItIsDecodedIsShownAsItIsNow)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Changing"), 0, 8));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    doc->emptyCache();
    view->setFirstIndex(4);
    // The page's pictures are asked for before it is painted: the paint waits at a lower
    // priority than the request posted by the page change.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    const QString picId = doc->itemAt(5)->picId();
    ASSERT_TRUE(doc->pictureSource().isPictureRequested(picId));
    EXPECT_EQ(doc->pictureCache()->count(), 0);

    // Another program changes the picture while its old image is being decoded.
    {
        Database db;
        db.open(m_dbPath);
        CVTPicSet images(&db);
        QImage red(160, 120, QImage::Format_RGB32);
        red.fill(qRgb(230, 20, 20));
        EngineBitmap bitmap;
        ASSERT_EQ(bitmap.setImage(red, 24), EngineSuccess);
        CPicData changed;
        changed.setBitmap(std::move(bitmap));
        ASSERT_TRUE(images.write(picId, CVTPicSet::ImagePicture, StoreOptions(), changed));
        ASSERT_TRUE(
            images.write(picId, CVTPicSet::ImageThumbnail, StoreOptions::thumbnail(), changed));
    }
    ASSERT_EQ(statusOf(doc->notify(3, picId, 0, 0)), S_OK);
    doc->processRefreshQueue();

    ASSERT_TRUE(settle(view));
    const QImage shown = onScreen(view);
    const QPoint centre = view->pictureRect(view->cellRect(5)).center();
    EXPECT_EQ(shown.pixel(centre), qRgb(230, 20, 20));
    EXPECT_EQ(shown, view->grab().toImage().convertToFormat(shown.format()));
}

TEST_F(ViewWidgetTest, UnreadableStoredImageDrawsThePlaceholderAndItsCaption)
{
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Broken"), 1, 3);
    {
        Database db;
        db.open(m_dbPath);
        const QString picId =
            db.queryValue(QStringLiteral("SELECT PICID FROM VT_ALBUMPICS WHERE ALBUMID = ? "
                                         "ORDER BY ORDERINDEX LIMIT 1"),
                          {albumId})
                .toString();
        // Garbage where the JPEG data was, in both stored images.
        db.exec(QStringLiteral("UPDATE VT_BLOB SET BLOB_SEGMENT = zeroblob(length(BLOB_SEGMENT)) "
                               "WHERE BLOB_PERSON_ID = ?"),
                {picId});
        db.close();
    }
    CAlbumDoc *doc = openDocument(albumId);
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    view->selectIndex(1); // black on white
    const QImage shown = view->grab().toImage();
    saveScreenshot(view, QStringLiteral("view-medium-placeholder"));

    CPicData *placeholder = doc->pictureCache()->placeholder();
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(placeholder->makeBitmap());
    const QImage expected = placeholder->bitmap().image().convertToFormat(QImage::Format_RGB32);
    const QRect area = view->pictureRect(view->cellRect(0));
    const QRect drawn(area.left() + (area.width() - expected.width()) / 2,
                      area.top() + (area.height() - expected.height()) / 2, expected.width(),
                      expected.height());
    EXPECT_EQ(shown.copy(drawn).convertToFormat(QImage::Format_RGB32), expected);
    // The caption is still drawn.
    const QRect caption = view->layout().captionRect(view->cellRect(0));
    EXPECT_GT(darkPixels(shown, QRect(caption.topLeft(), QSize(caption.width(), 16))), 20);
    EXPECT_FALSE(doc->itemAt(0)->name().isEmpty());
}

TEST_F(ViewWidgetTest, PageTransitionRunsOnTheNextPaint)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Turn"), 0, 8));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    CAlbumBaseView::setTransitionsEnabled(true);
    ASSERT_TRUE(view->nextPage());
    EXPECT_EQ(view->pendingTransition(), 2);
    view->repaint();
    EXPECT_EQ(view->pendingTransition(), 0);
    EXPECT_TRUE(view->isTransitionRunning());
    QTest::qWait(120);
    saveScreenshot(view, QStringLiteral("view-medium-corners-page-turn"));
    ASSERT_TRUE(settle(view));
    EXPECT_FALSE(view->isTransitionRunning());
    // Paging back runs the mirrored transition.
    ASSERT_TRUE(view->previousPage());
    EXPECT_EQ(view->pendingTransition(), 1);
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(view->firstIndex(), 0);
}

TEST_F(ViewWidgetTest, IdleTimePrefetchesTheNextPage)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Idle"), 1, 12));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    ASSERT_EQ(doc->pictureCache()->count(), 4);
    QEventLoop loop;
    QTimer::singleShot(800, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_GE(view->idleCount(), 5);
    for (int i = 4; i < 8; ++i)
        EXPECT_TRUE(doc->pictureCache()->contains(doc->itemAt(i)->picId())) << i;
    // The next page then paints from the cache at once.
    ASSERT_TRUE(view->nextPage());
    view->repaint();
    EXPECT_FALSE(view->picturesPending());
}

// A page turn tells the picture source at once which pictures the new page lacks, in the order
// they are drawn, and what the page before still lacked is no longer wanted.
TEST_F(ViewWidgetTest, PageTurnAsksThePictureSourceForWhatThePageLacks)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Asking"), 0, 12));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    PictureSource &source = doc->pictureSource();
    doc->emptyCache();
    view->setFirstIndex(4);
    EXPECT_EQ(source.wantedCount(), 4);
    view->setFirstIndex(8);
    EXPECT_EQ(source.wantedCount(), 4);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(source.isPictureWanted(doc->itemAt(i)->picId()), i >= 8) << i;
    EXPECT_EQ(view->pendingPictureCount(), 4);
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(source.wantedCount(), 0);
    for (int i = 8; i < 12; ++i)
        EXPECT_TRUE(doc->pictureCache()->isLoaded(doc->itemAt(i)->picId())) << i;
}

// While a picture read ahead is being decoded the window's thread sleeps: the idle work waits
// for its arrival instead of being called again and again.
TEST_F(ViewWidgetTest, IdleWorkWaitsForThePictureOnItsWay)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Waiting"), 1, 12));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    PictureSource &source = doc->pictureSource();
    // Looked at each time the loop is about to sleep, after the view has had its turn: the
    // idle calls made between two looks that both found a picture on its way.
    int inFlightSeen = 0;
    int callsWhileInFlight = 0;
    bool wasInFlight = false;
    int lastCount = view->idleCount();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     view, [&] {
                         const bool inFlight = source.isPrefetching();
                         if (inFlight && wasInFlight)
                             callsWhileInFlight += view->idleCount() - lastCount;
                         if (inFlight)
                             ++inFlightSeen;
                         wasInFlight = inFlight;
                         lastCount = view->idleCount();
                     });
    // The window's own loop, which sleeps when it has nothing to do, until the next page is
    // read ahead.
    auto nextPageCached = [&] {
        for (int i = 4; i < 8; ++i) {
            if (!doc->pictureCache()->contains(doc->itemAt(i)->picId()))
                return false;
        }
        return true;
    };
    QEventLoop loop;
    QObject::connect(&source, &PictureSource::pictureDecoded, &loop, [&] {
        if (nextPageCached())
            loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(nextPageCached());
    EXPECT_GT(inFlightSeen, 0);
    EXPECT_EQ(callsWhileInFlight, 0);
}

// What the screen shows after paging is what a view opened on that page shows, to the pixel:
// nothing of the page before stays behind, whether the turn is animated or not, on full pages
// and on the shorter last page, for each album type.
TEST_F(ViewWidgetTest, PagingLeavesNothingOfThePageBefore)
{
    struct Case
    {
        int viewCode;
        bool animated;
    };
    const Case cases[] = {
        {ButtonSmallView, false},
        {ButtonSmallView, true},
        {ButtonMediumView, false},
        {ButtonMediumView, true},
    };
    for (int type : {0, 1, 2}) {
        const QString albumId =
            buildAlbum(m_dbPath, QStringLiteral("Pages %1").arg(type), qint16(type), 38);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << ", view " << c.viewCode
                                            << (c.animated ? ", animated" : ""));
            CAlbumBaseView *view = viewOf(openWindow(openDocument(albumId), c.viewCode));
            CAlbumBaseView *fresh = viewOf(openWindow(openDocument(albumId), c.viewCode));
            const int perPage = view->perPage();
            const QImage firstPage = onScreen(view);
            CAlbumBaseView::setTransitionsEnabled(c.animated);
            for (int step = 0; step < 3; ++step) {
                // Forward to the second page, on to the (shorter) last one, then back home.
                const bool moved = step == 0   ? view->nextPage()
                                   : step == 1 ? view->lastPage()
                                               : view->firstPage();
                ASSERT_TRUE(moved) << step;
                ASSERT_TRUE(settle(view));
                CAlbumBaseView::setTransitionsEnabled(false);
                fresh->setFirstIndex(view->firstIndex());
                fresh->selectIndex(view->selectedIndex());
                ASSERT_TRUE(settle(fresh));
                CAlbumBaseView::setTransitionsEnabled(c.animated);
                const QImage shown = onScreen(view);
                EXPECT_EQ(shown, onScreen(fresh)) << "step " << step;
                // And what a complete new painting of the view gives.
                EXPECT_EQ(shown, view->grab().toImage().convertToFormat(QImage::Format_RGB32))
                    << "step " << step;
            }
            EXPECT_EQ(view->firstIndex(), 0);
            EXPECT_EQ(onScreen(view), firstPage);
            EXPECT_GT(view->count(), perPage);
            CAlbumBaseView::setTransitionsEnabled(false);
            m_frames.clear();
        }
    }
}

// The view keeps the pictures it shows: painting its page again after the cache let them go
// (another window covered it, the selection moved) reads nothing and looks the same.
TEST_F(ViewWidgetTest, PaintingThePageAgainNeedsNoReading)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Again"), 0, 30));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonSmallView));
    const QImage before = onScreen(view);
    int reads = 0;
    doc->pictureCache()->setImageReader([&reads](const QString &, int, CPicData &) {
        ++reads;
        return PictureCache::ReadResult::Read;
    });
    doc->emptyCache();
    view->repaint();
    EXPECT_FALSE(view->picturesPending());
    EXPECT_EQ(onScreen(view), before);
    // The selection's caption is painted again, its picture is not read again.
    view->selectIndex(3);
    ASSERT_TRUE(settle(view));
    view->selectIndex(0);
    ASSERT_TRUE(settle(view));
    EXPECT_EQ(onScreen(view), before);
    EXPECT_EQ(reads, 0);
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

TEST_F(ViewWidgetTest, DraggingWithinTheViewMovesThePicture)
{
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Move"), 1, 6);
    CAlbumDoc *doc = openDocument(albumId);
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    const QStringList before = linkRows(albumId);
    const QStringList ids = itemIds(doc);
    const int records = pictureRecordCount();

    CAlbumBaseView::setDragRunner(dropOn(view, view->pictureRect(view->cellRect(0)).center()));
    // Press on the fourth picture and move: the drag starts.
    const QPoint from = view->pictureRect(view->cellRect(3)).center();
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, from + QPoint(20, 0));
    QTest::mouseRelease(view, Qt::LeftButton, {}, from + QPoint(20, 0));

    EXPECT_EQ(itemIds(doc), QStringList({ids[3], ids[0], ids[1], ids[2], ids[4], ids[5]}));
    EXPECT_EQ(view->selectedIndex(), 0);
    EXPECT_EQ(pictureRecordCount(), records);
    // One link row got a new key; the others are untouched.
    const QStringList after = linkRows(albumId);
    ASSERT_EQ(after.size(), before.size());
    int changed = 0;
    for (const QString &row : after)
        changed += before.contains(row) ? 0 : 1;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(doc->draggedItem(), nullptr);
}

TEST_F(ViewWidgetTest, DraggingToAnotherAlbumCopiesAndDeletesOrWithCtrlKeeps)
{
    const QString fromId = buildAlbum(m_dbPath, QStringLiteral("From"), 0, 4);
    const QString toId = buildAlbum(m_dbPath, QStringLiteral("To"), 2, 2);
    CAlbumDoc *source = openDocument(fromId);
    CAlbumDoc *target = openDocument(toId);
    CAlbumBaseView *sourceView = viewOf(openWindow(source, ButtonMediumView));
    CAlbumBaseView *targetView = viewOf(openWindow(target, ButtonMediumView));
    const QPoint emptyCell = targetView->cellRect(3).center();
    const int records = pictureRecordCount();

    // Default effect: a move, carried out as a copy there and a delete here.
    const QString moved = source->itemAt(1)->picId();
    const QString movedName = source->itemAt(1)->name();
    const QStringList movedBlobs =
        rows(m_dbPath,
             QStringLiteral("SELECT BLOB_IMAGE_ID, BLOB_FORMAT, BLOB_TOTAL_SIZE FROM VT_BLOB "
                            "WHERE BLOB_PERSON_ID = ? ORDER BY BLOB_IMAGE_ID"),
             {moved});
    CAlbumBaseView::setDragRunner(dropOn(targetView, emptyCell));
    EXPECT_EQ(sourceView->dragPicture(1), Qt::MoveAction);
    ASSERT_EQ(target->count(), 3);
    CPicItem *copy = target->itemAt(2);
    EXPECT_NE(copy->picId(), moved);
    EXPECT_EQ(copy->name(), movedName);
    EXPECT_EQ(targetView->selectedItem(), copy);
    EXPECT_EQ(rows(m_dbPath,
                   QStringLiteral("SELECT BLOB_IMAGE_ID, BLOB_FORMAT, BLOB_TOTAL_SIZE FROM VT_BLOB "
                                  "WHERE BLOB_PERSON_ID = ? ORDER BY BLOB_IMAGE_ID"),
                   {copy->picId()}),
              movedBlobs);
    EXPECT_EQ(source->count(), 3);
    EXPECT_EQ(source->findItem(moved), nullptr);
    EXPECT_EQ(countRows(m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO WHERE PICID = ?"),
                        {moved}),
              0);
    EXPECT_EQ(countRows(m_dbPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_BLOB WHERE BLOB_PERSON_ID = ?"),
                        {moved}),
              0);
    EXPECT_EQ(pictureRecordCount(), records);

    // With Ctrl: a copy, and the picture stays here.
    const QString kept = source->itemAt(0)->picId();
    CAlbumBaseView::setDragRunner(dropOn(targetView, emptyCell, Qt::ControlModifier));
    EXPECT_EQ(sourceView->dragPicture(0), Qt::CopyAction);
    EXPECT_EQ(target->count(), 4);
    EXPECT_EQ(source->count(), 3);
    EXPECT_NE(source->findItem(kept), nullptr);
    EXPECT_EQ(pictureRecordCount(), records + 1);

    // Dropped over a picture: inserted before it.
    CAlbumBaseView::setDragRunner(dropOn(targetView,
                                         targetView->pictureRect(targetView->cellRect(0)).center(),
                                         Qt::ControlModifier));
    EXPECT_EQ(sourceView->dragPicture(2), Qt::CopyAction);
    EXPECT_EQ(target->itemAt(0)->name(), source->itemAt(2)->name());
    EXPECT_EQ(targetView->selectedIndex(), 0);
}

// Between programs the drag is over before the target has read the drop (X11): the source
// deletes its picture only when the target says its copy is committed, whenever that comes; a
// drop that never comes, or one onto a window of another database, deletes nothing.
TEST_F(ViewWidgetTest, AMoveDeletesThePictureOnlyOnceTheTargetCommittedItsCopy)
{
    CAlbumDoc *source = openDocument(buildAlbum(m_dbPath, QStringLiteral("From"), 0, 3));
    CAlbumDoc *target = openDocument(addAlbum(m_dbPath, QStringLiteral("To")));
    CAlbumBaseView *sourceView = viewOf(openWindow(source, ButtonMediumView));
    CAlbumBaseView *targetView = viewOf(openWindow(target, ButtonMediumView));
    const auto records = [this](const QString &picId) {
        return countRows(
            m_dbPath, QStringLiteral("SELECT COUNT(*) FROM VT_PICINFO WHERE PICID = ?"), {picId});
    };

    std::unique_ptr<QMimeData> unread;
    CAlbumBaseView::setDragRunner([&unread](CAlbumBaseView *, QMimeData *data, Qt::DropActions) {
        unread.reset(data);
        return Qt::MoveAction;
    });
    const QString moved = source->itemAt(0)->picId();
    EXPECT_EQ(sourceView->dragPicture(0), Qt::MoveAction);
    EXPECT_NE(source->findItem(moved), nullptr);
    EXPECT_EQ(records(moved), 1);
    // The target reads the drop now.
    EXPECT_EQ(sendDrag(targetView, unread.get(), targetView->cellRect(0).center()), Qt::MoveAction);
    ASSERT_EQ(target->count(), 1);
    EXPECT_NE(target->itemAt(0)->picId(), moved);
    EXPECT_EQ(source->findItem(moved), nullptr);
    EXPECT_EQ(records(moved), 0);
    EXPECT_EQ(source->count(), 2);

    // Nobody ever reads it: the picture stays.
    const QString kept = source->itemAt(0)->picId();
    EXPECT_EQ(sourceView->dragPicture(0), Qt::MoveAction);
    unread.reset();
    EXPECT_NE(source->findItem(kept), nullptr);
    EXPECT_EQ(records(kept), 1);

    // Another database: the identifiers mean nothing there; the picture goes as its bitmap,
    // as a copy.
    const QString otherPath = m_dir.filePath(QStringLiteral("Other.mdb"));
    createDatabase(otherPath);
    auto owned = std::make_unique<CAlbumDoc>();
    ASSERT_EQ(
        statusOf(owned->openAlbum(otherPath, addAlbum(otherPath, QStringLiteral("Elsewhere")))),
        S_OK);
    CAlbumDoc *other = owned.get();
    m_docs.push_back(std::move(owned));
    CAlbumBaseView *otherView = viewOf(openWindow(other, ButtonMediumView));
    CAlbumBaseView::setDragRunner(dropOn(otherView, otherView->cellRect(0).center()));
    EXPECT_EQ(sourceView->dragPicture(0), Qt::CopyAction);
    EXPECT_NE(source->findItem(kept), nullptr);
    EXPECT_EQ(records(kept), 1);
    ASSERT_EQ(other->count(), 1);
    EXPECT_GE(countRows(otherPath,
                        QStringLiteral("SELECT COUNT(*) FROM VT_BLOB WHERE BLOB_PERSON_ID = ? AND "
                                       "BLOB_IMAGE_ID = 0"),
                        {other->itemAt(0)->picId()}),
              1);
}

TEST_F(ViewWidgetTest, ShortOrForeignPictureRecordsAreIgnored)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Foreign"), 0, 3));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    view->selectIndex(1);
    const QString realId = doc->itemAt(0)->picId();
    const QByteArray good = encodePicRecord(kPicRecordPictureFormat, doc->albumId(), realId);
    QByteArray foreign = good;
    foreign[4] = char(0xA0); // the album format number
    QByteArray smallSize = good;
    smallSize[0] = 51;
    for (const QByteArray &bytes : {good.left(40), foreign, smallSize}) {
        auto *data = new QMimeData;
        data->setData(pictureRecordMimeType(), bytes);
        EXPECT_EQ(view->dropActionFor(data, Qt::CopyAction | Qt::MoveAction, {}), Qt::IgnoreAction);
        EXPECT_EQ(sendDrag(view, data, view->cellRect(0).center()), Qt::IgnoreAction);
        EXPECT_FALSE(view->dropData(data, Qt::CopyAction, view->cellRect(0).center()));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_FALSE(view->canPaste());
        view->paste();
        EXPECT_EQ(doc->count(), 3);
        EXPECT_EQ(view->selectedIndex(), 1);
    }
}

TEST_F(ViewWidgetTest, DropOrPasteOfUnreadableDataAddsNothing)
{
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Unreadable"), 2, 3);
    CAlbumDoc *doc = openDocument(albumId);
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    view->selectIndex(2);
    const int records = pictureRecordCount();
    const QStringList links = linkRows(albumId);

    QFile text(m_dir.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture at all");
    text.close();

    struct Case
    {
        const char *what;
        std::function<void(QMimeData *)> fill;
    };
    const Case cases[] = {
        {"record of a picture that does not exist",
         [&](QMimeData *d) {
             d->setData(pictureRecordMimeType(),
                        encodePicRecord(kPicRecordPictureFormat, albumId, QStringLiteral("qqqqq")));
         }},
        {"bytes that are no PNG",
         [](QMimeData *d) { d->setData(QStringLiteral("image/png"), QByteArray(300, 'x')); }},
        {"a file that is no picture",
         [&](QMimeData *d) { d->setUrls({QUrl::fromLocalFile(text.fileName())}); }},
        {"a file that does not exist",
         [&](QMimeData *d) {
             d->setUrls({QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("gone.jpg")))});
         }},
    };
    for (const Case &c : cases) {
        auto *data = new QMimeData;
        c.fill(data);
        EXPECT_EQ(sendDrag(view, data, view->cellRect(0).center()), Qt::IgnoreAction) << c.what;
        EXPECT_FALSE(view->dropData(data, Qt::CopyAction, view->cellRect(0).center())) << c.what;
        QGuiApplication::clipboard()->setMimeData(data);
        view->paste();
        EXPECT_EQ(doc->count(), 3) << c.what;
        EXPECT_EQ(view->selectedIndex(), 2) << c.what;
        EXPECT_EQ(pictureRecordCount(), records) << c.what;
        EXPECT_EQ(linkRows(albumId), links) << c.what;
    }

    // A move that the target could not carry out leaves the picture where it was.
    const QString id = doc->itemAt(0)->picId();
    CAlbumDoc *other = openDocument(buildAlbum(m_dbPath, QStringLiteral("Other"), 0, 1));
    CAlbumBaseView *otherView = viewOf(openWindow(other, ButtonMediumView));
    {
        Database db;
        db.open(m_dbPath);
        db.exec(QStringLiteral("DELETE FROM VT_BLOB WHERE BLOB_PERSON_ID = ?"), {id});
        db.close();
    }
    CAlbumBaseView::setDragRunner(dropOn(otherView, otherView->cellRect(2).center()));
    EXPECT_EQ(view->dragPicture(0), Qt::IgnoreAction);
    EXPECT_EQ(doc->itemAt(0)->picId(), id);
    EXPECT_EQ(other->count(), 1);
}

// What a drop of one of the album's own pictures stores, as the document does it: a new picture
// with the record and both stored images as they are stored (the thumbnail is not made again);
// a picture that cannot be read adds nothing.
TEST_F(ViewWidgetTest, TheDocumentCopiesAPictureWithItsStoredImagesUnderANewIdentifier)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Copies"), 0, 3));
    const QString sourceId = doc->itemAt(2)->picId();
    auto storedBytes = [doc](const QString &picId, int image) {
        CPicData data;
        int kind = 0;
        return doc->vtPicSet()->read(picId, image, data) ? data.detach(&kind) : QByteArray();
    };
    const int records = pictureRecordCount();

    CPicItem *added = nullptr;
    ASSERT_EQ(statusOf(doc->copyPicture(sourceId, doc->itemAt(0), &added)), S_OK);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(doc->indexOf(added), 0);
    EXPECT_NE(added->picId(), sourceId);
    EXPECT_EQ(pictureRecordCount(), records + 1);
    PictureRecord original;
    PictureRecord copied;
    ASSERT_TRUE(doc->getPictureRecord(sourceId, original));
    ASSERT_TRUE(doc->getPictureRecord(added->picId(), copied));
    EXPECT_EQ(copied.name, original.name);
    EXPECT_EQ(copied.description, original.description);
    EXPECT_EQ(copied.dateCreated, original.dateCreated);
    for (int image : {int(CVTPicSet::ImagePicture), int(CVTPicSet::ImageThumbnail)}) {
        SCOPED_TRACE(image);
        const QByteArray bytes = storedBytes(sourceId, image);
        EXPECT_FALSE(bytes.isEmpty());
        EXPECT_EQ(storedBytes(added->picId(), image), bytes);
    }

    ASSERT_EQ(statusOf(doc->copyPicture(QStringLiteral("no such picture"), nullptr, &added)),
              E_FAIL);
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(doc->count(), 4);
    EXPECT_EQ(pictureRecordCount(), records + 1);
}

TEST_F(ViewWidgetTest, DroppedFilesAreStoredAsReferencesToThem)
{
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Files"), 0, 2);
    CAlbumDoc *doc = openDocument(albumId);
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));
    const QString photo = m_dir.filePath(QStringLiteral("Garden party.jpg"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/backgrounds/mate/nature/Garden.jpg"), photo));
    const QString second = m_dir.filePath(QStringLiteral("Spring.png"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral("/usr/share/backgrounds/mate/abstract/Spring.png"), second));
    const QString notPicture = m_dir.filePath(QStringLiteral("readme.txt"));
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();

    auto *data = new QMimeData;
    data->setUrls(
        {QUrl::fromLocalFile(photo), QUrl::fromLocalFile(notPicture), QUrl::fromLocalFile(second)});
    // Files are only ever copied in.
    EXPECT_EQ(view->dropActionFor(data, Qt::CopyAction | Qt::MoveAction, {}), Qt::CopyAction);
    const QPoint overSecond = view->pictureRect(view->cellRect(1)).center();
    EXPECT_EQ(sendDrag(view, data, overSecond), Qt::CopyAction);
    delete data;

    ASSERT_EQ(doc->count(), 4);
    CPicItem *added = doc->itemAt(1);
    EXPECT_EQ(added->name(), QStringLiteral("Garden party"));
    EXPECT_EQ(added->source(), photo);
    ASSERT_NE(added->record(), nullptr);
    EXPECT_EQ(added->record()->sourceType, SourceFile);
    EXPECT_EQ(added->record()->dateCreated.date(), QFileInfo(photo).lastModified().date());
    EXPECT_EQ(doc->itemAt(2)->name(), QStringLiteral("Spring"));
    // The last file is selected.
    EXPECT_EQ(view->selectedIndex(), 2);
    CPicData stored;
    ASSERT_TRUE(doc->vtPicSet()->read(added->picId(), CVTPicSet::ImagePicture, stored));
    EXPECT_EQ(stored.kind(), PicKindFile);
    EXPECT_EQ(stored.filePath(), photo);
    EXPECT_FALSE(doc->vtPicSet()->hasImage(added->picId(), CVTPicSet::ImageThumbnail));
}

TEST_F(ViewWidgetTest, DroppedBitmapsAreStoredAsNewPictures)
{
    CAlbumDoc *doc = openDocument(buildAlbum(m_dbPath, QStringLiteral("Bitmaps"), 1, 1));
    CAlbumBaseView *view = viewOf(openWindow(doc, ButtonMediumView));

    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    auto *data = new QMimeData;
    data->setImageData(image);
    EXPECT_EQ(view->dropActionFor(data, Qt::CopyAction | Qt::MoveAction, {}), Qt::MoveAction);
    EXPECT_EQ(sendDrag(view, data, view->cellRect(3).center()), Qt::MoveAction);
    delete data;

    QImage png(64, 48, QImage::Format_RGB32);
    png.fill(qRgb(20, 160, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    auto *pngData = new QMimeData;
    pngData->setData(QStringLiteral("image/png"), bytes);
    QGuiApplication::clipboard()->setMimeData(pngData);
    ASSERT_TRUE(view->canPaste());
    view->selectIndex(0);
    view->paste();

    ASSERT_EQ(doc->count(), 3);
    struct Expect
    {
        int index;
        QSize size;
    };
    for (const Expect &e : {Expect{0, QSize(64, 48)}, Expect{2, QSize(120, 90)}}) {
        CPicItem *item = doc->itemAt(e.index);
        ASSERT_NE(item->record(), nullptr);
        EXPECT_TRUE(item->name().isEmpty());
        EXPECT_EQ(item->record()->sourceType, 3);
        EXPECT_TRUE(item->record()->dateCreated.isValid());
        CPicData stored;
        ASSERT_TRUE(doc->vtPicSet()->read(item->picId(), CVTPicSet::ImagePicture, stored));
        if (stored.isCompressed()) {
            ASSERT_TRUE(stored.decompress());
        }
        EXPECT_EQ(stored.size(), e.size);
    }
    EXPECT_EQ(view->selectedIndex(), 0);
}

} // namespace
} // namespace lumora::test
