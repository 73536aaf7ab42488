// The freedesktop backend of the file-type registration, checked with the desktop's own tools
// (xdg-mime, desktop-file-validate, gio launch) in a temporary home.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "FreedesktopBackend.h"
#include "IniFile.h"
#include "Resources.h"
#include "SettingsFixtures.h"

namespace {

// Outcome of one tool run; exitCode stays -1 when the tool timed out or did not exit normally.
struct ToolResult {
    int exitCode = -1;
    QString out;
};

// Waits up to 60 seconds; on timeout it kills the process, waits for it to end and returns the
// default result. Output is trimmed stdout followed by trimmed stderr with no separator, so a tool
// that prints one line can be compared to a string directly.
ToolResult Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()).trimmed() + QString::fromUtf8(p.readAllStandardError()).trimmed()};
}


} // namespace

// Each test runs in a new temporary home whose XDG data and config folders are set in the
// environment by init. The backend and the desktop tools therefore read and write the same
// per-user folders and never touch the real user's setup.
class FreedesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void execValue_data();
    void execValue();
    void installedMimePackageIsTheRegisteredOne();
    void desktopToolsResolveTheType();
    void execRunsOnlyTheViewerWithTheFile();
    void xdgOpenAndGioOpenRunTheViewer();
    void registeringAgainFollowsAMovedExecutable();
    void unwritableFoldersRaiseTheErrorAndKeepEarlierRows();

private:
    void Register(const QString& exe);

    // Replaced in init for every test; replacing the pointer deletes the previous folder.
    std::unique_ptr<QTemporaryDir> home_;
    // The XDG_DATA_HOME and XDG_CONFIG_HOME of the current test: paths inside home_ that init does
    // not create.
    QString data_;
    QString config_;
};

void FreedesktopTest::initTestCase()
{
    InitResources();
    // The generic code paths of xdg-utils, as in a session without a known desktop.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "GNOME_DESKTOP_SESSION_ID", "XDG_SESSION_DESKTOP"})
        qunsetenv(name);
}

void FreedesktopTest::init()
{
    // A fresh folder per test, so files registered by one test cannot satisfy another test's
    // checks.
    home_ = std::make_unique<QTemporaryDir>();
    QVERIFY(home_->isValid());
    data_ = home_->filePath(QStringLiteral("data"));
    config_ = home_->filePath(QStringLiteral("config"));
    // HOME is moved as well, so tools that fall back to folders under HOME also stay inside the
    // temporary folder; processes started later inherit all three.
    qputenv("HOME", QFile::encodeName(home_->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_));
}

void FreedesktopTest::Register(const QString& exe)
{
    TFreedesktopBackend backend; // the user's folders from the environment, the built-in icons
    // Always the same type with icon index 1 and the notice on, so callers differ only in the
    // executable path.
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", exe.toStdString(), 1, true, backend);
}

