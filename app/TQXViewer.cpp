// TQX Viewer: start-up. The forms are made in this order before the event loop runs: the main window
// (which handles the command line), the settings dialog (which moves the browser to the start folder
// unless a texture came from the command line), the About dialog. They are destroyed in reverse, so
// the settings dialog can still read the folder tree when it writes the settings at exit.

#include <QIcon>

#include "Resources.h"
#include "StartupTrace.h"
#include "TApplication.h"
#include "uAbout.h"
#include "uConfig.h"
#include "uMain.h"

int main(int argc, char** argv)
{
    StartupTrace::Begin();
    TApplication app(argc, argv);
    StartupTrace::Step("application object: platform plugin, X connection");
    InitResources();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("TQX Viewer"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/MAINICON")));
    StartupTrace::Step("resources, title, window icon");

    TfrmMain frmMain(QCoreApplication::arguments().mid(1));
    StartupTrace::Step("main window");

    // --- settings dialog: created here, after the main window and before the About dialog ---
    TForm3 Form3(&frmMain, frmMain, frmMain);
    frmMain.SetSettingsDialog(&Form3);
    // --- end of settings dialog ---
    StartupTrace::Step("settings dialog");

    TfrmAbout frmAbout(&frmMain);
    frmMain.SetAboutDialog(&frmAbout);
    StartupTrace::Step("About dialog");

    frmMain.show();
    StartupTrace::Step("first show");
    return app.exec();
}
