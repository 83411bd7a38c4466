// A process for the engine tests to watch from outside: a fault here (a signal) must fail the
// test, not end the test runner.
//
//   engine_test_child shrink FILE DELAY_US   loads FILE while another thread cuts it to half
//                                            its size after DELAY_US microseconds
//   engine_test_child load FILE [LIMIT_MS]   loads FILE (PostScript time limit LIMIT_MS)
//
// Prints the engine's result code and exits 0.
#include "imaging/engine.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

using namespace lumora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QByteArray mode = argv[1];
    const QString path = QFile::decodeName(argv[2]);
    EngineBitmap bitmap;
    int rc = 0;
    if (mode == "shrink" && argc == 4) {
        const long delay = std::atol(argv[3]);
        const off_t half = off_t(QFile(path).size() / 2);
        std::thread cutter([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delay));
            if (::truncate(QFile::encodeName(path).constData(), half) != 0)
                std::perror("truncate");
        });
        rc = engine::loadFile(path, &bitmap);
        cutter.join();
    } else if (mode == "load") {
        if (argc >= 4)
            engine::setPostScriptTimeLimit(std::atoi(argv[3]));
        rc = engine::loadFile(path, &bitmap);
    } else {
        return 2;
    }
    std::printf("%d\n", rc);
    return 0;
}
