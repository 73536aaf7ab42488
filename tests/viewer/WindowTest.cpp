// The window that remembers and follows the keyboard, driven through the real window: its layout
// kept in the settings file and restored, full screen with only the picture, the arrows on the
// picture, the Fit toggle, the file list's share of a growing window with the thumbnail grid; and,
// run with QT_SCALE_FACTOR=2, one picture pixel to each device pixel at 100 %.

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "IniFile.h"
#include "SettingsFile.h"
#include "TApplication.h"
#include "ThumbnailMaker.h"
#include "ViewerFixtures.h"
#include "ViewerWidgets.h"
#include "WindowSettings.h"
#include "uConfig.h"
#include "uMain.h"

using namespace fixtures;

namespace {

void Hover(QWidget* widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, {}, {});
    QApplication::sendEvent(widget, &move);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TWindowLayout LayoutOf(const std::string& text)
{
    return ReadWindowLayout(tqx::TMemIniFile::FromText("tqxviewer.ini", "[settings]\n" + text));
}

} // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;   // the pictures
    QTemporaryDir exe_;   // where the settings file goes
    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString SettingsPath() const { return QDir(exe_.path()).filePath(QStringLiteral("tqxviewer.ini")); }
    TSettingsLocation Location() const { return TSettingsLocation(exe_.path(), QString()); }

    std::unique_ptr<TfrmMain> MakeWindow()
    {
        auto w = std::make_unique<TfrmMain>(QStringList());
        w->Chrome().PTShellCombo1->Navigate(dir_.path());
        return w;
    }

    std::unique_ptr<TfrmMain> OpenWindow()
    {
        auto w = MakeWindow();
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

    bool HighDensity() const { return qApp->devicePixelRatio() > 1.0; }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(exe_.isValid());
        QVERIFY(WriteFile(Path("a.tqx"), Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(Path("b.tqx"), Texture(64, 40, PatternWords(64, 40))));
        QVERIFY(WriteFile(Path("c.tqx"), Texture(300, 200, PatternWords(300, 200))));
    }

    void init() { QFile::remove(SettingsPath()); }

    // ---- the layout in the settings file -------------------------------------------------------

    void layoutKeysReadBackOrGiveTheDesign_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("geometry");
        QTest::addColumn<int>("tree");
        QTest::addColumn<QList<int>>("columns");
        QTest::newRow("none") << "" << false << -1 << QList<int>();
        QTest::newRow("all") << "WindowLeft=-20\nWindowTop=30\nWindowWidth=800\nWindowHeight=500\nTreeWidth=200\n"
                                "ListColumns=100, 60,90\n"
                             << true << 200 << QList<int>{100, 60, 90};
        QTest::newRow("one of four missing") << "WindowLeft=1\nWindowTop=2\nWindowWidth=800\nTreeWidth=0\n" << false
                                             << 0 << QList<int>();
        QTest::newRow("words and out of range")
            << "WindowLeft=a\nWindowTop=2\nWindowWidth=800\nWindowHeight=500\nTreeWidth=-5\nListColumns=100,x,50\n"
            << false << -1 << QList<int>{100};
        QTest::newRow("too large") << "WindowLeft=0\nWindowTop=0\nWindowWidth=99999999\nWindowHeight=500\n"
                                      "TreeWidth=2147483647\nListColumns=0,5\n"
                                   << false << -1 << QList<int>();
    }

    void layoutKeysReadBackOrGiveTheDesign()
    {
        QFETCH(QString, text);
        QFETCH(bool, geometry);
        QFETCH(int, tree);
        QFETCH(QList<int>, columns);
        const TWindowLayout layout = LayoutOf(text.toStdString());
        QCOMPARE(layout.Geometry.has_value(), geometry);
        if (geometry)
            QCOMPARE(*layout.Geometry, QRect(-20, 30, 800, 500));
        QCOMPARE(layout.TreeWidth.value_or(-1), tree);
        QCOMPARE(layout.ColumnWidths, columns);
        QVERIFY(!layout.FitPictures);
        QVERIFY(!layout.Maximised);
    }

    // A file without the keys leaves the first start as designed; the keys written at exit bring
    // the window back as it was left, and leave the dialog's keys alone.
    void layoutIsKeptAndRestored()
    {
        QVERIFY(WriteFile(SettingsPath(), "[settings]\nRemember=0\nUserDir=/nowhere\n"));
        {
            auto w = MakeWindow();
            TWindowKeeper keeper(*w, Location());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QCOMPARE(w->size(), QSize(698, 440));
            QCOMPARE(w->splMain->sizes().value(0), 177);
            QCOMPARE(w->Splitter1->sizes().value(1), 159);
            QVERIFY(!w->Chrome().ToolBar->btnFit->isChecked());
            w->setGeometry(QRect(40, 50, 720, 520));
            QTRY_COMPARE(w->size(), QSize(720, 520));
            auto total = [](const QSplitter* s) { return s->sizes().value(0) + s->sizes().value(1); };
            w->splMain->setSizes({250, total(w->splMain) - 250});
            w->Splitter1->setSizes({total(w->Splitter1) - 220, 220});
            w->Chrome().PTShellList1->header()->resizeSection(0, 222);
            w->Chrome().SetThumbnailSize(192);
            w->Chrome().ToolBar->btnFit->click();
        }
        const QByteArray file = ReadFile(SettingsPath());
        QVERIFY2(file.startsWith("[settings]\nRemember=0\nUserDir=/nowhere\n"), file.constData());
        const TWindowLayout kept = Location().LoadWindowLayout();
        QCOMPARE(kept.Geometry.value_or(QRect()), QRect(40, 50, 720, 520));
        QCOMPARE(kept.TreeWidth.value_or(0), 250);
        QCOMPARE(kept.ListHeight.value_or(0), 220);
        QCOMPARE(kept.ColumnWidths.value(0), 222);
        QCOMPARE(kept.ThumbnailSize.value_or(0), 192);
        QVERIFY(kept.FitPictures);
        {
            auto w = MakeWindow();
            TWindowKeeper keeper(*w, Location());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QCOMPARE(w->geometry(), QRect(40, 50, 720, 520));
            QCOMPARE(w->splMain->sizes().value(0), 250);
            QCOMPARE(w->Splitter1->sizes().value(1), 220);
            QCOMPARE(w->Chrome().PTShellList1->header()->sectionSize(0), 222);
            QCOMPARE(w->Chrome().Thumbnails->Size(), 192);
            QVERIFY(w->Chrome().ToolBar->btnFit->isChecked());
        }
    }

    // A texture from the command line is shown in a window whose tool bar, list and status bar are
    // made after its first paint: the settings dialog's thumbnail view and the kept layout reach
    // them then, and the window ends as one that had them from the start and selected the texture.
    // With Fit on, the window is completed before its first paint, for the pane's final size.
    // A file named on the command line keeps the browser in its folder whatever became of it, as the
    // program starts (the settings dialog made after the window, its start folder elsewhere): the
    // file selected when it is there, and the status bar says why it is not shown. A texture without
    // pixels completes the window too, though its picture control has nothing to paint.
    void aFileFromTheCommandLineStaysInItsFolderAndSaysWhyItIsNotShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // not written when null
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        const QByteArray texture = Texture(7, 5, PatternWords(7, 5));
        QTest::newRow("cut in its pixels") << "trunc.tqx" << texture.left(40) << 3 << "Stream read error";
        QTest::newRow("cut in its head") << "head.tqx" << texture.left(8) << 3 << "Stream read error";
        QTest::newRow("21 bytes of junk") << "junk.tqx" << QByteArray("twenty-one junk bytes") << 3
                                          << "Unsuported format or version!";
        QTest::newRow("empty") << "empty.tqx" << QByteArray("") << 3 << "Stream read error";
        QTest::newRow("missing") << "gone.tqx" << QByteArray() << 3 << "No such file: " + Path("gone.tqx");
        QTest::newRow("broken bmp") << "bad.bmp" << QByteArray("BM and nothing more") << 3
                                    << "Bitmap image is not valid";
        QTest::newRow("bmp") << "fine.bmp" << Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0})) << 1 << "2 x 1";
        QTest::newRow("no pixels") << "none.tqx" << Texture(0, 5, {}) << 1 << "0 x 5";
    }
    void aFileFromTheCommandLineStaysInItsFolderAndSaysWhyItIsNotShown()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, panel);
        QFETCH(QString, text);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        if (!bytes.isNull())
            QVERIFY(WriteFile(path, bytes));
        QVERIFY(WriteFile(SettingsPath(), "[settings]\nRemember=1\nLastDir=" + dir_.path().toUtf8() + "\n"));
        if (name == "gone.tqx")
            text = "No such file: " + path;

        TfrmMain w({path});
        TForm3 settings(&w, w, w, Location());
        w.show();
        QVERIFY(WaitForWindow(w));
        QCOMPARE(w.FolderTree1->CurrentFolder(), QDir(folder.path()).absolutePath());
        QTRY_COMPARE(w.Chrome().PTShellList1->SelectedFileName(), bytes.isNull() ? QString() : name);
        QCOMPARE(w.PanelText(panel), text);
        QCOMPARE(w.PanelText(0), name);
        // What the status bar says is drawn, not only held.
        const QRect textArea = w.Chrome().stbMain->PanelRect(panel).adjusted(18, 0, -4, 0);
        const QImage bar = w.Chrome().stbMain->grab().toImage();
        int ink = 0;
        for (int y = textArea.top(); y <= textArea.bottom(); ++y)
            for (int x = textArea.left(); x < textArea.right(); ++x)
                ink += bar.pixel(x, y) != bar.pixel(textArea.right(), textArea.top());
        QVERIFY(ink > 0);
    }

    void aWindowCompletedAfterItsFirstPaintTakesTheSettings_data()
    {
        QTest::addColumn<bool>("fit");
        QTest::newRow("1:1") << false;
        QTest::newRow("fit") << true;
    }
    void aWindowCompletedAfterItsFirstPaintTakesTheSettings()
    {
        QFETCH(bool, fit);
        QVERIFY(WriteFile(SettingsPath(), "[settings]\nRemember=1\nLastDir=" + dir_.path().toUtf8() +
                                              "\nThumbnailView=1\n"));
        {
            auto w = MakeWindow();
            TWindowKeeper keeper(*w, Location());
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->setGeometry(QRect(40, 50, 720, 520));
            QTRY_COMPARE(w->size(), QSize(720, 520));
            const QList<int> panes = w->Splitter1->sizes();
            w->Splitter1->setSizes({panes.value(0) + panes.value(1) - 220, 220});
            w->Chrome().PTShellList1->header()->resizeSection(0, 222);
            w->Chrome().SetThumbnailSize(192);
            w->Chrome().ToolBar->btnFit->setChecked(fit);
        }
        auto state = [](TfrmMain& w) {
            return QStringList{QString::number(w.Chrome().PTShellList1->IsThumbnailView()),
                               QString::number(w.Chrome().ToolBar->btnThumbnails->isChecked()),
                               QString::number(w.Chrome().Thumbnails->Size()),
                               QString::number(w.Chrome().PTShellList1->header()->sectionSize(0)),
                               QString::number(w.Chrome().ToolBar->btnFit->isChecked()), QString::number(w.Zoom()),
                               w.Chrome().PTShellList1->SelectedFileName(), w.PanelText(1), w.Chrome().ToolBar->lblZoom->text()};
        };
        TfrmMain later({Path("c.tqx")});
        TForm3 laterSettings(&later, later, later, Location());
        TWindowKeeper laterKeeper(later, Location());
        QCOMPARE(later.WindowComplete(), fit);
        QVERIFY(later.ThumbnailViewShown()); // kept for the list, or given to it
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QTRY_VERIFY(later.WindowComplete());
        QTRY_COMPARE(later.Chrome().PTShellList1->SelectedFileName(), QString("c.tqx"));

        TfrmMain atOnce({});
        TForm3 atOnceSettings(&atOnce, atOnce, atOnce, Location());
        TWindowKeeper atOnceKeeper(atOnce, Location());
        atOnce.show();
        QVERIFY(QTest::qWaitForWindowExposed(&atOnce));
        atOnce.Chrome().PTShellList1->SetItemSelected(RowOf(atOnce.Chrome().PTShellList1, "c.tqx"), true);
        QCOMPARE(state(later), state(atOnce));
        QCOMPARE(state(later).value(0), QString("1"));
        QCOMPARE(later.Splitter1->sizes(), atOnce.Splitter1->sizes());
        QCOMPARE(later.Splitter1->sizes().value(1), 220);
        QCOMPARE(later.sbxMain->size(), atOnce.sbxMain->size());
    }

    // A window kept maximised comes back maximised; one kept off every screen comes back on one.
    // (The offscreen screen is 800 x 600.)
    void maximisedAndLostWindowsComeBack()
    {
        QVERIFY(WriteFile(SettingsPath(), "[settings]\nWindowLeft=-90000\nWindowTop=-90000\nWindowWidth=90000\n"
                                          "WindowHeight=600\nMaximized=1\n"));
        auto w = MakeWindow();
        TWindowKeeper keeper(*w, Location());
        QVERIFY(w->windowState() & Qt::WindowMaximized);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(screen.contains(w->normalGeometry()));
        QCOMPARE(w->normalGeometry().height(), 600);
    }

    // ---- full screen with only the picture -----------------------------------------------------

    void fullScreenShowsOnlyThePictureAndEscLeavesIt()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "a.tqx");
        QTest::keyClick(w.get(), Qt::Key_F11);
        QVERIFY(w->PictureOnly());
        QTRY_VERIFY(w->isFullScreen());
        for (QWidget* hidden : {static_cast<QWidget*>(w->FolderTree1), w->Panel2, static_cast<QWidget*>(w->Chrome().stbMain)})
            QVERIFY(!hidden->isVisible());
        QVERIFY(w->imgMain->hasFocus());
        // The layout kept meanwhile is the one full screen came from.
        QCOMPARE(w->WindowLayout().TreeWidth.value_or(0), 177);
        QTest::keyClick(w->imgMain, Qt::Key_Escape);
        QVERIFY(!w->PictureOnly());
        QVERIFY(w->isVisible());
        QTRY_VERIFY(!w->isFullScreen());
        QVERIFY(w->FolderTree1->isVisible() && w->Panel2->isVisible() && w->Chrome().stbMain->isVisible());
        QCOMPARE(w->splMain->sizes().value(0), 177);
        QCOMPARE(w->Splitter1->sizes().value(1), 159);
        // A double click on the picture, or beside it, toggles it too.
        QTest::mouseDClick(w->imgMain, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(w->PictureOnly());
        QTest::mouseDClick(w->sbxMain->viewport(), Qt::LeftButton, {}, QPoint(200, 100));
        QVERIFY(!w->PictureOnly());
        // Out of full screen, Esc closes the window as before.
        QTest::keyClick(w->imgMain, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // ---- the keyboard on the picture -----------------------------------------------------------

    void arrowsBrowseAndAClickBesideThePictureGivesItTheFocus()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "a.tqx");
        QVERIFY(w->Chrome().PTShellList1->hasFocus());
        // Left and Right on the list do not browse.
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_Right);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("a.tqx"));
        // Far beside the 7 x 5 picture.
        QTest::mouseClick(w->sbxMain->viewport(), Qt::LeftButton, {}, QPoint(150, 80));
        QVERIFY(w->imgMain->hasFocus());
        QTest::keyClick(w->imgMain, Qt::Key_Right);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("b.tqx"));
        QCOMPARE(w->PanelText(1), QString("64 x 40"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("c.tqx"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the last stays
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("c.tqx"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("a.tqx"));
    }

    // With Fit on every picture comes fitted; off, the zoom stays as it is.
    void fitToggleFitsEveryPictureAsItLoads()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "c.tqx");
        QCOMPARE(w->Zoom(), 1.0);
        w->Chrome().ToolBar->btnFit->click(); // fits the shown one at once
        QSize room = w->sbxMain->maximumViewportSize();
        auto fitted = [&] {
            const QSize s = w->imgMain->size();
            return s.width() <= room.width() && s.height() <= room.height() &&
                   (s.width() == room.width() || s.height() == room.height());
        };
        QVERIFY(fitted());
        ClickItem(*w, "b.tqx");
        QVERIFY(w->Zoom() > 4.0);
        QVERIFY(fitted());
        ClickItem(*w, "c.tqx");
        QVERIFY(w->Zoom() < 2.0);
        QVERIFY(fitted());
        // A fitted picture follows the pane's size (as when the window is laid out at start-up).
        w->resize(760, 560);
        QTRY_COMPARE(w->height(), 560);
        room = w->sbxMain->maximumViewportSize();
        QVERIFY(fitted());
        w->Chrome().ToolBar->btnFit->click();
        const double zoom = w->Zoom();
        ClickItem(*w, "a.tqx");
        QCOMPARE(w->Zoom(), zoom);
    }

    // ---- the list's share ----------------------------------------------------------------------

    void thumbnailGridTakesAShareOfAGrowingWindow()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->resize(900, 900);
        QTRY_COMPARE(w->height(), 900);
        // The details view keeps its height, the picture takes the rest.
        QCOMPARE(w->Splitter1->sizes().value(1), 159);
        w->resize(698, 440);
        QTRY_COMPARE(w->height(), 440);
        w->Chrome().ToolBar->btnThumbnails->click();
        w->resize(900, 1000);
        QTRY_COMPARE(w->height(), 1000);
        const QList<int> s = w->Splitter1->sizes();
        QVERIFY2(s[1] >= int((s[0] + s[1]) * TPaneSplitter::kListShare) - 1,
                 qPrintable(QString("%1 / %2").arg(s[1]).arg(s[0] + s[1])));
        // The user's smaller list is kept until the window grows again.
        w->Splitter1->setSizes({s[0] + s[1] - 200, 200});
        w->resize(900, 990);
        QTRY_COMPARE(w->height(), 990);
        QCOMPARE(w->Splitter1->sizes().value(1), 200);
    }

    // ---- a high-density screen (QT_SCALE_FACTOR=2) ---------------------------------------------

    void oneTexelToEachDevicePixelAtFullSize()
    {
        if (!HighDensity())
            QSKIP("runs with QT_SCALE_FACTOR=2 (window_tests_hidpi)");
        const qreal ratio = qApp->devicePixelRatio();
        auto w = OpenWindow();
        QVERIFY(w);
        QCOMPARE(w->imgMain->devicePixelRatioF(), ratio);
        ClickItem(*w, "b.tqx");
        QCOMPARE(w->Zoom(), 1.0);
        QCOMPARE(w->Chrome().ToolBar->lblZoom->text(), QString("100%"));
        QCOMPARE(w->imgMain->size(), QSize(qCeil(64 / ratio), qCeil(40 / ratio)));
        const QImage shown = w->imgMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), QSize(64, 40));
        const std::vector<std::uint16_t> words = PatternWords(64, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x)
                QCOMPARE(shown.pixel(x, y), Rgb565(words[size_t(y * 64 + x)]));
        // The inspector names the texel under the device pixel at the mouse.
        Hover(w->imgMain, QPoint(10, 5));
        QVERIFY2(w->PanelText(TStatusPanels::kInspectorPanel).startsWith(QString("%1, %2 ").arg(int(10 * ratio)).arg(int(5 * ratio))),
                 qPrintable(w->PanelText(TStatusPanels::kInspectorPanel)));
        // The steps double the device pixels per texel.
        QTest::mouseClick(w->imgMain, Qt::LeftButton, {}, QPoint(1, 1));
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->Zoom(), 2.0);
        QCOMPARE(w->imgMain->size(), QSize(qCeil(128 / ratio), qCeil(80 / ratio)));
        Hover(w->imgMain, QPoint(10, 5));
        QVERIFY(w->PanelText(TStatusPanels::kInspectorPanel).startsWith(QString("%1, %2 ").arg(int(10 * ratio / 2)).arg(int(5 * ratio / 2))));
        // Fit fills the pane's room in device pixels.
        QTest::keyClick(w->imgMain, Qt::Key_F);
        const QSize room = w->sbxMain->maximumViewportSize();
        QVERIFY(w->imgMain->width() <= room.width() && w->imgMain->height() <= room.height());
        QVERIFY(qAbs(w->imgMain->width() - room.width()) <= 1 || qAbs(w->imgMain->height() - room.height()) <= 1);
        QVERIFY(qAbs(w->Zoom() - std::min(room.width() * ratio / 64, room.height() * ratio / 40)) < 1e-9);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowTest.moc"
