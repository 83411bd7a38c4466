#include "app/program.h"
#include "database/database.h"
#include "platform/automationserver.h"
#include "platform/programstrings.h"
#include "platform/stringtable.h"
#include "shelf/library.h"
#include "shelf/shelfdoc.h"
#include "shelf/shelfframe.h"
#include "store/dblocation.h"

#include <QDBusConnection>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>
#include <memory>

using namespace lumora;

namespace {

constexpr int kStrLocateFilter = 129;
constexpr int kStrLocateTitle = 130;

// The locate dialog: the file must exist; Cancel ends the start.
QString askForDatabase(const QString &initialPath)
{
    const QStringList parts = str(kStrLocateFilter).split(QLatin1Char('|'));
    const QString filter = parts.size() >= 2 ? QStringLiteral("%1 (%2)").arg(parts[0], parts[1])
                                             : QStringLiteral("Lumora Databases (*.mdb)");
    QFileDialog dialog(nullptr, str(kStrLocateTitle), QFileInfo(initialPath).absolutePath(),
                       filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("mdb"));
    dialog.selectFile(Database::defaultFileName());
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// The window, the bus server and the Lumora.Library object; the server and the object are the
// window's children, so they go with it.
std::unique_ptr<CShelfFrame> startShelf(bool serveHidden, const QString &busName, bool &ended)
{
    ended = false;
    auto frame = std::make_unique<CShelfFrame>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "shelf: no session bus; other programs cannot reach the shelf\n");
        return frame;
    }
    quitWhenBusEnds(bus);
    registerAutomationTypes();
    auto *server = new AutomationServer(AutomationClasses::library(), frame.get());
    // The user's window keeps the program, whoever has called it.
    server->setEndsWithLastClient(serveHidden);
    QPointer<CShelfFrame> window(frame.get());
    server->setVisibleWindowCheck([window] { return window && window->isVisible(); });
    auto *library = new CLibrary(frame->document(), frame.get(), server, server);
    const quint32 published = server->publish(library, busName);
    if (published == S_FALSE) {
        // Another shelf runs: it was asked to come forward, and this start ends.
        ended = true;
        return nullptr;
    }
    if (published != S_OK) {
        std::fprintf(stderr, "shelf: cannot publish the library: %s\n", statusName(published));
        if (serveHidden)
            return nullptr;
    }
    frame->document()->setController(server->reference());
    return frame;
}

// Owns the hidden window of a shelf driven through automation.
class ServedShelf : public QObject
{
public:
    explicit ServedShelf(std::unique_ptr<CShelfFrame> frame) : m_frame(std::move(frame)) {}

private:
    std::unique_ptr<CShelfFrame> m_frame;
};

} // namespace

int main(int argc, char **argv)
{
    const ProgramInfo info = makeProgramInfo(
        QStringLiteral("shelf"), QStringLiteral("Lumora Library"), QStringLiteral("Lumora Library"),
        QStringLiteral("org.vantre.Lumora.Library"), programStrings, programStrings_count);

    ProgramHooks hooks;
    hooks.createMainWindow = [](const StartupOptions &options) -> std::unique_ptr<QWidget> {
        bool ended = false;
        std::unique_ptr<CShelfFrame> frame = startShelf(false, QString(), ended);
        if (!frame)
            return nullptr;
        const QString path = locateDatabase(options.arguments.value(0), askForDatabase);
        if (path.isEmpty())
            return nullptr; // the user cancelled the locate dialog
        frame->openDatabase(path);
        frame->show();
        return frame;
    };
    hooks.startAutomation = [](const StartupOptions &options) -> std::unique_ptr<QObject> {
        bool ended = false;
        std::unique_ptr<CShelfFrame> frame = startShelf(true, options.busName, ended);
        if (!frame)
            return nullptr;
        return std::make_unique<ServedShelf>(std::move(frame));
    };
    return runProgram(argc, argv, info, hooks);
}
