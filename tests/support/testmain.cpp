// Test entry point: a QApplication on the offscreen platform (set by scripts/run-test) and the
// suite's identity, so settings, strings and messages behave as in the programs.
#include "app/program.h"
#include "imaging/usermessage.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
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
