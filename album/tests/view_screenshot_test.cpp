// Every view on every album type with real photographs, saved for people to look at.
#include "view_fixture.h"

#include "albumtest.h"

#include "album/picitem.h"

#include <QImage>

namespace lumora::test {
namespace {

// A picture rect that shows a photograph holds many colours; an empty one holds one or two.
int distinctColours(const QImage &image, const QRect &area)
{
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); y += 3) {
        for (int x = area.left(); x <= area.right(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

class ViewScreenshotTest : public ViewFixture, public ::testing::WithParamInterface<int>
{
};

TEST_P(ViewScreenshotTest, EveryViewOnEveryAlbumType)
{
    const int type = GetParam();
    const char *typeNames[] = {"corners", "film", "pinboard"};
    const QString albumId = buildAlbum(m_dbPath, QStringLiteral("Summer"), qint16(type), 14);
    CAlbumDoc *doc = openDocument(albumId);
    struct Shot
    {
        int view;
        const char *name;
        QSize size;
    };
    const Shot shots[] = {
        {ButtonSmallView, "small", QSize(1000, 640)},
        {ButtonMediumView, "medium", QSize(640, 472)},
        {ButtonLargeView, "large", QSize(640, 472)},
    };
    for (const Shot &shot : shots) {
        CAlbumBaseView *view = viewOf(openWindow(doc, shot.view, shot.size));
        view->selectIndex(1);
        ASSERT_TRUE(settle(view));
        const QString name =
            QStringLiteral("view-%1-%2")
                .arg(QString::fromLatin1(shot.name), QString::fromLatin1(typeNames[type]));
        saveScreenshot(view, name);
        const QImage image = view->grab().toImage();
        for (int index = 0; index < std::min(view->perPage(), doc->count()); ++index) {
            EXPECT_GT(distinctColours(image, view->pictureRect(view->cellRect(index))), 40)
                << name.toStdString() << " picture " << index;
        }
        if (shot.view != ButtonSmallView) {
            // The second page too: its captions carry notes.
            ASSERT_TRUE(view->nextPage());
            ASSERT_TRUE(settle(view));
            saveScreenshot(view, name + QStringLiteral("-page2"));
        }
        m_frames.clear();
    }
}

INSTANTIATE_TEST_SUITE_P(AlbumTypes, ViewScreenshotTest, ::testing::Values(0, 1, 2));

} // namespace
} // namespace lumora::test
