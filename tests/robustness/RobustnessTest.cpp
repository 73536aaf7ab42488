// The viewer under hostile conditions, through the real window: files that change between listing
// and loading, a folder of 20,000 files, folders that cannot be read, link loops, names that are
// not UTF-8, headers that claim enormous pictures, a drop of 1,000 files, settings files that are
// garbage, huge or unreadable, saves into a full or read-only folder, and a file-type registration
// whose folders cannot be written. Every fixture is made by the test in a temporary folder.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <memory>
#include <random>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FreedesktopBackend.h"
#include "FsPath.h"
#include "LoopProbe.h"
#include "Resources.h"
#include "TApplication.h"
#include "ViewerFixtures.h"
#include "uConfig.h"
#include "ThumbnailMaker.h"
#include "uMain.h"

using namespace fixtures;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 5; // sanitizer builds run the same code several times slower
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif
#else
constexpr int kSlowdown = 1;
#endif

// The longest the user-interface thread may be kept from its events at a time.
constexpr qint64 kLongestBlockMs = 2000 * kSlowdown;

bool IsRoot() { return ::geteuid() == 0; }



void SendDrop(TfrmMain& w, const QList<QUrl>& urls)
{
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Closes every message box that comes up while `action` runs and shortly after; returns their texts.
QStringList CloseMessageBoxes(const std::function<void()>& action)
{
    QStringList texts;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, &closer, [&texts] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            texts.push_back(box->text());
            box->accept();
        }
    });
    closer.start();
    action();
    QTest::qWait(300);
    return texts;
}

// The files in `folder` other than `except`.
QStringList Leftovers(const QString& folder, const QString& except)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.removeAll(except);
    return names;
}

} // namespace

class RobustnessTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString Path(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<TfrmMain> OpenWindow(const QString& folder)
    {
        auto w = std::make_unique<TfrmMain>(QStringList{});
        w->Chrome().PTShellCombo1->Navigate(folder);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    // ---- files that change between listing and loading -------------------------------------------

    void fileChangedBetweenListingAndLoading_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("panel1");
        QTest::addColumn<QString>("panel3");
        QTest::newRow("replaced by another texture") << "replace" << "3 x 2" << "";
        QTest::newRow("truncated inside the header") << "header" << "" << "Stream read error";
        QTest::newRow("truncated inside the pixels") << "pixels" << "" << "Stream read error";
        QTest::newRow("truncated to nothing") << "empty" << "" << "Stream read error";
        QTest::newRow("replaced by a BMP") << "bmp" << "" << "Unsuported format or version!";
        QTest::newRow("deleted") << "delete" << "7 x 5" << "";
        QTest::newRow("replaced by a folder") << "folder" << "7 x 5" << "";
        QTest::newRow("replaced by a named pipe") << "pipe" << "" << "Cannot open file %1: Not a regular file";
    }

    void fileChangedBetweenListingAndLoading()
    {
        QFETCH(QString, change);
        QFETCH(QString, panel1);
        QFETCH(QString, panel3);
        const QByteArray texture = Texture(7, 5, PatternWords(7, 5));
        QVERIFY(WriteFile(Path("shown.tqx"), texture));
        QVERIFY(WriteFile(Path("t.tqx"), texture));
        auto w = OpenWindow(dir_->path());
        QVERIFY(w);
        ClickItem(*w, "shown.tqx");
        QCOMPARE(w->PanelText(1), QString("7 x 5"));

        // The list still shows t.tqx as it was when it was read.
        const QString t = Path("t.tqx");
        if (change == "replace")
            QVERIFY(WriteFile(t, Texture(3, 2, PatternWords(3, 2))));
        else if (change == "header")
            QVERIFY(WriteFile(t, texture.left(10)));
        else if (change == "pixels")
            QVERIFY(WriteFile(t, texture.left(texture.size() - 3)));
        else if (change == "empty")
            QVERIFY(WriteFile(t, {}));
        else if (change == "bmp")
            QVERIFY(WriteFile(t, Bmp(2, 1, 24, 0, QByteArray(8, '\x7f'))));
        else if (change == "delete")
            QVERIFY(QFile::remove(t));
        else if (change == "folder")
            QVERIFY(QFile::remove(t) && QDir().mkdir(t));
        else if (change == "pipe") // opening it for reading would wait for a writer for ever
            QVERIFY(QFile::remove(t) && ::mkfifo(QFile::encodeName(t).constData(), 0600) == 0);
        ClickItem(*w, "t.tqx");

        QCOMPARE(w->PanelText(1), panel1);
        QCOMPARE(w->PanelText(3).contains(" s") ? QString() : w->PanelText(3), panel3.replace("%1", t));
        if (!panel3.isEmpty()) {
            QCOMPARE(w->PanelText(0), QString("t.tqx"));
            QVERIFY(w->Picture().isNull());
            QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
            QCOMPARE(w->SaveName(), QString());
        }
        // Whatever the list held, it catches up with the folder and the window goes on working.
        QTRY_VERIFY((RowOf(w->Chrome().PTShellList1, "t.tqx") >= 0) == QFileInfo(t).isFile());
        ClickItem(*w, "shown.tqx");
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
    }

    // ---- big and awkward folders -----------------------------------------------------------------

    void folderOf20000FilesStaysResponsive()
    {
        const QString big = Path("big");
        QVERIFY(QDir().mkpath(big));
        const QByteArray bigName = QFile::encodeName(big);
        for (int i = 0; i < 20000; ++i) {
            const QByteArray name = bigName + QStringLiteral("/f%1.%2").arg(i, 5, 10, QLatin1Char('0'))
                                                  .arg(i % 3 == 0 ? "bmp" : i % 3 == 1 ? "tqx" : "txt").toLatin1();
            std::FILE* f = std::fopen(name.constData(), "wb");
            QVERIFY(f);
            std::fclose(f);
        }
        QVERIFY(WriteFile(big + "/f19999.tqx", Texture(7, 5, PatternWords(7, 5)))); // the last one listed
        qputenv("XDG_CACHE_HOME", QFile::encodeName(Path("cache"))); // thumbnails cached in the test's folder
        auto w = OpenWindow(dir_->path());
        QVERIFY(w);

        LoopProbe probe;
        QTimer::singleShot(0, w.get(), [&w, big] { w->Chrome().PTShellCombo1->Navigate(big); });
        QTRY_COMPARE_WITH_TIMEOUT(w->Chrome().PTShellList1->ItemCount(), 13334, 60000); // the .bmp and .tqx files
        QTest::qWait(50);
        QVERIFY2(probe.LongestMs() <= kLongestBlockMs,
                 qPrintable(QStringLiteral("listing blocked the window for %1 ms").arg(probe.LongestMs())));
        qInfo("listing 20,000 files: the window's longest wait was %.1f ms", probe.LongestMs());

        // Selection works at the far end of the list, by mouse and by keys.
        ClickItem(*w, "f19999.tqx");
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
        w->Chrome().PTShellList1->setFocus();
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_Home);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("f00000.bmp"));
        QCOMPARE(w->PanelText(3), QString("Bitmap image is not valid")); // an empty file

        // A change on disk makes the list read the folder again, also without blocking.
        LoopProbe again;
        QVERIFY(WriteFile(big + "/new.tqx", Texture(3, 2, PatternWords(3, 2))));
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(w->Chrome().PTShellList1, "new.tqx") >= 0, 60000);
        QVERIFY2(again.LongestMs() <= kLongestBlockMs,
                 qPrintable(QStringLiteral("reading the folder again blocked for %1 ms").arg(again.LongestMs())));
        ClickItem(*w, "new.tqx");
        QCOMPARE(w->PanelText(1), QString("3 x 2"));

        // The thumbnail view of the whole folder: made in the background while the grid is
        // scrolled from end to end, the window never waiting long.
        LoopProbe thumbnails;
        w->Chrome().ToolBar->btnThumbnails->click();
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        for (int step = 0; step <= 10; ++step) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() * step / 10);
            QTest::qWait(20);
        }
        const int last = RowOf(w->Chrome().PTShellList1, "f19999.tqx");
        QTRY_VERIFY_WITH_TIMEOUT(w->Chrome().Thumbnails->Find(w->Chrome().PTShellList1->ItemPath(last),
                                                      w->Chrome().PTShellList1->ItemModified(last)) != nullptr, 60000);
        QVERIFY2(thumbnails.LongestMs() <= kLongestBlockMs,
                 qPrintable(QStringLiteral("thumbnails blocked the window for %1 ms").arg(thumbnails.LongestMs())));
        qInfo("thumbnails of 20,000 files: the window's longest wait was %.1f ms", thumbnails.LongestMs());
    }

    void folderWithoutReadPermission()
    {
        if (IsRoot())
            QSKIP("the superuser reads every folder, so a folder without read permission cannot be made");
        const QString closed = Path("closed");
        const QString listOnly = Path("list-only");
        QVERIFY(QDir().mkpath(closed) && QDir().mkpath(listOnly));
        QVERIFY(WriteFile(closed + "/inside.tqx", Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(listOnly + "/inside.tqx", Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(Path("locked.tqx"), Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(QFile::setPermissions(closed, {}));
        QVERIFY(QFile::setPermissions(listOnly, QFile::ReadOwner)); // names readable, files not reachable
        QVERIFY(QFile::setPermissions(Path("locked.tqx"), QFile::WriteOwner));
        const auto restore = qScopeGuard([&] {
            const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
            QFile::setPermissions(closed, all);
            QFile::setPermissions(listOnly, all);
        });

        auto w = OpenWindow(dir_->path());
        QVERIFY(w);
        ClickItem(*w, "locked.tqx");
        QCOMPARE(w->PanelText(3), "Cannot open file " + Path("locked.tqx") + ": Permission denied");
        QVERIFY(w->Picture().isNull());

        w->Chrome().PTShellCombo1->Navigate(closed);
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(closed).absolutePath());
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 0);
        w->Chrome().PTShellCombo1->Navigate(listOnly);
        for (int i = 0; i < w->Chrome().PTShellList1->ItemCount(); ++i) {
            w->Chrome().PTShellList1->SetItemSelected(i, true);
            QVERIFY(w->Picture().isNull());
        }
        w->Chrome().PTShellCombo1->Navigate(dir_->path());
        ClickItem(*w, "locked.tqx");
        QVERIFY(w->PanelText(3).startsWith("Cannot open file"));
    }

    void symbolicLinkLoops()
    {
        // Two links naming each other, one naming itself, and a folder link back to its parent.
        QVERIFY(QFile::link(Path("b.tqx"), Path("a.tqx")));
        QVERIFY(QFile::link(Path("a.tqx"), Path("b.tqx")));
        QVERIFY(QFile::link(Path("self.bmp"), Path("self.bmp")));
        QVERIFY(QFile::link(dir_->path(), Path("up")));
        QVERIFY(WriteFile(Path("real.tqx"), Texture(7, 5, PatternWords(7, 5))));
        const QStringList loops = {Path("a.tqx"), Path("b.tqx"), Path("self.bmp")};

        auto w = std::make_unique<TfrmMain>(QStringList{Path("a.tqx")});
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);
        w->Chrome().PTShellCombo1->Navigate(dir_->path());
        QCOMPARE(RowOf(w->Chrome().PTShellList1, "real.tqx") >= 0, true);
        for (const QString& loop : loops) {
            const int row = RowOf(w->Chrome().PTShellList1, QFileInfo(loop).fileName());
            if (row >= 0) {
                w->Chrome().PTShellList1->SetItemSelected(row, true);
                QVERIFY(w->Picture().isNull());
            }
            w->LoadTexture(loop);
            QVERIFY(w->PanelText(3).startsWith("Cannot open file"));
            w->LoadBitmapFile(loop);
            QVERIFY(w->PanelText(3).startsWith("Cannot open file"));
        }
        QList<QUrl> urls;
        for (const QString& loop : loops)
            urls.push_back(QUrl::fromLocalFile(loop));
        SendDrop(*w, urls);
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);

        // Deep through the folder loop, and the texture there still opens.
        w->Chrome().PTShellCombo1->Navigate(Path("up/up/up/up/up/up/up/up"));
        QVERIFY(w->FolderTree1->CurrentFolder().endsWith("up/up/up/up/up/up/up/up"));
        ClickItem(*w, "real.tqx");
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
    }

    void namesThatAreNotUtf8()
    {
        // Old games' archives unpack Latin-1 names: such a file is listed, shown, opened from the
        // command line and by a drop, and saved like any other, under its real bytes.
        const QByteArray folder = EncodeName(dir_->path());
        const QByteArray badFile = folder + "/caf\xe9.tqx";
        const QByteArray badBmp = folder + "/caf\xe9.bmp";
        const QByteArray badFolder = folder + "/folder-\xc3\x28";
        QVERIFY(WriteFile(dir_->path() + "/ok.tqx", Texture(7, 5, PatternWords(7, 5))));
        std::FILE* f = std::fopen(badFile.constData(), "wb");
        QVERIFY(f);
        std::fwrite(Texture(3, 2, PatternWords(3, 2)).constData(), 1, 40, f);
        std::fclose(f);
        QVERIFY(::mkdir(badFolder.constData(), 0700) == 0);
        const auto tidy = qScopeGuard([&] {
            std::remove(badFile.constData());
            std::remove(badBmp.constData());
            ::rmdir(badFolder.constData());
        });
        const QString badName = DecodeName(badFile);

        // On the command line, as the shell hands the bytes over.
        auto w = std::make_unique<TfrmMain>(QStringList{badName});
        w->show();
        QVERIFY(WaitForWindow(*w));
        QCOMPARE(w->PanelText(1), QString("3 x 2"));
        QCOMPARE(EncodeName(w->SaveName()), badBmp);
        QTRY_COMPARE(w->Chrome().PTShellList1->SelectedFileName(), DecodeName("caf\xe9.tqx"));
        // Shown with the replacement character.
        QCOMPARE(w->PanelText(0), QStringLiteral("caf\ufffd.tqx"));

        // Saved under its real name.
        OnNextModal<QFileDialog>([](QFileDialog* d) { QTest::keyClick(FileNameEdit(d), Qt::Key_Return); });
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QFile saved;
        const int fd = ::open(badBmp.constData(), O_RDONLY);
        QVERIFY2(fd >= 0, badBmp.constData());
        QVERIFY(saved.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
        QVERIFY(saved.read(2) == "BM");

        // From the list, and by a drop of the file's URL (its bytes percent-encoded).
        ClickItem(*w, "ok.tqx");
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
        for (int i = 0; i < w->Chrome().PTShellList1->ItemCount(); ++i)
            w->Chrome().PTShellList1->SetItemSelected(i, w->Chrome().PTShellList1->ItemFileName(i) == DecodeName("caf\xe9.tqx"));
        QCOMPARE(w->PanelText(1), QString("3 x 2"));
        ClickItem(*w, "ok.tqx");
        SendDrop(*w, {QUrl::fromEncoded("file://" + badFile.toPercentEncoding("/"))});
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), DecodeName("caf\xe9.tqx"));
        QCOMPARE(w->PanelText(1), QString("3 x 2"));
        // A folder whose name is not UTF-8: the browser stays in a folder that exists.
        w->Chrome().PTShellCombo1->Navigate(DecodeName(badFolder));
        QVERIFY(QFileInfo(w->FolderTree1->CurrentFolder()).isDir());
    }

    // ---- headers that claim enormous pictures ------------------------------------------------------

    void enormousClaims_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        auto bmpHeader = [](std::int32_t w, std::int32_t h, int bits) {
            QByteArray b = Bmp(1, 1, bits, 0, QByteArray(4, '\0'));
            qToLittleEndian(w, b.data() + 18);
            qToLittleEndian(h, b.data() + 22);
            return b;
        };
        QTest::newRow("BMP 65535 x 65535") << "huge.bmp" << bmpHeader(65535, 65535, 24);
        QTest::newRow("BMP 2^31-1 square") << "huge.bmp" << bmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 32);
        QTest::newRow("BMP 2^31-1 top-down") << "huge.bmp" << bmpHeader(0x7FFFFFFF, -0x7FFFFFFF, 24);
        QTest::newRow("BMP 40000 x 40000, 1 bit") << "huge.bmp" << bmpHeader(40000, 40000, 1);
        QTest::newRow("texture 2^31-1 square") << "huge.tqx" << Texture(0x7FFFFFFF, 0x7FFFFFFF, {});
        QTest::newRow("texture 65535 x 65535") << "huge.tqx" << Texture(65535, 65535, {1, 2, 3});
    }

    void enormousClaims()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QVERIFY(WriteFile(Path(name), bytes));
        QVERIFY(WriteFile(Path("good.tqx"), Texture(7, 5, PatternWords(7, 5))));
        auto w = OpenWindow(dir_->path());
        QVERIFY(w);
        ClickItem(*w, "good.tqx");
        ClickItem(*w, name);
        QCOMPARE(w->PanelText(0), name);
        QVERIFY2(!w->PanelText(3).isEmpty() && !w->PanelText(3).endsWith(" s"), qPrintable(w->PanelText(3)));
        QVERIFY(w->Picture().isNull());
        QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
    }

    // ---- drops -----------------------------------------------------------------------------------

    void dropOf1000Files()
    {
        QVERIFY(QDir().mkpath(Path("many")));
        QList<QUrl> urls;
        for (int i = 0; i < 1000; ++i) {
            const QString name = Path(QStringLiteral("many/d%1.tqx").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(WriteFile(name, Texture(1 + i % 9, 1, PatternWords(1 + i % 9, 1))));
            urls.push_back(QUrl::fromLocalFile(name));
        }
        auto w = OpenWindow(dir_->path());
        QVERIFY(w);
        QElapsedTimer clock;
        clock.start();
        SendDrop(*w, urls);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("d0999.tqx"));
        QCOMPARE(w->PanelText(1), QString("1 x 1")); // 999 % 9 + 1
        QVERIFY(w->Picture().width() == 1);

        // The last qualifying file of 1,000 is the 500th: the others are missing or of another kind.
        QList<QUrl> mixed;
        for (int i = 0; i < 1000; ++i) {
            if (i == 499)
                mixed.push_back(urls[123]);
            else if (i % 2)
                mixed.push_back(QUrl::fromLocalFile(Path(QStringLiteral("missing%1.bmp").arg(i))));
            else
                mixed.push_back(QUrl::fromLocalFile(Path(QStringLiteral("many/d%1.txt").arg(i))));
        }
        SendDrop(*w, mixed);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("d0123.tqx"));
        QCOMPARE(w->PanelText(1), QString("7 x 1"));
        qInfo("two drops of 1,000 files took %lld ms", clock.elapsed());
    }

    // ---- the settings file -----------------------------------------------------------------------

    void hostileSettingsFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("binary garbage") << "garbage";
        QTest::newRow("100 MB of lines") << "long";
        QTest::newRow("100 MB of line breaks") << "breaks";
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("a folder") << "folder";
    }

    void hostileSettingsFile()
    {
        QFETCH(QString, kind);
        const QString exe = Path("bin");
        const QString config = Path("config/tqxviewer");
        const QString start = Path("start");
        QVERIFY(QDir().mkpath(exe) && QDir().mkpath(start));
        const QString ini = exe + "/tqxviewer.ini";
        QByteArray contents;
        if (kind == "garbage") {
            std::mt19937 rng(6);
            contents.resize(64 * 1024);
            for (char& c : contents)
                c = char(rng());
            contents.replace("[", "<").replace("settings", "Settlings"); // no settings section by chance
            QVERIFY(WriteFile(ini, contents));
        } else if (kind == "long" || kind == "breaks") {
            const QByteArray line = kind == "long" ? QByteArray("Key=") + QByteArray(91, 'v') + "\n" : QByteArray("\n");
            QByteArray block;
            while (block.size() < 1024 * 1024)
                block += line;
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            for (int i = 0; i < 100; ++i)
                QVERIFY(f.write(block) == block.size());
            f.close();
            contents = block.left(64); // the start, compared below
        } else if (kind == "unreadable") {
            if (IsRoot())
                QSKIP("the superuser reads every file; a folder named tqxviewer.ini stands in for it");
            contents = "[settings]\nRemember=0\nUserDir=" + QFile::encodeName(start) + "\n[Other]\nkeep=1\n";
            QVERIFY(WriteFile(ini, contents));
            QVERIFY(QFile::setPermissions(ini, QFile::WriteOwner));
        } else {
            QVERIFY(QDir().mkpath(ini + "/inside"));
        }
        const qint64 sizeBefore = QFileInfo(ini).size();

        QString settingsFileAfter;
        {
            TfrmMain frmMain({});
            QElapsedTimer clock;
            clock.start();
            TForm3 Form3(&frmMain, frmMain, TSettingsLocation(exe, config));
            qInfo("the settings dialog was made in %lld ms", clock.elapsed());
            // Unreadable or not a settings file: the defaults, so the viewer starts in its own folder.
            QVERIFY(Form3.RadioButton1->isChecked());
            QCOMPARE(Form3.UserDir(), QString());
            QCOMPARE(frmMain.FolderTree1->CurrentFolder(), QDir(exe).absolutePath());
            frmMain.Chrome().PTShellCombo1->Navigate(start);
        } // the settings are written here

        // The file the viewer could not read is left as it was; the settings went somewhere.
        if (kind == "garbage") {
            const QByteArray after = ReadAll(ini);
            QVERIFY(after.startsWith(contents)); // the garbage kept, the section added after it
            QVERIFY(after.contains("[settings]\nRemember=1\nLastDir=" + QFile::encodeName(start) + "\nUserDir=\n"));
        } else {
            QCOMPARE(QFileInfo(ini).size(), sizeBefore);
            if (kind != "folder" && kind != "unreadable")
                QCOMPARE(ReadAll(ini).left(64), contents);
            if (kind == "unreadable") {
                QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
                QCOMPARE(ReadAll(ini), contents);
            }
            const QByteArray saved = ReadAll(config + "/tqxviewer.ini");
            QVERIFY2(saved.contains("LastDir=" + QFile::encodeName(start)), saved.left(200).constData());
        }
        QCOMPARE(Leftovers(exe, "tqxviewer.ini"), QStringList());

        // The next start finds the folder where the settings went.
        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, TSettingsLocation(exe, config));
        QCOMPARE(frmMain.FolderTree1->CurrentFolder(), QDir(start).absolutePath());
    }

    // ---- saving ----------------------------------------------------------------------------------

    void saveIntoFullFolder()
    {
        // The child saves over x.bmp with a file-size limit far below the BMP's size; see main().
        const QString folder = Path("full");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/t.tqx", Texture(200, 200, PatternWords(200, 200))));
        const QByteArray old(1000, 'o');
        QVERIFY(WriteFile(folder + "/x.bmp", old));
        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({"--save-with-file-size-limit", folder + "/t.tqx", "x.bmp", "65536"});
        child.start();
        QVERIFY(child.waitForFinished(120000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(out + child.readAllStandardError()));
        QVERIFY2(out.startsWith("error box: Cannot write file " + folder + "/x.bmp"), qPrintable(out));
        QCOMPARE(ReadAll(folder + "/x.bmp"), old);
        QCOMPARE(Leftovers(folder, "x.bmp"), QStringList{"t.tqx"});
    }

    void saveIntoReadOnlyFolder()
    {
        if (IsRoot())
            QSKIP("the superuser writes into every folder; saveIntoFullFolder makes the write fail instead");
        const QString folder = Path("read-only");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/t.tqx", Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(folder + "/x.bmp", "old contents"));
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const auto restore = qScopeGuard(
            [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        auto w = OpenWindow(folder);
        QVERIFY(w);
        ClickItem(*w, "t.tqx");
        AnswerSaveDialog("x.bmp");
        const QStringList boxes = CloseMessageBoxes([&] { QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton); });
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.front().contains(folder + "/x.bmp"), qPrintable(boxes.front()));
        QCOMPARE(ReadAll(folder + "/x.bmp"), QByteArray("old contents"));
        QCOMPARE(Leftovers(folder, "x.bmp"), QStringList{"t.tqx"});
    }

    // ---- file-type registration ----------------------------------------------------------------

    void registrationIntoFoldersThatCannotBeWritten_data()
    {
        QTest::addColumn<bool>("readOnly"); // or a file standing where a folder must be made
        QTest::newRow("read-only folders") << true;
        QTest::newRow("a file in the way") << false;
    }

    void registrationIntoFoldersThatCannotBeWritten()
    {
        QFETCH(bool, readOnly);
        if (readOnly && IsRoot())
            QSKIP("the superuser writes into every folder; the other row puts a file in the way");
        const QString data = Path("data");
        const QString config = Path("config");
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(config));
        const QByteArray mimeApps = "[Default Applications]\nimage/png=viewer.desktop\n";
        QVERIFY(WriteFile(config + "/mimeapps.list", mimeApps));
        if (readOnly) {
            QVERIFY(QFile::setPermissions(data, QFile::ReadOwner | QFile::ExeOwner));
            QVERIFY(QFile::setPermissions(config, QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(WriteFile(data + "/applications", "a file, not a folder"));
        }
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        QVERIFY(QDir().mkpath(Path("bin")));

        TfrmMain frmMain({});
        TForm3 Form3(&frmMain, frmMain, TSettingsLocation(Path("bin"), Path("user-config")));
        Form3.SetFileTypeBackend(std::make_unique<TFreedesktopBackend>(
            data, config, QStringList{ArtworkSvgPath(u"MAINICON"), ArtworkSvgPath(u"XTQX")}));
        Form3.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Form3));
        const QStringList boxes = CloseMessageBoxes([&] { QTest::mouseClick(Form3.BitBtn1, Qt::LeftButton); });
        QCOMPARE(boxes, QStringList{"Failed to set data for ''"});
        QCOMPARE(ReadAll(config + "/mimeapps.list"), mimeApps);
        QCOMPARE(Leftovers(config, "mimeapps.list"), QStringList());
        QVERIFY(!QFileInfo::exists(data + "/applications/tqxviewer.desktop"));
    }
};

// The child of saveIntoFullFolder: opens TEXTURE from the command line, limits the size of the files
// it may write to LIMIT bytes, saves as NAME in the texture's folder and prints the error box's text.
int SaveWithFileSizeLimit(const QString& texture, const QString& name, rlim_t limit)
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending us
    TfrmMain w({texture});
    w.show();
    if (!WaitForWindow(w) || !w.Chrome().ToolBar->btnSave->isEnabled())
        return 2;
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    if (setrlimit(RLIMIT_FSIZE, &r) != 0)
        return 3;
    AnswerSaveDialog(name);
    const QStringList boxes = CloseMessageBoxes([&] { QTest::mouseClick(w.Chrome().ToolBar->btnSave, Qt::LeftButton); });
    for (const QString& text : boxes)
        std::printf("error box: %s\n", qPrintable(text));
    return boxes.size() == 1 ? 0 : 1;
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--save-with-file-size-limit")
        return SaveWithFileSizeLimit(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                     rlim_t(QByteArray(argv[4]).toULongLong()));
    RobustnessTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RobustnessTest.moc"
