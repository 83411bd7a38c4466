#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QObject;
class QWidget;

namespace lumora {

struct StringEntry;

// What a program tells the shared start-up about itself.
struct ProgramInfo
{
    QString binaryName;  // "album"
    QString title;       // "Lumora Portfolio": settings key and window class
    QString description; // file description of the version facts
    QString busName;     // automation bus name (or prefix for one-process-per-object classes)
    bool dbusActivatable = false; // writes a D-Bus service file on Register
    const StringEntry *strings = nullptr;
    int stringCount = 0;
};

// The command line after parsing.
struct StartupOptions
{
    bool automation = false;   // --automation / --embedding: wait hidden, to be driven
    QString busName;           // --busname NAME: the name the creator waits for
    bool registerOnly = false; // the word Register, any case, with or without - or /
    QStringList arguments;     // positional arguments
};

// Result of parsing: either options to run with, or an exit code to leave with at once.
struct ParseResult
{
    StartupOptions options;
    bool exitNow = false;
    int exitCode = 0;
    QString output; // text for standard output (help, version)
    QString error;  // text for standard error
};

ParseResult parseCommandLine(const ProgramInfo &info, const QStringList &args);

struct ProgramHooks
{
    // Creates and shows the ordinary main window (may be a dialog). Returning nullptr ends
    // start-up.
    std::function<std::unique_ptr<QWidget>(const StartupOptions &)> createMainWindow;
    // Starts waiting hidden to be driven through automation. What it returns (the server, its
    // objects and windows) is owned by the start-up and deleted once the event loop has ended;
    // nullptr ends the program with status 1.
    std::function<std::unique_ptr<QObject>(const StartupOptions &)> startAutomation;
    // Whether the program should be a single instance etc. is the program's own business.
};

// The identity of a program, with its own string table (only programs link one).
ProgramInfo makeProgramInfo(const QString &binaryName, const QString &title,
                            const QString &description, const QString &busName,
                            const StringEntry *strings, int stringCount,
                            bool dbusActivatable = false);

// Hooks that open an empty "(none)" frame: the start of programs whose documents come later.
ProgramHooks emptyFrameHooks();

// The shared start-up of every program: string tables, settings key, Register, automation,
// the message queue flushed after every event, then the event loop.
int runProgram(int argc, char **argv, const ProgramInfo &info, const ProgramHooks &hooks);

// Installs the program's identity (strings, settings names, version description) without
// starting anything; used by runProgram and by tests that build windows directly.
void initProgramIdentity(const ProgramInfo &info);

// Brings the desktop entry (and the D-Bus service file where the program has one) up to date
// in the user's data folder. Returns false if a file could not be written.
bool writeRegistration(const ProgramInfo &info, const QString &executablePath);

} // namespace lumora
