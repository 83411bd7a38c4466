// The shelf on a screen of twice the density: the double-size artwork.

#include "shelftest.h"

#include "app/program.h"
#include "imaging/usermessage.h"
#include "shelf/shelfview.h"

#include <QApplication>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

class ShelfHiDpi : public ShelfFixture
{
};

TEST_F(ShelfHiDpi, DoubleDensityBooks)
{
    addDozenAlbums();
    CShelfView view(m_doc.get());
    view.resize(view.sizeHint().width(), 13 * 54 + 4);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(view.devicePixelRatioF(), 2.0);
    view.select(m_doc->itemAt(2));
    const QImage shot = view.viewport()->grab().toImage();
    EXPECT_EQ(shot.size(), view.viewport()->size() * 2);
    // The spines are drawn from the double-size pictures: a fine pattern, not doubled pixels.
    int differingPairs = 0;
    for (int y = 2 * 54 * 2; y < 3 * 54 * 2; y += 2) {
        for (int x = 0; x < 600; x += 2)
            differingPairs += shot.pixel(x, y) != shot.pixel(x + 1, y) ? 1 : 0;
    }
    EXPECT_GT(differingPairs, 1000);
    saveScreenshot(&view, QStringLiteral("shelf-dozen-albums-hidpi"));
}

} // namespace

int main(int argc, char **argv)
{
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
