// The settings dialog with the real main window: start folder, settings file at exit, the command
// line meeting the start folder, the folder picker and the association button.

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "FreedesktopBackend.h"
#include "Resources.h"
#include "SettingsFixtures.h"
#include "TApplication.h"
#include "WindowSettings.h"
#include "uConfig.h"
#include "uMain.h"

namespace {


// Runs `action`, closing every modal box that opens meanwhile; returns the boxes' texts.
QStringList CloseModalBoxes(const std::function<void()>& action, QStringList* names = nullptr)
{
    QStringList texts;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            texts << box->text();
            if (names)
                *names << box->objectName();
            box->done(QMessageBox::Ok);
        }
    });
    timer.start();
    action();
    // Errors reach the application's error box through the event loop.
    QTest::qWait(200);
    return texts;
}

#ifndef _WIN32
// Collects what is written to standard error while it lives.
class StderrCapture {
public:
    StderrCapture() : file_(QDir::temp().filePath(QStringLiteral("tqx-stderr-XXXXXX")))
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(2);
        dup2(file_.handle(), 2);
    }
    ~StderrCapture() { Restore(); }
    QString Text()
    {
        Restore();
        return QString::fromUtf8(ReadFile(file_.fileName()));
    }

private:
    void Restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    QTemporaryFile file_;
    int saved_ = -1;
};
#endif

} // namespace

class SettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void startFolder_data();
    void startFolder();
    void firstRunCreatesTheFileWithThreeKeys();
    void windowsFileIsWrittenBackFaithfully();
    void thumbnailViewIsKeptUnderItsOwnKey();
    void folderWithALineBreakKeepsThePreviousValue();
    void unwritableExecutableFolderUsesTheConfigFolder();
    void installedCopyNeverWritesBesideItself();
    void settingsThatCannotBeWrittenAreReportedOnStderr();
    void commandLineMeetsTheStartFolder_data();
    void commandLineMeetsTheStartFolder();
    void controlsAndFolderPicker();
    void associationButtonShowsDone();
    void associationFailureShowsTheErrorAndNoDone();

private:
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QString Fill(QString text) const;
    TSettingsLocation Location() const { return {exe_, config_}; }

    std::unique_ptr<QTemporaryDir> dir_;
    QString exe_;    // the executable's folder
    QString config_; // the user's configuration folder
    QString a_;
    QString b_;
};

void SettingsDialogTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    exe_ = Path(QStringLiteral("bin"));
    config_ = Path(QStringLiteral("config/tqxviewer"));
    a_ = Path(QStringLiteral("folder a"));
    b_ = Path(QStringLiteral("folder b"));
    for (const QString& d : {exe_, a_, b_})
        QVERIFY(QDir().mkpath(d));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path(QStringLiteral("config"))));
}

QString SettingsDialogTest::Fill(QString text) const
{
    return text.replace(QStringLiteral("{A}"), a_).replace(QStringLiteral("{B}"), b_).replace(QStringLiteral("{EXE}"), exe_);
}

void SettingsDialogTest::startFolder_data()
{
    QTest::addColumn<QString>("ini");        // "" for no file
    QTest::addColumn<bool>("remember");      // RadioButton1
    QTest::addColumn<QString>("edit");       // Edit1
    QTest::addColumn<QString>("folder");     // where the browser starts
    QTest::newRow("first run") << "" << true << "" << "{EXE}";
    QTest::newRow("remember last") << "[settings]\nRemember=1\nLastDir={B}\nUserDir={A}\n" << true << "{A}" << "{B}";
    QTest::newRow("fixed folder") << "[settings]\nRemember=0\nLastDir={B}\nUserDir={A}\n" << false << "{A}" << "{A}";
    QTest::newRow("fixed but empty") << "[settings]\nRemember=0\nLastDir={B}\nUserDir=\n" << false << "" << "{EXE}";
    QTest::newRow("remember as a word") << "[settings]\nRemember=no\nLastDir={B}\nUserDir={A}\n" << true << "{A}" << "{B}";
    QTest::newRow("upper-case names") << "[SETTINGS]\r\nREMEMBER=0\r\nUSERDIR={A}\r\n" << false << "{A}" << "{A}";
    QTest::newRow("vanished folder") << "[settings]\nLastDir={B}/gone/deeper\n" << true << "" << "{B}";
}

void SettingsDialogTest::startFolder()
{
    QFETCH(QString, ini);
    QFETCH(bool, remember);
    QFETCH(QString, edit);
    QFETCH(QString, folder);
    if (!ini.isEmpty())
        QVERIFY(WriteFile(exe_ + QStringLiteral("/tqxviewer.ini"), Fill(ini).toUtf8()));

    TfrmMain frmMain({});
    TForm3 Form3(&frmMain, frmMain, Location());
    QCOMPARE(Form3.RadioButton1->isChecked(), remember);
    QCOMPARE(Form3.RadioButton2->isChecked(), !remember);
    QCOMPARE(Form3.UserDir(), Fill(edit));
    QCOMPARE(frmMain.FolderTree1->CurrentFolder(), Fill(folder));
    QCOMPARE(frmMain.Chrome().PTShellList1->Folder(), Fill(folder));
}

