// The views on a screen of twice the density: the double-size artwork and pictures read at
// the screen's resolution.
#include "view_fixture.h"

#include "albumtest.h"

#include "app/program.h"
#include "display/picturecache.h"
#include "imaging/usermessage.h"

#include <QApplication>

namespace lumora::test {
namespace {

class ViewHiDpiTest : public ViewFixture
{
};

TEST_F(ViewHiDpiTest, DoubleDensityPages)
{
    for (int type : {0, 1, 2}) {
        CAlbumDoc *doc = openDocument(
            buildAlbum(m_dbPath, QStringLiteral("Dense %1").arg(type), qint16(type), 6));
        for (int code : {int(ButtonSmallView), int(ButtonMediumView)}) {
            const QSize size = code == ButtonSmallView ? QSize(760, 480) : QSize(640, 472);
            CAlbumBaseView *view = viewOf(openWindow(doc, code, size));
            ASSERT_EQ(view->devicePixelRatioF(), 2.0);
            // The cache reads the pictures for the screen's pixels.
            EXPECT_EQ(doc->pictureCache()->displayMode().width,
                      view->layout().targetSize().width() * 2);
            const QPixmap shot = view->grab();
            EXPECT_EQ(shot.size(), size * 2);
            saveScreenshot(view, QStringLiteral("view-hidpi-%1-type%2")
                                     .arg(code == ButtonSmallView ? "small" : "medium")
                                     .arg(type));
            m_frames.clear();
        }
    }
}

} // namespace
} // namespace lumora::test

int main(int argc, char **argv)
{
    // Before the application exists: every screen reports twice the density.
    qputenv("QT_SCALE_FACTOR", "2");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    lumora::ProgramInfo info;
    info.binaryName = QStringLiteral("lumora-test");
    info.title = QStringLiteral("Lumora Test");
    info.description = QStringLiteral("Lumora Test");
    lumora::initProgramIdentity(info);
    lumora::UserMessage::initialize();
    return RUN_ALL_TESTS();
}
