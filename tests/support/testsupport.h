#pragma once

#include "imaging/usermessage.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <ostream>
#include <vector>

class QWidget;

// Readable texts in test failures.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace lumora::test {

// Folder for files a test leaves for people to look at (screenshots).
QString artifactPath(const QString &fileName);
// Saves what the widget shows as a PNG artifact and returns its path.
QString saveScreenshot(QWidget *widget, const QString &name);
// Folder holding the built programs.
QString binDir();
// The repository's source folder (fixtures).
QString sourceDir();

// Writes an executable script `name` into folder that creates the file `started`, then waits
// until the file `release` exists and exits 0: a program the user keeps open until the test
// lets it end. False when it cannot be written.
bool writeWaitingProgram(const QString &folder, const QString &name, const QString &started,
                         const QString &release);

// Records the message boxes the user would see while it lives.
class MessageCapture
{
public:
    struct Box
    {
        QString text;
        lumora::Severity severity;
        int helpContext;
    };
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    const std::vector<Box> &boxes() const { return m_boxes; }
    // Flushes the queue and returns the boxes shown so far, then forgets them.
    std::vector<Box> take();

private:
    std::vector<Box> m_boxes;
};

// Runs the event loop until the condition holds or `ms` have passed; whether it holds then.
template <class Condition> bool waitUntil(Condition condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

} // namespace lumora::test