void SettingsDialogTest::firstRunCreatesTheFileWithThreeKeys()
{
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
        QCOMPARE(Form3.StartDir, exe_ + QStringLiteral("/"));
        QVERIFY(!QFileInfo::exists(exe_ + QStringLiteral("/tqxviewer.ini")));
    }
    QCOMPARE(QString::fromUtf8(ReadFile(exe_ + QStringLiteral("/tqxviewer.ini"))),
             QStringLiteral("[settings]\nRemember=1\nLastDir=%1\nUserDir=\n").arg(exe_));
    QVERIFY(!QFileInfo::exists(config_));
}

void SettingsDialogTest::thumbnailViewIsKeptUnderItsOwnKey()
{
    const QString file = exe_ + QStringLiteral("/tqxviewer.ini");
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, frmMain, Location());
        QVERIFY(!frmMain.ThumbnailViewShown());
        frmMain.Chrome().ToolBar->btnThumbnails->click();
    }
    QCOMPARE(QString::fromUtf8(ReadFile(file)),
             QStringLiteral("[settings]\nRemember=1\nLastDir=%1\nUserDir=\nThumbnailView=1\n").arg(exe_));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, frmMain, Location());
        QVERIFY(frmMain.ThumbnailViewShown());
        QVERIFY(frmMain.Chrome().ToolBar->btnThumbnails->isChecked());
        frmMain.Chrome().ToolBar->btnThumbnails->click();
    }
    // Once in the file, turning the view off is kept too.
    QVERIFY(QString::fromUtf8(ReadFile(file)).endsWith(QStringLiteral("ThumbnailView=0\n")));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, frmMain, Location());
        QVERIFY(!frmMain.ThumbnailViewShown());
    }
}

void SettingsDialogTest::windowsFileIsWrittenBackFaithfully()
{
    const QString before = Fill(QStringLiteral("; TQX Viewer\r\n[Settings]\r\nREMEMBER=1\r\nLASTDIR={B}\r\n"
                                               "userdir=D:\\Games\\Tex tures\\\r\n\r\n[Window]\r\nLeft=3\r\n"));
    QVERIFY(WriteFile(exe_ + QStringLiteral("/tqxviewer.ini"), before.toUtf8()));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
        QCOMPARE(Form3.UserDir(), QStringLiteral("D:\\Games\\Tex tures\\"));
        frmMain.Chrome().PTShellCombo1->Navigate(a_);
    }
    QString after = before;
    after.replace(QStringLiteral("LASTDIR=") + b_, QStringLiteral("LASTDIR=") + a_);
    QCOMPARE(QString::fromUtf8(ReadFile(exe_ + QStringLiteral("/tqxviewer.ini"))), after);
}

void SettingsDialogTest::folderWithALineBreakKeepsThePreviousValue()
{
    const QString broken = a_ + QStringLiteral("/line\nUserDir=/etc");
    QVERIFY(QDir().mkpath(broken));
    QVERIFY(WriteFile(exe_ + QStringLiteral("/tqxviewer.ini"), Fill(QStringLiteral("[settings]\nLastDir={B}\n")).toUtf8()));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
        frmMain.Chrome().PTShellCombo1->Navigate(broken);
        QCOMPARE(frmMain.FolderTree1->CurrentFolder(), broken);
        Form3.RadioButton2->click();
    }
    QCOMPARE(QString::fromUtf8(ReadFile(exe_ + QStringLiteral("/tqxviewer.ini"))),
             Fill(QStringLiteral("[settings]\nLastDir={B}\nRemember=0\nUserDir=\n")));
}

void SettingsDialogTest::unwritableExecutableFolderUsesTheConfigFolder()
{
    // An executable folder below a regular file cannot be written, not even by root.
    QVERIFY(WriteFile(Path(QStringLiteral("blocker")), "file"));
    exe_ = Path(QStringLiteral("blocker/bin"));
    QVERIFY(WriteFile(config_ + QStringLiteral("/tqxviewer.ini"), Fill(QStringLiteral("[settings]\nLastDir={B}\nUserDir={A}\n")).toUtf8()));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
        QCOMPARE(frmMain.FolderTree1->CurrentFolder(), b_); // read from the configuration folder
        frmMain.Chrome().PTShellCombo1->Navigate(a_);
    }
    QCOMPARE(QString::fromUtf8(ReadFile(config_ + QStringLiteral("/tqxviewer.ini"))),
             Fill(QStringLiteral("[settings]\nLastDir={A}\nUserDir={A}\nRemember=1\n")));

    // Without a copy there yet, the first exit creates it.
    QVERIFY(QFile::remove(config_ + QStringLiteral("/tqxviewer.ini")));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
        frmMain.Chrome().PTShellCombo1->Navigate(b_);
    }
    QCOMPARE(QString::fromUtf8(ReadFile(config_ + QStringLiteral("/tqxviewer.ini"))),
             Fill(QStringLiteral("[settings]\nRemember=1\nLastDir={B}\nUserDir=\n")));
}