void FreedesktopTest::execValue_data()
{
    QTest::addColumn<QString>("exe");
    QTest::addColumn<QString>("exec");
    // Quotes only where a character needs them: xdg-open without a desktop splits Exec at spaces.
    QTest::newRow("plain") << "/usr/bin/tqxviewer" << "/usr/bin/tqxviewer %f";
    // Characters outside the quoting set leave the path bare.
    QTest::newRow("plain characters") << "/opt/tqx-1.4_x=y,z+@:/v" << "/opt/tqx-1.4_x=y,z+@:/v %f";
    QTest::newRow("spaces") << "/opt/TQX Viewer/tqxviewer" << R"("/opt/TQX Viewer/tqxviewer" %f)";
    // Inside quotes, a double quote, dollar, backquote or backslash gets a backslash, and every
    // backslash is then doubled once more for the Exec value. A quote therefore becomes \\" and a
    // backslash becomes four backslashes.
    QTest::newRow("double quote") << R"(/opt/a"b/v)" << R"("/opt/a\\"b/v" %f)";
    QTest::newRow("dollar") << "/opt/$HOME/v" << R"("/opt/\\$HOME/v" %f)";
    QTest::newRow("backquote") << "/opt/`id`/v" << R"("/opt/\\`id\\`/v" %f)";
    QTest::newRow("backslash") << R"(/opt/a\b/v)" << R"("/opt/a\\\\b/v" %f)";
    // A percent is doubled so it is not read as a field code; on its own it does not force quotes.
    QTest::newRow("percent") << "/opt/100%f/v" << "/opt/100%%f/v %f";
    QTest::newRow("percent and space") << "/opt/100 %f/v" << R"("/opt/100 %%f/v" %f)";
    // Tilde, glob characters, redirection, pipe, single quote and semicolon force quotes but are
    // not escaped inside them.
    QTest::newRow("tilde") << "~/bin/v" << R"("~/bin/v" %f)";
    QTest::newRow("star, question mark, hash") << "/opt/*?#/v" << R"("/opt/*?#/v" %f)";
    QTest::newRow("redirection and pipe") << "/opt/<|>&/v" << R"("/opt/<|>&/v" %f)";
    QTest::newRow("single quote and semicolon") << "/opt/it's;x/v" << R"("/opt/it's;x/v" %f)";
}

void FreedesktopTest::execValue()
{
    QFETCH(QString, exe);
    QFETCH(QString, exec);
    QCOMPARE(TFreedesktopBackend::ExecValue(exe), exec);
}

void FreedesktopTest::installedMimePackageIsTheRegisteredOne()
{
    // The installed file must equal the text generated for this type, so the executable "/x" and
    // the icon index must not affect the package text.
    const tqx::TFileType type{".tqx", "TQXfile", "Tarquel Bitmap", "/x", 1};
    QCOMPARE(QString::fromUtf8(ReadFile(QStringLiteral(TQX_MIME_PACKAGE))), TFreedesktopBackend::MimePackageText(type));
}

void FreedesktopTest::desktopToolsResolveTheType()
{
    // Another program's defaults and other sections are kept.
    const QByteArray otherLines = "[Added Associations]\nimage/png=other.desktop;\n\n"
                                  "[Default Applications]\ntext/plain=editor.desktop\n";
    // Written before registering, so the test can check that registration merges into an existing
    // mimeapps.list instead of replacing it.
    QVERIFY(WriteFile(config_ + QStringLiteral("/mimeapps.list"), otherLines));

    // A path with spaces under the temporary home; the file is never created, because only the
    // registration's files and the tools' answers are checked.
    const QString exe = home_->filePath(QStringLiteral("Program Files/TQX Viewer/tqxviewer"));
    Register(exe);

    const QString texture = home_->filePath(QStringLiteral("sample.tqx"));
    // The content is only zeros, so the type that xdg-mime reports rests on the extension.
    QVERIFY(WriteFile(texture, QByteArray(64, '\0')));
    const ToolResult filetype = Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), texture});
    QCOMPARE(filetype.out, QStringLiteral("image/x-tqx"));
    // Extensions match without regard to case, as on Windows.
    const QString upperTexture = home_->filePath(QStringLiteral("UPPER.TQX"));
    QVERIFY(WriteFile(upperTexture, QByteArray(64, '\0')));
    const ToolResult upper = Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("filetype"), upperTexture});
    QCOMPARE(upper.out, QStringLiteral("image/x-tqx"));
    const ToolResult defaultApp = Run(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                                                  QStringLiteral("image/x-tqx")});
    // The default is the desktop entry's file name, not its path.
    QCOMPARE(defaultApp.out, QStringLiteral("tqxviewer.desktop"));

    const QString entry = data_ + QStringLiteral("/applications/tqxviewer.desktop");
    const ToolResult validate = Run(QStringLiteral("desktop-file-validate"), {entry});
    // The validator must exit 0 and print nothing, so warnings fail the test as well as errors.
    QVERIFY2(validate.exitCode == 0 && validate.out.isEmpty(), qPrintable(validate.out));

    // The comment of the type, the icons, the other lines of mimeapps.list.
    const QString comment = QString::fromUtf8(ReadFile(data_ + QStringLiteral("/mime/image/x-tqx.xml")));
    QVERIFY2(comment.contains(QStringLiteral("<comment>Tarquel Bitmap</comment>")), qPrintable(comment));
    // The icons must be byte-for-byte copies of the artwork. The type icon is named after the MIME
    // type with the slash turned into a dash, and the application icon after the program.
    QCOMPARE(ReadFile(data_ + QStringLiteral("/icons/hicolor/scalable/mimetypes/image-x-tqx.svg")),
             ReadFile(ArtworkSvgPath(u"XTQX")));
    QCOMPARE(ReadFile(data_ + QStringLiteral("/icons/hicolor/scalable/apps/tqxviewer.svg")),
             ReadFile(ArtworkSvgPath(u"MAINICON")));
    // Read back through TMemIniFile, whose section and key lookup ignores case.
    const tqx::TMemIniFile mimeApps(QFile::encodeName(config_ + QStringLiteral("/mimeapps.list")).toStdString());
    QCOMPARE(mimeApps.ReadString("Added Associations", "image/png", "?"), std::string("other.desktop;"));
    QCOMPARE(mimeApps.ReadString("Default Applications", "text/plain", "?"), std::string("editor.desktop"));
}

void FreedesktopTest::execRunsOnlyTheViewerWithTheFile()
{
    if (QStandardPaths::findExecutable(QStringLiteral("gio")).isEmpty())
        QSKIP("gio is not installed");
    // A stand-in viewer in a folder whose name would run commands if the entry were not escaped.
    // (No '%' here: GLib looks for the program before it turns "%%" back into '%'.)
    const QString folder = home_->filePath(QStringLiteral("a \"b\" $(touch pwned) `touch pwned` \\ x"));
    const QString exe = folder + QStringLiteral("/tqxviewer");
    const QString record = home_->filePath(QStringLiteral("args.txt"));
    // The script writes its own path and then each argument on a separate line to the file named
    // by TQX_RECORD, so the record shows exactly how the command line was split.
    QVERIFY(WriteFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$TQX_RECORD\"\n"));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Register(exe);

    const QString texture = home_->filePath(QStringLiteral("my texture $x.tqx"));
    QVERIFY(WriteFile(texture, "x"));
    // Set in this process so gio, and the viewer it starts, inherit it.
    qputenv("TQX_RECORD", QFile::encodeName(record));
    QProcess gio;
    gio.setWorkingDirectory(home_->path());
    gio.start(QStringLiteral("gio"), {QStringLiteral("launch"), data_ + QStringLiteral("/applications/tqxviewer.desktop"), texture});
    QVERIFY(gio.waitForFinished(30000));
    // gio launch may return before the viewer has written, so the test waits up to ten seconds for
    // a non-empty record, then 200 ms more in case the write is still going on.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
    QTest::qWait(200);
    const QStringList lines = QString::fromUtf8(ReadFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly two lines: the viewer path as registered, and the texture path in one piece, spaces
    // and $ included.
    QCOMPARE(lines, (QStringList{exe, texture}));
    QVERIFY(!QFileInfo::exists(home_->filePath(QStringLiteral("pwned"))));
}

void FreedesktopTest::xdgOpenAndGioOpenRunTheViewer()
{
    // The two ways a texture is opened by name: xdg-open (in a session without a desktop, where it
    // reads the entry itself) and gio open. The viewer is a stand-in that records its arguments.
    for (const char* tool : {"xdg-open", "gio"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("xdg-open or gio is not installed");
    const QString exe = home_->filePath(QStringLiteral("bin/tqxviewer"));
    const QString record = home_->filePath(QStringLiteral("args.txt"));
    // This script writes to a .part file and renames it, so the record appears only when complete,
    // and the wait below can check for existence alone.
    QVERIFY(WriteFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$TQX_RECORD.part\"\n"
                           "mv \"$TQX_RECORD.part\" \"$TQX_RECORD\"\n"));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    Register(exe);
    const QString texture = home_->filePath(QStringLiteral("my texture.tqx"));
    QVERIFY(WriteFile(texture, QByteArray(64, '\0')));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TQX_RECORD"), record);
    // xdg-open asks only whether there is a display; the stand-in needs none.
    if (!env.contains(QStringLiteral("DISPLAY")) && !env.contains(QStringLiteral("WAYLAND_DISPLAY")))
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99"));
    const QList<QStringList> commands{{QStringLiteral("xdg-open"), texture},
                                      {QStringLiteral("gio"), QStringLiteral("open"), texture}};
    for (const QStringList& command : commands) {
        // Removed before each command, so the wait sees only this command's record.
        QFile::remove(record);
        QProcess open;
        open.setProcessEnvironment(env);
        open.setWorkingDirectory(home_->path());
        open.start(command.first(), command.mid(1));
        QVERIFY(open.waitForFinished(30000));
        // Kept only for the failure message.
        const QString output = QString::fromUtf8(open.readAllStandardError() + open.readAllStandardOutput());
        QVERIFY2(open.exitStatus() == QProcess::NormalExit && open.exitCode() == 0,
                 qPrintable(command.first() + QStringLiteral(": ") + output));
        // gio open returns once the program is started.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 10000);
        const QStringList lines = QString::fromUtf8(ReadFile(record)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{exe, texture}));
    }
}

void FreedesktopTest::registeringAgainFollowsAMovedExecutable()
{
    // Registering a second path must replace the entry's Exec instead of adding to it, and must
    // leave a single image/x-tqx line in mimeapps.list.
    Register(QStringLiteral("/old/place/tqxviewer"));
    Register(QStringLiteral("/new place/tqxviewer"));
    const QString entry = QString::fromUtf8(ReadFile(data_ + QStringLiteral("/applications/tqxviewer.desktop")));
    // Quoted because of the space in the new path.
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"/new place/tqxviewer\" %f\n")), qPrintable(entry));
    QVERIFY(!entry.contains(QStringLiteral("/old/place")));
    const QString list = QString::fromUtf8(ReadFile(config_ + QStringLiteral("/mimeapps.list")));
    QCOMPARE(list.count(QStringLiteral("image/x-tqx=")), 1);
}

void FreedesktopTest::unwritableFoldersRaiseTheErrorAndKeepEarlierRows()
{
    // A regular file where a folder should be: nothing can be created below it, not even by root.
    const QString blocker = home_->filePath(QStringLiteral("blocker"));
    QVERIFY(WriteFile(blocker, "file"));
    // Given explicitly, because this constructor takes the folders and icon files instead of
    // reading them from the environment.
    const QStringList icons{ArtworkSvgPath(u"MAINICON"), ArtworkSvgPath(u"XTQX")};

    // Every write to the data folder fails; the missing mimeapps.list afterwards shows that
    // registration stopped before it reached the configuration folder.
    TFreedesktopBackend noData(blocker + QStringLiteral("/data"), config_, icons);
    try {
        tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", "/usr/bin/tqxviewer", 1, true, noData);
        QFAIL("no error for an unwritable data folder");
    } catch (const tqx::RegistryError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Failed to set data for ''"));
    }
    QVERIFY(!QFileInfo::exists(config_ + QStringLiteral("/mimeapps.list")));

    // The configuration folder fails at the last row: the MIME package and the icon stay.
    TFreedesktopBackend noConfig(data_, blocker + QStringLiteral("/config"), icons);
    try {
        tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", "/usr/bin/tqxviewer", 1, true, noConfig);
        QFAIL("no error for an unwritable configuration folder");
    } catch (const tqx::RegistryError& e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Failed to set data for ''"));
    }
    QVERIFY(QFileInfo::exists(data_ + QStringLiteral("/mime/packages/tqxviewer-tqx.xml")));
    QVERIFY(QFileInfo::exists(data_ + QStringLiteral("/icons/hicolor/scalable/mimetypes/image-x-tqx.svg")));
    // Not notified: no database was built from the package.
    QVERIFY(!QFileInfo::exists(data_ + QStringLiteral("/mime/mime.cache")));
    // The blocking file was neither replaced nor truncated: it still holds its four bytes.
    QCOMPARE(QFile(blocker).size(), 4);
}

// Runs without a GUI application; the tests use only processes and files.
QTEST_GUILESS_MAIN(FreedesktopTest)
#include "FreedesktopTest.moc"
