// TQX Viewer: start-up. The forms are made in this order before the event loop runs: the main window
// (which handles the command line), the settings dialog (which moves the browser to the start folder
// unless a file was named on the command line), the About dialog. They are destroyed in reverse, so
// the settings dialog can still read the folder tree when it writes the settings at exit.

#include <QIcon>

#include "FsPath.h"
#include "Resources.h"
#include "RunningMark.h"
#include "StartupTrace.h"
#include "StartupWarmUp.h"
#include "TApplication.h"
#include "uAbout.h"
#include "uConfig.h"
#include "ViewerArguments.h"
#include "ViewerStyle.h"
#include "uMain.h"
#include "WindowSettings.h"

#include <cstdio>
#include <optional>

namespace {

// The arguments after the program's name, with what Qt took for itself left out. On POSIX they are
// read as bytes, so a file name that is not UTF-8 still names its file (see DecodeName).
QStringList CommandLineArguments(int argc, char** argv)
{
#ifdef _WIN32
    static_cast<void>(argc);
    static_cast<void>(argv);
    return QCoreApplication::arguments().mid(1);
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.push_back(DecodeName(QByteArrayView(argv[i])));
    return arguments;
#endif
}

// --help and usage errors are answered without a window: the exit status, or nothing to go on.
std::optional<int> AnswerWithoutWindow(const QStringList& arguments)
{
    const TViewerArguments parsed = ParseViewerArguments(arguments);
    if (parsed.Help) {
        std::fputs(ViewerHelpText().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (!parsed.Error.isEmpty()) {
        std::fputs(ViewerUsageError(parsed.Error).toLocal8Bit().constData(), stderr);
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
#ifndef _WIN32
    // Here the arguments are read without the application object, so --help needs no display.
    if (const std::optional<int> status = AnswerWithoutWindow(CommandLineArguments(argc, argv)))
        return *status;
#endif
    StartupTrace::Begin();
    MarkViewerRunning(); // first: the installers go by it
    TStartupWarmUp warmUp; // the font configuration read while the display connection is made
    TApplication app(argc, argv);
#ifdef _WIN32
    if (const std::optional<int> status = AnswerWithoutWindow(CommandLineArguments(argc, argv)))
        return *status;
#endif
    StartupTrace::Step("application object: platform plugin, X connection");
    InitResources();
    QApplication::setStyle(new TViewerStyle); // the application takes it
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TQX Viewer"));
    StartupTrace::Step("resources, title");

    warmUp.AwaitFonts();
    TfrmMain frmMain(CommandLineArguments(argc, argv));
    // The windows' icon once the first picture is on the screen: every window, the dialogs too, takes
    // it from the application, and the window's own is sent to the server at once when it changes.
    QObject::connect(&frmMain, &TfrmMain::FirstPainted, &frmMain,
                     [] { QGuiApplication::setWindowIcon(ArtworkIcon(u"MAINICON")); });
    StartupTrace::Step("main window");

    // --- settings dialog: created here, after the main window and before the About dialog ---
    TForm3 Form3(&frmMain, frmMain, frmMain);
    frmMain.SetSettingsDialog(&Form3);
    // --- end of settings dialog ---
    // The window's layout from the settings file, before the window is first shown; written back
    // at exit, before the settings dialog writes its keys.
    TWindowKeeper windowKeeper(frmMain);
    StartupTrace::Step("settings dialog");

    // Shown before the About dialog is made: the server maps the window meanwhile. Its first paint
    // comes with the message loop, after all three forms exist.
    frmMain.show();
    StartupTrace::Step("first show");

    TfrmAbout frmAbout(&frmMain);
    frmMain.SetAboutDialog(&frmAbout);
    StartupTrace::Step("About dialog");
    return app.exec();
}