void SettingsDialogTest::installedCopyNeverWritesBesideItself()
{
    // An installed copy run by root: its folder can be written, and holds a file of its own.
    const TSettingsLocation installed(exe_, config_, TSettingsPlace::ConfigFolder);
    const QByteArray beside = Fill(QStringLiteral("[settings]\nRemember=0\nUserDir={A}\n")).toUtf8();
    QVERIFY(WriteFile(exe_ + QStringLiteral("/tqxviewer.ini"), beside));
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, frmMain, installed);
        QVERIFY(Form3.RadioButton1->isChecked()); // the file beside it is not read: the defaults
        frmMain.Chrome().PTShellCombo1->Navigate(b_);
        TWindowKeeper keeper(frmMain, installed);
    }
    const QString user = QString::fromUtf8(ReadFile(config_ + QStringLiteral("/tqxviewer.ini")));
    QVERIFY2(user.contains(Fill(QStringLiteral("\nRemember=1\nLastDir={B}\nUserDir=\n"))) &&
                 user.contains(QStringLiteral("\nMaximized=")),
             qPrintable(user));
    QCOMPARE(ReadFile(exe_ + QStringLiteral("/tqxviewer.ini")), beside);
    QCOMPARE(QDir(exe_).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("tqxviewer.ini")});

    // The next start reads the user's copy.
    TfrmMain frmMain({});
    TForm3 Form3(&frmMain, frmMain, installed);
    QCOMPARE(frmMain.FolderTree1->CurrentFolder(), b_);
}

void SettingsDialogTest::settingsThatCannotBeWrittenAreReportedOnStderr()
{
#ifdef _WIN32
    QSKIP("captures the POSIX standard error descriptor");
#else
    QVERIFY(WriteFile(Path(QStringLiteral("blocker")), "file"));
    exe_ = Path(QStringLiteral("blocker/bin"));
    config_ = Path(QStringLiteral("blocker/config"));
    StderrCapture capture;
    {
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, Location());
    }
    const QString err = capture.Text();
    QVERIFY2(err.contains(QStringLiteral("settings were not saved")) && err.contains(QStringLiteral("tqxviewer.ini")),
             qPrintable(err));
#endif
}

void SettingsDialogTest::commandLineMeetsTheStartFolder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("textureLoaded");
    QTest::newRow("texture keeps its folder") << "a.tqx" << true;
    QTest::newRow("bmp keeps its folder") << "b.bmp" << false;
    QTest::newRow("missing file keeps its folder") << "gone.tqx" << false;
}

void SettingsDialogTest::commandLineMeetsTheStartFolder()
{
    QFETCH(QString, file);
    QFETCH(bool, textureLoaded);
    QVERIFY(QFile::copy(QStringLiteral(TQX_SAMPLES "/gradient-565.tqx"), a_ + QStringLiteral("/a.tqx")));
    QVERIFY(QFile::copy(QStringLiteral(TQX_SAMPLES "/reference-24.bmp"), a_ + QStringLiteral("/b.bmp")));
    QVERIFY(WriteFile(exe_ + QStringLiteral("/tqxviewer.ini"), Fill(QStringLiteral("[settings]\nLastDir={B}\n")).toUtf8()));

    TfrmMain frmMain({a_ + QLatin1Char('/') + file});
    // A texture is shown at once, in a window whose file list is made and selects it after the
    // first paint; a bitmap is selected at once.
    if (textureLoaded)
        QVERIFY(!frmMain.WindowComplete());
    else
        QCOMPARE(frmMain.Chrome().PTShellList1->SelectedFileName(), file == QLatin1String("gone.tqx") ? QString() : file);
    // A file named there keeps the browser in its folder, whatever became of it.
    TForm3 Form3(&frmMain, frmMain, Location());
    QCOMPARE(!frmMain.SaveName().isEmpty(), textureLoaded);
    QCOMPARE(frmMain.FolderTree1->CurrentFolder(), textureLoaded ? QString() : a_);
    frmMain.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frmMain));
    if (textureLoaded) {
        QTRY_VERIFY(frmMain.WindowComplete());
        QTRY_COMPARE(frmMain.Chrome().PTShellList1->SelectedFileName(), file);
    }
    QCOMPARE(frmMain.FolderTree1->CurrentFolder(), a_);
    QCOMPARE(!frmMain.SaveName().isEmpty(), textureLoaded);
    QCOMPARE(frmMain.Picture().isNull(), file == QLatin1String("gone.tqx"));
}

