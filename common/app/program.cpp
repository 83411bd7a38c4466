#include "app/program.h"

#include "app/framewindow.h"
#include "app/messagebox.h"
#include "imaging/usermessage.h"
#include "platform/automation.h"
#include "platform/automationserver.h"
#include "platform/stringtable.h"
#include "platform/versioninfo.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <cstdio>

namespace lumora {

namespace {

bool isRegisterWord(const QString &arg)
{
    static const QRegularExpression re(QStringLiteral("^(--?|/)?register$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(arg).hasMatch();
}

QString versionText(const ProgramInfo &info)
{
    const VersionInfo v = VersionInfo::current();
    return QStringLiteral("%1 (%2) %3\n%4\nBuild: %5\n%6\n%7\n")
        .arg(info.binaryName, v.productName, v.fileVersion, v.fileDescription, v.buildType,
             v.legalCopyright, v.legalTrademarks);
}

// Writes a file only when its content changes, atomically.
bool writeIfChanged(const QString &path, const QByteArray &content)
{
    QFile old(path);
    if (old.open(QIODevice::ReadOnly) && old.readAll() == content)
        return true;
    old.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(content);
    return f.commit();
}

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

ParseResult parseCommandLine(const ProgramInfo &info, const QStringList &args)
{
    ParseResult r;
    QStringList rest;
    if (!args.isEmpty())
        rest << args.first();
    for (int i = 1; i < args.size(); ++i) {
        if (isRegisterWord(args[i]))
            r.options.registerOnly = true;
        else
            rest << args[i];
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(info.description);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOpt({QStringLiteral("h"), QStringLiteral("help")},
                                     QStringLiteral("Show this help and exit."));
    const QCommandLineOption versionOpt({QStringLiteral("v"), QStringLiteral("version")},
                                        QStringLiteral("Show the version facts and exit."));
    const QCommandLineOption automationOpt(
        {QStringLiteral("automation"), QStringLiteral("embedding")},
        QStringLiteral("Start hidden and wait to be driven through automation."));
    const QCommandLineOption busNameOpt(QStringLiteral("busname"),
                                        QStringLiteral("Session-bus name to claim when automated."),
                                        QStringLiteral("NAME"));
    parser.addOption(helpOpt);
    parser.addOption(versionOpt);
    parser.addOption(automationOpt);
    parser.addOption(busNameOpt);
    parser.addPositionalArgument(QStringLiteral("arguments"),
                                 QStringLiteral("Program arguments; the word Register updates "
                                                "the desktop registration and exits."),
                                 QStringLiteral("[arguments...]"));

    if (!parser.parse(rest)) {
        r.exitNow = true;
        r.exitCode = 2;
        r.error = QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                      .arg(info.binaryName, parser.errorText());
        return r;
    }
    if (parser.isSet(helpOpt)) {
        r.exitNow = true;
        QString help = parser.helpText();
        help.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")),
                     QStringLiteral("Usage: ") + info.binaryName);
        r.output = help;
        return r;
    }
    if (parser.isSet(versionOpt)) {
        r.exitNow = true;
        r.output = versionText(info);
        return r;
    }
    r.options.automation = parser.isSet(automationOpt);
    r.options.busName = parser.value(busNameOpt);
    r.options.arguments = parser.positionalArguments();
    if (!r.options.busName.isEmpty() && !r.options.automation) {
        r.exitNow = true;
        r.exitCode = 2;
        r.error = QStringLiteral("%1: --busname needs --automation\n").arg(info.binaryName);
    }
    return r;
}

ProgramInfo makeProgramInfo(const QString &binaryName, const QString &title,
                            const QString &description, const QString &busName,
                            const StringEntry *strings, int stringCount, bool dbusActivatable)
{
    ProgramInfo info;
    info.binaryName = binaryName;
    info.title = title;
    info.description = description;
    info.busName = busName;
    info.dbusActivatable = dbusActivatable;
    info.strings = strings;
    info.stringCount = stringCount;
    return info;
}

ProgramHooks emptyFrameHooks()
{
    ProgramHooks hooks;
    hooks.createMainWindow = [](const StartupOptions &) -> std::unique_ptr<QWidget> {
        auto frame = std::make_unique<FrameWindow>(QStringLiteral("(none)"));
        frame->show();
        return frame;
    };
    return hooks;
}

void initProgramIdentity(const ProgramInfo &info)
{
    if (info.strings)
        StringTable::setProgramStrings(info.strings, info.stringCount);
    VersionInfo::setFileDescription(info.description);
    QCoreApplication::setOrganizationName(StringTable::load(16001));
    QCoreApplication::setApplicationName(info.title);
    QCoreApplication::setApplicationVersion(VersionInfo::current().fileVersion);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        installMessageBoxPresenter();
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QString icon = QStringLiteral(":/icons/lumora-%1.svg").arg(info.binaryName);
        if (!QFile::exists(icon))
            icon = QStringLiteral(":/icons/lumora-album.svg");
        QGuiApplication::setWindowIcon(QIcon(icon));
        QGuiApplication::setDesktopFileName(QStringLiteral("lumora-") + info.binaryName);
    }
}

bool writeRegistration(const ProgramInfo &info, const QString &executablePath)
{
    bool ok = true;
    const QString exec = QFileInfo(executablePath).absoluteFilePath();
    QByteArray desktop;
    desktop += "[Desktop Entry]\nType=Application\n";
    desktop += "Name=" + info.title.toUtf8() + "\n";
    desktop += "Comment=" + info.description.toUtf8() + "\n";
    desktop += "Exec=\"" + exec.toUtf8() + "\"";
    desktop += info.binaryName == QLatin1String("shelf") ? " %f\n" : "\n";
    desktop += "Icon=lumora-" + info.binaryName.toUtf8() + "\n";
    desktop += "Categories=Graphics;Photography;\n";
    if (info.dbusActivatable)
        desktop += "NoDisplay=true\n";
    ok &= writeIfChanged(dataHome() +
                             QStringLiteral("/applications/lumora-%1.desktop").arg(info.binaryName),
                         desktop);
    if (info.dbusActivatable && !info.busName.isEmpty()) {
        QByteArray service;
        service += "[D-BUS Service]\n";
        service += "Name=" + info.busName.toUtf8() + "\n";
        service += "Exec=\"" + exec.toUtf8() + "\" --automation\n";
        ok &= writeIfChanged(
            dataHome() + QStringLiteral("/dbus-1/services/%1.service").arg(info.busName), service);
    }
    return ok;
}

int runProgram(int argc, char **argv, const ProgramInfo &info, const ProgramHooks &hooks)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    // Strings and version facts are needed before any application object exists (--help).
    if (info.strings)
        StringTable::setProgramStrings(info.strings, info.stringCount);
    VersionInfo::setFileDescription(info.description);

    const ParseResult parsed = parseCommandLine(info, args);
    if (parsed.exitNow) {
        std::fputs(parsed.output.toLocal8Bit().constData(), stdout);
        std::fputs(parsed.error.toLocal8Bit().constData(), stderr);
        return parsed.exitCode;
    }
    const StartupOptions &opts = parsed.options;

    if (opts.registerOnly && !opts.automation) {
        // No window system is needed to update the registration.
        QCoreApplication app(argc, argv);
        initProgramIdentity(info);
        if (!writeRegistration(info, QCoreApplication::applicationFilePath())) {
            std::fprintf(stderr, "%s: could not write the desktop registration\n",
                         qPrintable(info.binaryName));
            return 1;
        }
        return 0;
    }

    QApplication app(argc, argv);
    initProgramIdentity(info);
    UserMessage::initialize();

    // Queued messages are shown once the event that queued them has been handled.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     &app, [] { UserMessage::flush(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [] { UserMessage::flush(); });

    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<QObject> served;
    if (opts.automation) {
        app.setQuitOnLastWindowClosed(false);
        // A hidden server never outlives its bus.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            std::fprintf(stderr, "%s: no session bus\n", qPrintable(info.binaryName));
            return 1;
        }
        quitWhenBusEnds(bus);
        // Object references must be known before any object is exported.
        registerAutomationTypes();
        if (hooks.startAutomation) {
            served = hooks.startAutomation(opts);
            if (!served)
                return 1;
        } else {
            // A name given by the creator must be one of this class's names.
            const QString name = instanceBusName(info.busName, opts.busName);
            if (!info.busName.isEmpty() &&
                (name.isEmpty() || claimBusName(name, false, bus) != ClaimResult::Claimed)) {
                std::fprintf(stderr, "%s: cannot claim bus name %s\n", qPrintable(info.binaryName),
                             qPrintable(name.isEmpty() ? opts.busName : name));
                return 1;
            }
        }
    } else {
        writeRegistration(info, QCoreApplication::applicationFilePath());
        if (hooks.createMainWindow)
            mainWindow = hooks.createMainWindow(opts);
        if (!mainWindow) {
            UserMessage::flush();
            return 0;
        }
    }
    const int rc = app.exec();
    served.reset();
    mainWindow.reset();
    UserMessage::flush();
    return rc;
}

} // namespace lumora
