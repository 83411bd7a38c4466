// A 24-megapixel picture processed from the window: the work runs on other threads behind the
// progress window, whose bar moves, while the window's event loop keeps running. Prints how long
// each operation took and how often the loop ran meanwhile (figures, not checks).

#include "retouchtest.h"

#include "app/progressdialog.h"
#include "retouch/picdoc.h"
#include "retouch/picframe.h"
#include "store/imagefile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

using namespace lumora;
using namespace lumora::test;
using retouch::Command;

namespace {

TEST(Progress, LongWorkKeepsTheWindowAliveBehindTheProgressWindow)
{
    useRetouchStrings();
    MessageCapture messages;
    auto frame = CPicFrame::create();
    CPicDoc *doc = frame->document();
    frame->show();
    ASSERT_TRUE(doc->openFile(largePhotographPath()));
    // 6000 x 4000: 24 megapixels.
    ASSERT_TRUE(doc->resizeTo(6000, 4000));
    ASSERT_GE(qint64(doc->image().width()) * doc->image().height(), CPicDoc::kLongWorkPixels);

    const Command commands[] = {Command::Vignette, Command::CylinderBoth, Command::Invert,
                                Command::RotateRight};
    for (Command command : commands) {
        SCOPED_TRACE(retouch::commandNumber(command));
        int ticks = 0;
        bool sawBusyWithProgress = false;
        std::set<int> positions;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++ticks;
            if (!doc->isBusy())
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *progress = qobject_cast<ProgressDialog *>(w);
                    progress && w->isVisible()) {
                    sawBusyWithProgress = true;
                    positions.insert(progress->position());
                }
            }
        });
        ticker.start();
        // Posted before the command: it can only run while the command waits for its work.
        bool ranDuringWork = false;
        QTimer::singleShot(0, [&] { ranDuringWork = doc->isBusy(); });
        QElapsedTimer timer;
        timer.start();
        ASSERT_TRUE(frame->runCommand(command));
        const qint64 ms = timer.elapsed();
        ticker.stop();
        EXPECT_TRUE(ranDuringWork);
        EXPECT_TRUE(sawBusyWithProgress);
        EXPECT_FALSE(doc->isBusy());
        EXPECT_TRUE(frame->isEnabled()); // the window takes input again
        std::printf("command %d on 6000 x 4000: %lld ms, event loop ran %d times, bar at %d "
                    "places\n",
                    retouch::commandNumber(command), ms, ticks, int(positions.size()));
    }
    EXPECT_TRUE(messages.take().empty());
}

} // namespace