void SettingsDialogTest::controlsAndFolderPicker()
{
    TfrmMain frmMain({});
    TForm3 Form3(&frmMain, frmMain, Location());
    QCOMPARE(Form3.windowTitle(), QStringLiteral("Settings"));
    QCOMPARE(Form3.size(), QSize(256, 207));
    QCOMPARE(Form3.RadioButton1->text(), QStringLiteral("Remember last browsed"));
    QCOMPARE(Form3.RadioButton2->text(), QStringLiteral("Always start in directory:"));
    QCOMPARE(Form3.Button1->text(), QStringLiteral("..."));
    QCOMPARE(Form3.BitBtn1->text(), QStringLiteral("Acossiate .tqx files with TQX Viewer"));
    QCOMPARE(Form3.BitBtn2->text(), QStringLiteral("OK"));

    // The config button of the main window shows the dialog; OK closes it.
    frmMain.SetSettingsDialog(&Form3);
    frmMain.show();
    QTimer::singleShot(0, &Form3, [&] {
        QVERIFY(Form3.isVisible());
        QCOMPARE(Form3.GroupBox1->title(), QStringLiteral("Default browse directory")); // given when shown
        QVERIFY(Form3.Edit1 && Form3.Edit1->isVisible());
        QCOMPARE(Form3.Edit1->geometry(), QRect(24, 68, 177, 21));
        QTest::mouseClick(Form3.BitBtn2, Qt::LeftButton);
    });
    QTest::mouseClick(frmMain.Chrome().ToolBar->btnConfig, Qt::LeftButton);
    QVERIFY(!Form3.isVisible());

    // The folder picker: its title, folders only; the pick lands in Edit1, the radio buttons stay.
    QString title;
    bool dirsOnly = false;
    QTimer picker;
    picker.setInterval(20);
    connect(&picker, &QTimer::timeout, &picker, [&] {
        if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            dirsOnly = dlg->testOption(QFileDialog::ShowDirsOnly) && dlg->fileMode() == QFileDialog::Directory;
            // Accepted with nothing selected inside it, a folder picker returns the folder it shows;
            // selecting an entry instead would race the dialog's asynchronous folder listing.
            dlg->setDirectory(b_);
            static_cast<QDialog*>(dlg)->accept();
        }
    });
    picker.start();
    Form3.show();
    QTest::mouseClick(Form3.Button1, Qt::LeftButton);
    picker.stop();
    QCOMPARE(title, QStringLiteral("Select directory"));
    QVERIFY(dirsOnly);
    QCOMPARE(Form3.Edit1->text(), b_);
    QVERIFY(Form3.RadioButton1->isChecked());
}

void SettingsDialogTest::associationButtonShowsDone()
{
    TfrmMain frmMain({});
    TForm3 Form3(&frmMain, frmMain, Location());
    Form3.show();
    const QStringList texts = CloseModalBoxes([&] {
        QTest::mouseClick(Form3.BitBtn1, Qt::LeftButton);
        QTest::mouseClick(Form3.BitBtn1, Qt::LeftButton);
    });
    QCOMPARE(texts, (QStringList{QStringLiteral("Done..."), QStringLiteral("Done...")}));
    const QString entry = QString::fromUtf8(ReadFile(Path(QStringLiteral("data/applications/tqxviewer.desktop"))));
    const QString exec = TFreedesktopBackend::ExecValue(QCoreApplication::applicationFilePath());
    QVERIFY2(entry.contains(QStringLiteral("\nExec=") + exec + QLatin1Char('\n')), qPrintable(entry));
    QVERIFY(ReadFile(Path(QStringLiteral("config/mimeapps.list"))).contains("image/x-tqx=tqxviewer.desktop"));
}

void SettingsDialogTest::associationFailureShowsTheErrorAndNoDone()
{
    QVERIFY(WriteFile(Path(QStringLiteral("blocker")), "file"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(Path(QStringLiteral("blocker/data"))));
    TfrmMain frmMain({});
    TForm3 Form3(&frmMain, frmMain, Location());
    Form3.show();
    QStringList names;
    const QStringList texts = CloseModalBoxes([&] { QTest::mouseClick(Form3.BitBtn1, Qt::LeftButton); }, &names);
    QCOMPARE(texts, QStringList{QStringLiteral("Failed to set data for ''")});
    QCOMPARE(names, QStringList{QStringLiteral("ErrorBox")});
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    InitResources();
    SettingsDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SettingsDialogTest.moc"
