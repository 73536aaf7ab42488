// The main window, driven through its real widgets: list clicks, keys, mouse drags, drops and the
// save dialog. Every fixture is made in a temporary folder by the test itself.

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <memory>

#include "BmpInfo.h"
#include "TApplication.h"
#include "ViewerFixtures.h"
#include "ViewerWidgets.h"
#include "uAbout.h"
#include "uMain.h"

using namespace fixtures;

namespace {



// A click below the last item of the list.
void ClickEmptySpace(TfrmMain& w)
{
    QWidget* vp = w.Chrome().PTShellList1->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, {}, QPoint(vp->width() / 2, vp->height() - 3));
}

void SendDrop(TfrmMain& w, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.push_back(QUrl::fromLocalFile(p));
    QMimeData data;
    data.setUrls(urls);
    const QPoint at(w.width() / 2, w.height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(&w, &drop);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Receives the links the About dialog opens, in place of the desktop's mail program and browser.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.push_back(url); }
};

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // A shown window browsing the fixture folder, or the texture `args` name, completed after its
    // first paint.
    std::unique_ptr<TfrmMain> OpenWindow(const QStringList& args = {})
    {
        auto w = std::make_unique<TfrmMain>(args);
        if (args.isEmpty())
            w->Chrome().PTShellCombo1->Navigate(dir_.path());
        w->show();
        if (!WaitForWindow(*w))
            return nullptr;
        return w;
    }

    std::vector<std::uint16_t> pattern_ = PatternWords(7, 5);

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFile(Path("tex.tqx"), Texture(7, 5, pattern_)));
        QVERIFY(WriteFile(Path("UPPER.TQX"), Texture(3, 2, PatternWords(3, 2))));
        QVERIFY(WriteFile(Path("v0.tqx"), Texture(7, 5, pattern_, 5, 6, 5, 0, 0)));
        QVERIFY(WriteFile(Path("short.tqx"), Texture(7, 5, pattern_).left(8)));
        QVERIFY(WriteFile(Path("v2.tqx"), Texture(7, 5, pattern_, 5, 6, 5, 0, 2)));
        QVERIFY(WriteFile(Path("big.tqx"), Texture(900, 700, PatternWords(900, 700))));
        // 2 x 1 pictures: pixel 0 red, pixel 1 blue.
        QVERIFY(WriteFile(Path("b8.bmp"), Bmp(2, 1, 8, 0, Bytes({0, 1, 0, 0}), {0xFF0000, 0x0000FF})));
        QVERIFY(WriteFile(Path("notes.txt"), "not a picture"));
        QVERIFY(QDir(dir_.path()).mkpath("other"));
        QVERIFY(QDir(dir_.path()).mkpath("empty"));
        // Few enough files to leave empty space in the list to click on.
        QVERIFY(QDir(dir_.path()).mkpath("few"));
        QVERIFY(WriteFile(Path("few/a.tqx"), Texture(7, 5, pattern_)));
        QVERIFY(WriteFile(Path("few/b.bmp"), Bmp(2, 1, 8, 0, Bytes({0, 1, 0, 0}), {0xFF0000, 0x0000FF})));
    }

    // ---- browsing and loading ----------------------------------------------------------------

    void listIsFilteredAndSorted()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        QStringList names;
        for (int i = 0; i < w->Chrome().PTShellList1->ItemCount(); ++i)
            names << w->Chrome().PTShellList1->ItemFileName(i);
        QCOMPARE(names, QStringList({"b8.bmp", "big.tqx", "short.tqx", "tex.tqx", "UPPER.TQX", "v0.tqx", "v2.tqx"}));
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(dir_.path()).absolutePath());
    }

    void selectingTextureShowsExactPixelsAndFillsPanels()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        const QImage& pic = w->Picture();
        QCOMPARE(pic.size(), QSize(7, 5));
        QCOMPARE(pic.format(), QImage::Format_BGR888);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                QCOMPARE(pic.pixel(x, y), Rgb565(pattern_[size_t(y * 7 + x)]));
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
        QCOMPARE(w->PanelText(2), QString("16-bit (5-6-5-0)"));
        QVERIFY2(QRegularExpression("^\\d+[.,]\\d\\d s$").match(w->PanelText(3)).hasMatch(),
                 qPrintable(w->PanelText(3)));
        QCOMPARE(w->SaveName(), Path("tex.bmp"));
        QVERIFY(w->Chrome().ToolBar->btnSave->isEnabled());
        QCOMPARE(w->imgMain->size(), QSize(7, 5));
    }

    void extensionCaseDoesNotMatterAndVersion0Loads()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "UPPER.TQX");
        QCOMPARE(w->Picture().size(), QSize(3, 2));
        QCOMPARE(w->SaveName(), Path("UPPER.bmp"));
        ClickItem(*w, "v0.tqx");
        QCOMPARE(w->Picture().pixel(6, 4), Rgb565(pattern_[34]));
    }

    void failedLoadAfterGoodOneBlanks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("shorter than its header") << "short.tqx" << "Stream read error";
        QTest::newRow("unknown version") << "v2.tqx" << "Unsuported format or version!";
    }

    void failedLoadAfterGoodOneBlanks()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        QVERIFY(!w->Picture().isNull());
        ClickItem(*w, name);
        QVERIFY(w->Picture().isNull());
        QCOMPARE(w->imgMain->size(), QSize(0, 0));
        QCOMPARE(w->PanelText(0), name);
        QCOMPARE(w->PanelText(1), QString());
        QCOMPARE(w->PanelText(2), QString());
        QCOMPARE(w->PanelText(3), message);
        QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
        QCOMPARE(w->SaveName(), QString());
    }

    void unreadableAndVanishedFiles()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        // A file that cannot be opened: LoadTexture reports it by name.
        w->LoadTexture(Path("missing.tqx"));
        QCOMPARE(w->PanelText(3), QString("Cannot open file ") + Path("missing.tqx") + ": No such file or directory");
        // A file deleted after the list was filled: selecting it does nothing.
        QVERIFY(WriteFile(Path("gone.tqx"), Texture(7, 5, pattern_)));
        w->Chrome().PTShellList1->Refresh();
        ClickItem(*w, "tex.tqx");
        const QImage before = w->Picture();
        QVERIFY(QFile::remove(Path("gone.tqx")));
        ClickItem(*w, "gone.tqx");
        QCOMPARE(w->Picture(), before);
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
    }

    void bmpOfEachDepthGivesItsFormatText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("format");
        const std::vector<std::uint32_t> pal{0xFF0000, 0x0000FF};
        QTest::newRow("1-bit") << Bmp(2, 1, 1, 0, Bytes({0x40, 0, 0, 0}), pal) << "1-bit";
        QTest::newRow("4-bit") << Bmp(2, 1, 4, 0, Bytes({0x01, 0, 0, 0}), pal) << "4-bit";
        QTest::newRow("8-bit") << Bmp(2, 1, 8, 0, Bytes({0, 1, 0, 0}), pal) << "8-bit";
        QTest::newRow("8-bit RLE") << Bmp(2, 1, 8, 1, Bytes({1, 0, 1, 1, 0, 1}), pal) << "8-bit";
        QTest::newRow("4-bit RLE") << Bmp(2, 1, 4, 2, Bytes({2, 0x01, 0, 1}), pal) << "4-bit";
        QTest::newRow("16-bit, no masks") << Bmp(2, 1, 16, 0, Bytes({0x00, 0x7C, 0x1F, 0x00})) << "15-bit";
        QTest::newRow("16-bit, 5-5-5 masks")
            << Bmp(2, 1, 16, 3, Bytes({0x00, 0x7C, 0x1F, 0x00}), {}, {0x7C00, 0x03E0, 0x001F}) << "15-bit";
        QTest::newRow("16-bit, 5-6-5 masks")
            << Bmp(2, 1, 16, 3, Bytes({0x00, 0xF8, 0x1F, 0x00}), {}, {0xF800, 0x07E0, 0x001F}) << "16-bit";
        QTest::newRow("24-bit") << Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0})) << "24-bit";
        QTest::newRow("32-bit") << Bmp(2, 1, 32, 0, Bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0})) << "32-bit";
        QTest::newRow("32-bit, odd masks")
            << Bmp(2, 1, 32, 3, Bytes({0, 0, 0xFF, 0, 0xFF, 0, 0, 0}), {}, {0xFF0000, 0xFF00, 0xFF}) << "32-bit";
    }

    void bmpOfEachDepthGivesItsFormatText()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, format);
        QTemporaryDir bmps;
        QVERIFY(WriteFile(bmps.filePath("pic.bmp"), file));
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(bmps.path());
        ClickItem(*w, "pic.bmp");
        QCOMPARE(w->PanelText(3).endsWith(" s"), true);
        QCOMPARE(w->PanelText(2), format);
        QCOMPARE(w->PanelText(1), QString("2 x 1"));
        // 5-bit channels come out as their top bits (0xF8), 8-bit ones in full.
        const QColor red = w->Picture().pixelColor(0, 0);
        const QColor blue = w->Picture().pixelColor(1, 0);
        QVERIFY2(red.red() >= 0xF8 && red.green() == 0 && red.blue() == 0, qPrintable(red.name()));
        QVERIFY2(blue.blue() >= 0xF8 && blue.red() == 0 && blue.green() == 0, qPrintable(blue.name()));
        QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
    }

    void damagedBmp_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("no signature") << QByteArray("XX not a bitmap at all, just text");
        QTest::newRow("cut after the file header") << Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0})).left(20);
        QTest::newRow("unknown header size") << Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF})).replace(14, 1, "\x07");
        QTest::newRow("colour table beyond the end") << Bmp(2, 1, 8, 0, Bytes({}), std::vector<std::uint32_t>(3, 0)).left(60);
    }

    void damagedBmp()
    {
        QFETCH(QByteArray, file);
        QTemporaryDir bmps;
        QVERIFY(WriteFile(bmps.filePath("bad.bmp"), file));
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(bmps.path());
        ClickItem(*w, "bad.bmp");
        QCOMPARE(w->PanelText(0), QString("bad.bmp"));
        QCOMPARE(w->PanelText(3), QString("Bitmap image is not valid"));
        QVERIFY(w->Picture().isNull());
    }

    void textureAfterBmpAndBmpAfterTexture()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "b8.bmp");
        QCOMPARE(w->PanelText(2), QString("8-bit"));
        ClickItem(*w, "tex.tqx");
        QCOMPARE(w->Picture().format(), QImage::Format_BGR888);
        QCOMPARE(w->Picture().size(), QSize(7, 5));
        QCOMPARE(w->Picture().pixel(3, 2), Rgb565(pattern_[2 * 7 + 3]));
        // A BMP after the texture keeps the Save name but disables Save.
        ClickItem(*w, "b8.bmp");
        QCOMPARE(w->SaveName(), Path("tex.bmp"));
        QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
    }

    void treeChangeBlanks()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        QSignalSpy changes(w->FolderTree1, &TPTShellTree::Change);
        // Click the sub-folder in the tree.
        const QString other = Path("other");
        QVERIFY(w->FolderTree1->SetCurrentFolder(dir_.path()));
        w->FolderTree1->expand(w->FolderTree1->currentIndex());
        QModelIndex otherIndex;
        QTRY_VERIFY((otherIndex = [&] {
                        const QAbstractItemModel* m = w->FolderTree1->model();
                        const QModelIndex parent = w->FolderTree1->currentIndex();
                        for (int r = 0; r < m->rowCount(parent); ++r)
                            if (m->index(r, 0, parent).data().toString() == "other")
                                return m->index(r, 0, parent);
                        return QModelIndex();
                    }()).isValid());
        w->FolderTree1->scrollTo(otherIndex);
        QTest::mouseClick(w->FolderTree1->viewport(), Qt::LeftButton, {},
                          w->FolderTree1->visualRect(otherIndex).center());
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(other).absolutePath());
        QCOMPARE(changes.count(), 1);
        QVERIFY(w->Picture().isNull());
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
        QCOMPARE(w->PanelText(1), QString());
        QCOMPARE(w->PanelText(3), QString());
        QCOMPARE(w->SaveName(), QString());
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 0);
    }

    // Moved to a folder with files, nothing is selected: panel 0 keeps its text but is drawn again,
    // without it. Its text did not change, so only the window's own rule has it drawn again; what
    // the screen shows is read from the window's backing store, not painted anew.
    void folderChangeDrawsPanel0WithoutText()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        const QRect panel = w->Chrome().stbMain->PanelRect(0);
        const QRect text(w->Chrome().stbMain->mapTo(w.get(), panel.topLeft() + QPoint(18, 2)), QSize(panel.width() - 24, 12));
        auto inkOnScreen = [&] {
            const QImage shot = w->screen()->grabWindow(w->winId()).toImage();
            const QRgb bg = shot.pixel(text.right() + 2, text.top());
            int ink = 0;
            for (int y = text.top(); y <= text.bottom(); ++y)
                for (int x = text.left(); x <= text.right(); ++x)
                    ink += shot.pixel(x, y) != bg;
            return ink;
        };
        QTest::qWait(100); // the browser's icons come after the first paint, with the whole bar drawn again
        QVERIFY(inkOnScreen() > 0);
        QVERIFY(w->FolderTree1->SetCurrentFolder(Path("few")));
        QVERIFY(w->Chrome().PTShellList1->ItemCount() > 0);
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
        QTRY_COMPARE_WITH_TIMEOUT(inkOnScreen(), 0, 1000);
    }

    void deselectionChangesNothing()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("few"));
        ClickItem(*w, "a.tqx");
        const QImage before = w->Picture();
        ClickEmptySpace(*w);
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);
        QCOMPARE(w->Picture(), before);
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
        QCOMPARE(w->SaveName(), Path("few/a.bmp"));
    }

    // Without a selection the status bar draws the three glyphs and no text.
    void statusBarDrawsTextOnlyForOneSelectedItem()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("few"));
        ClickItem(*w, "a.tqx");
        const QRect textArea = w->Chrome().stbMain->PanelRect(1).adjusted(18, 0, -4, 0);
        auto inkIn = [&](const QImage& shot) {
            const QRgb bg = shot.pixel(textArea.right(), textArea.top());
            int ink = 0;
            for (int y = textArea.top(); y <= textArea.bottom(); ++y)
                for (int x = textArea.left(); x < textArea.right(); ++x)
                    ink += shot.pixel(x, y) != bg;
            return ink;
        };
        const QImage glyphArea = w->Chrome().stbMain->grab().toImage();
        QVERIFY(inkIn(glyphArea) > 0);
        ClickEmptySpace(*w);
        const QImage blank = w->Chrome().stbMain->grab().toImage();
        QCOMPARE(inkIn(blank), 0);
        // The glyph of panel 1 is still there.
        const QRect glyph(w->Chrome().stbMain->PanelRect(1).left() + 1, w->Chrome().stbMain->PanelRect(1).top(), 16, 16);
        QVERIFY(blank.copy(glyph) != QImage(glyph.size(), blank.format()));
    }

    // The browser's type icons need the icon theme read, which the first picture on screen does not:
    // they come on the turn of the event loop after the window's first paint.
    void browserIconsFollowTheFirstPaint()
    {
        TfrmMain w({});
        w.Chrome().PTShellCombo1->Navigate(dir_.path());
        QAbstractItemModel* files = w.Chrome().PTShellList1->model();
        const QModelIndex file = files->index(0, 0);
        const QModelIndex folder = w.FolderTree1->currentIndex();
        QVERIFY(file.isValid() && folder.isValid());
        // Until then each row has a blank icon of the same size, so no row changes its height.
        auto drawn = [](const QModelIndex& i) {
            const QIcon icon = i.data(Qt::DecorationRole).value<QIcon>();
            if (icon.actualSize(QSize(16, 16)) != QSize(16, 16))
                return -1;
            const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) != 0)
                        return 1;
            return 0;
        };
        QCOMPARE(drawn(file), 0);
        QCOMPARE(drawn(folder), 0);
        const int rowHeight = w.Chrome().PTShellList1->visualRect(file).height();

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE(drawn(file), 1);
        QTRY_COMPARE(drawn(folder), 1);
        QCOMPARE(w.Chrome().PTShellList1->visualRect(file).height(), rowHeight);
        // A folder has the folder icon, the root its own.
        QModelIndex root = folder;
        while (root.parent().isValid())
            root = root.parent();
        auto image = [](const QModelIndex& i) {
            return i.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().convertToFormat(
                QImage::Format_ARGB32);
        };
        QVERIFY(root != folder);
        QVERIFY(image(folder) != image(root));
    }

    void escClosesWithListFocused()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellList1->setFocus();
        ClickItem(*w, "tex.tqx");
        QVERIFY(w->Chrome().PTShellList1->hasFocus() || QApplication::focusWidget() == w->Chrome().PTShellList1);
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    void otherKeysDoNotClose()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_Down);
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_A);
        QVERIFY(w->isVisible());
    }

    // ---- panning --------------------------------------------------------------------------------

    void dragPansByTheMouseDistance_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left") << Qt::LeftButton;
        QTest::newRow("right") << Qt::RightButton;
        QTest::newRow("middle") << Qt::MiddleButton;
    }

    void dragPansByTheMouseDistance()
    {
        QFETCH(Qt::MouseButton, button);
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "big.tqx");
        QScrollBar* h = w->sbxMain->horizontalScrollBar();
        QScrollBar* v = w->sbxMain->verticalScrollBar();
        QTRY_VERIFY(h->maximum() > 100 && v->maximum() > 100);
        h->setValue(50);
        v->setValue(60);
        QWidget* img = w->imgMain;
        const QPoint start(200, 200);
        QTest::mousePress(img, button, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(10, -7)), img->mapToGlobal(QPointF(start + QPoint(10, -7))),
                         Qt::NoButton, button, {});
        QApplication::sendEvent(img, &move);
        QCOMPARE(h->value(), 40);
        QCOMPARE(v->value(), 67);
        QTest::mouseRelease(img, button, {}, start);
        // Without a button held nothing moves.
        QMouseEvent hover(QEvent::MouseMove, QPointF(start), img->mapToGlobal(QPointF(start)), Qt::NoButton, {}, {});
        QApplication::sendEvent(img, &hover);
        QCOMPARE(h->value(), 40);
    }

    void dragOnAFittingPictureMovesNothing()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        QTest::mousePress(w->imgMain, Qt::LeftButton, {}, QPoint(3, 3));
        QMouseEvent move(QEvent::MouseMove, QPointF(1, 1), w->imgMain->mapToGlobal(QPointF(1, 1)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(w->imgMain, &move);
        QCOMPARE(w->sbxMain->horizontalScrollBar()->value(), 0);
        QCOMPARE(w->sbxMain->verticalScrollBar()->value(), 0);
    }

    void cursorIsChosenOnlyOnResize()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        QCOMPARE(w->imgMain->cursor().shape(), Qt::ArrowCursor);
        ClickItem(*w, "big.tqx");
        QCOMPARE(w->imgMain->cursor().shape(), Qt::ArrowCursor); // a load alone does not change it
        w->resize(w->width() + 20, w->height() + 10);
        QTRY_COMPARE(w->imgMain->cursor().shape(), Qt::BitmapCursor);
        ClickItem(*w, "tex.tqx");
        QCOMPARE(w->imgMain->cursor().shape(), Qt::BitmapCursor);
        w->Splitter1->setSizes({200, 150});
        QTRY_COMPARE(w->imgMain->cursor().shape(), Qt::ArrowCursor);
    }

    // ---- command line ---------------------------------------------------------------------------

    // The texture is shown before the window first paints, and the browser goes to it after: the
    // folder selected, the file in it selected, neither loaded again nor blanked on the way.
    void commandLineTextureIsShownAndSetsSaveName()
    {
        TfrmMain w({QDir(dir_.path()).relativeFilePath(Path("tex.tqx")).prepend(dir_.path() + "/other/../")});
        QCOMPARE(w.Picture().size(), QSize(7, 5));
        QCOMPARE(w.SaveName(), Path("tex.bmp"));
        // The first frame is the picture: the tool bar, the file list and the status bar are made
        // after it, and the folder tree lists nothing yet.
        QVERIFY(w.Panel2->isHidden());
        QVERIFY(!w.WindowComplete());
        QVERIFY(!w.FolderTree1->model());
        const qint64 shown = w.Picture().cacheKey(); // changes with any write into the picture
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.WindowComplete());
        QCOMPARE(w.PanelText(1), QString("7 x 5"));
        QVERIFY(w.Chrome().ToolBar->btnSave->isEnabled());
        QTRY_COMPARE(w.Chrome().PTShellList1->SelectedFileName(), QString("tex.tqx"));
        QVERIFY(w.Panel2->isVisible());
        QVERIFY(w.Chrome().stbMain->isVisible());
        // with the panes as a start without a file gives them
        TfrmMain plain({});
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QCOMPARE(w.Splitter1->sizes(), plain.Splitter1->sizes());
        QCOMPARE(w.sbxMain->size(), plain.sbxMain->size());
        QCOMPARE(w.FolderTree1->CurrentFolder(), QDir(dir_.path()).absolutePath());
        QCOMPARE(w.Chrome().PTShellList1->SelCount(), 1);
        QCOMPARE(w.Picture().cacheKey(), shown);
        QCOMPARE(w.SaveName(), Path("tex.bmp"));
        QCOMPARE(w.PanelText(0), QString("tex.tqx"));
        QCOMPARE(w.PanelText(1), QString("7 x 5"));
        QVERIFY(w.Chrome().ToolBar->btnSave->isEnabled());
    }

    // A texture the list would not select is not shown early either.
    void commandLineTextureTheListWouldNotSelect()
    {
        QVERIFY(WriteFile(Path("unlisted.tqx.txt"), Texture(7, 5, pattern_)));
        TfrmMain w({Path("unlisted.tqx.txt")});
        QVERIFY(w.Picture().isNull());
        QCOMPARE(w.SaveName(), QString());
        QFile::remove(Path("unlisted.tqx.txt"));
    }

    void commandLineBmpLeavesSaveNameEmpty()
    {
        auto w = OpenWindow({Path("b8.bmp")});
        QVERIFY(w);
        QCOMPARE(w->PanelText(0), QString("b8.bmp"));
        QCOMPARE(w->Picture().size(), QSize(2, 1));
        QCOMPARE(w->SaveName(), QString());
    }

    void commandLineOddCases_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::newRow("letter case differs") << Path("TEX.tqx");
        QTest::newRow("no such file") << Path("nothing.tqx");
        QTest::newRow("a folder") << Path("other");
    }

    void commandLineOddCases()
    {
        QFETCH(QString, argument);
        auto w = OpenWindow({argument});
        QVERIFY(w);
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);
        QVERIFY(w->Picture().isNull());
        QCOMPARE(w->SaveName(), QString());
        QCOMPARE(w->PanelText(3), "No such file: " + argument); // no file of that name is there
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(dir_.path()).absolutePath());
    }

    // ---- dropping -------------------------------------------------------------------------------

    void dropOpensLastQualifyingFile()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("other"));
        SendDrop(*w, {Path("tex.tqx"), Path("notes.txt"), Path("b8.bmp")});
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(dir_.path()).absolutePath());
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("b8.bmp"));
        QCOMPARE(w->PanelText(0), QString("b8.bmp"));
        QCOMPARE(w->PanelText(2), QString("8-bit"));
    }

    void dropSkipsWhatDoesNotQualify()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("other"));
        SendDrop(*w, {Path("notes.txt")});
        SendDrop(*w, {Path("vanished.tqx")});
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(Path("other")).absolutePath());
        QVERIFY(w->Picture().isNull());
        // The last qualifying one wins over a later one that does not exist.
        SendDrop(*w, {Path("tex.tqx"), Path("vanished.bmp")});
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
    }

    // Paths of any length open; a fixed 80-character buffer used to drop them silently.
    void dropOpensLongPaths()
    {
        QString deep = dir_.path();
        for (int i = 0; deep.size() < 300; ++i)
            deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
        QVERIFY(QDir().mkpath(deep));
        const QString file = deep + "/long.tqx";
        QVERIFY(file.size() >= 300);
        QVERIFY(WriteFile(file, Texture(7, 5, pattern_)));
        auto w = OpenWindow();
        QVERIFY(w);
        SendDrop(*w, {file});
        QCOMPARE(w->FolderTree1->CurrentFolder(), deep);
        QCOMPARE(w->PanelText(0), QString("long.tqx"));
        QCOMPARE(w->Picture().size(), QSize(7, 5));
    }

    // ---- saving ---------------------------------------------------------------------------------

    void saveWithoutSelectionDoesNothing()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("few"));
        ClickItem(*w, "a.tqx");
        ClickEmptySpace(*w);
        QCOMPARE(w->Chrome().PTShellList1->SelCount(), 0);
        QVERIFY(w->Chrome().ToolBar->btnSave->isEnabled());
        bool asked = false;
        std::unique_ptr<QTimer> guard(OnNextModal<QDialog>([&asked](QDialog* d) {
            asked = true;
            d->reject();
        }));
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!asked);
        QVERIFY(!QFile::exists(Path("few/a.bmp")));
    }

    void saveDialogOffersBmpFirstThenPng()
    {
        QTemporaryDir out;
        QVERIFY(WriteFile(out.filePath("t.tqx"), Texture(7, 5, pattern_)));
        auto w = OpenWindow({out.filePath("t.tqx")});
        QVERIFY(w);
        QStringList filters;
        QString selected, suffix;
        OnNextModal<QFileDialog>([&](QFileDialog* d) {
            filters = d->nameFilters();
            selected = d->selectedNameFilter();
            suffix = d->defaultSuffix();
            d->reject();
        });
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QCOMPARE(filters, QStringList({"*.bmp", "*.png", "All Files (*.*)"}));
        QCOMPARE(selected, QString("*.bmp"));
        QCOMPARE(suffix, QString("bmp"));
        QVERIFY(QDir(out.path()).entryList(QDir::Files) == QStringList({"t.tqx"}));
    }

    // The typed extension chooses the format when it is .png or .bmp, else the chosen filter does,
    // and a name without an extension gets the filter's.
    void saveWritesTheFormatOfTheNameOrFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("format");
        QTest::newRow("no extension gets .bmp") << "" << "copy" << "copy.bmp" << "BMP";
        QTest::newRow(".png") << "" << "copy.png" << "copy.png" << "PNG";
        QTest::newRow(".PNG") << "" << "COPY.PNG" << "COPY.PNG" << "PNG";
        QTest::newRow("other extension, BMP filter") << "" << "copy.txt" << "copy.txt" << "BMP";
        QTest::newRow("PNG filter, no extension") << "*.png" << "copy" << "copy.png" << "PNG";
        QTest::newRow("PNG filter, .bmp typed") << "*.png" << "copy.Bmp" << "copy.Bmp" << "BMP";
        QTest::newRow("PNG filter, other extension") << "*.png" << "copy.txt" << "copy.txt" << "PNG";
        QTest::newRow("back to the BMP filter") << "*.bmp" << "copy" << "copy.bmp" << "BMP";
    }

    void saveWritesTheFormatOfTheNameOrFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, format);
        QTemporaryDir out;
        QVERIFY(WriteFile(out.filePath("t.tqx"), Texture(7, 5, pattern_)));
        auto w = OpenWindow({out.filePath("t.tqx")});
        QVERIFY(w);
        if (filter == "*.bmp") {
            // The PNG filter of an earlier save is not kept: BMP is the default again.
            AnswerSaveDialog("first", nullptr, nullptr, "*.png");
            QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
            QVERIFY(QFile::exists(out.filePath("first.png")));
        }
        QString proposed, folder;
        AnswerSaveDialog(typed, &proposed, &folder, filter);
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        if (filter.isEmpty()) {
            QCOMPARE(proposed, QString("t.bmp"));
            QCOMPARE(folder, QDir(out.path()).absolutePath());
        }
        const QByteArray bytes = ReadAll(out.filePath(written));
        QVERIFY2(bytes.startsWith(format == "PNG" ? QByteArray("\x89PNG\r\n\x1a\n") : QByteArray("BM")),
                 qPrintable(written + " is not " + format));
        if (format == "BMP") {
            tqx::TBmpInfo info;
            QVERIFY(tqx::ParseBmpInfo(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()), info));
            QCOMPARE(info.BitCount, std::uint16_t(24));
        }
        QImage back;
        QVERIFY(back.loadFromData(bytes, format.toLatin1().constData()));
        // Pixel for pixel: a PNG's colour space tag is no part of the picture.
        QCOMPARE(back.size(), w->Picture().size());
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                QCOMPARE(back.pixel(x, y) | 0xFF000000u, w->Picture().pixel(x, y));
        QCOMPARE(w->SaveName(), out.filePath(written));
    }

    // A PNG keeps the texture's alpha bits while the "Keep alpha" box is checked (at first), and
    // is RGB once it is cleared, which the dialog then keeps; a texture whose alpha bits are all 0
    // is opaque, and a BMP is 24-bit whatever the box says.
    void savedPngKeepsAlphaAsTheBoxSays()
    {
        QTemporaryDir out;
        std::vector<std::uint16_t> words;
        for (std::uint16_t i = 0; i < 12; ++i)
            words.push_back(static_cast<std::uint16_t>(i << 12 | 0x0F00 | i * 0x11));
        std::vector<std::uint16_t> clear = words;
        for (std::uint16_t& w : clear)
            w &= 0x0FFF;
        QVERIFY(WriteFile(out.filePath("a.tqx"), Texture(4, 3, words, 4, 4, 4, 4)));
        QVERIFY(WriteFile(out.filePath("clear.tqx"), Texture(4, 3, clear, 4, 4, 4, 4)));
        auto w = OpenWindow({out.filePath("a.tqx")});
        QVERIFY(w);
        const QImage shown = w->Picture();
        bool kept = false;
        AnswerSaveDialog("kept.png", nullptr, nullptr, QString(), std::nullopt, &kept);
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QVERIFY(kept);
        AnswerSaveDialog("rgb.png", nullptr, nullptr, QString(), false);
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        AnswerSaveDialog("again.png", nullptr, nullptr, QString(), std::nullopt, &kept);
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QVERIFY(!kept); // as the user left it
        AnswerSaveDialog("bmp-kept.bmp", nullptr, nullptr, QString(), true);
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);

        QImage png;
        QVERIFY(png.load(out.filePath("kept.png"), "PNG"));
        QVERIFY(png.hasAlphaChannel());
        QCOMPARE(png.size(), QSize(4, 3));
        for (int i = 0; i < 12; ++i) {
            const QRgb p = png.pixel(i % 4, i / 4);
            QCOMPARE(qAlpha(p), i * 17); // 4 bits scaled to 0..255
            QCOMPARE(p | 0xFF000000u, shown.pixel(i % 4, i / 4));
        }
        for (const char* rgb : {"rgb.png", "again.png"}) {
            QImage opaque;
            QVERIFY(opaque.load(out.filePath(rgb), "PNG"));
            QVERIFY2(!opaque.hasAlphaChannel(), rgb);
            QCOMPARE(opaque.pixel(1, 0), shown.pixel(1, 0));
        }
        tqx::TBmpInfo info;
        const QByteArray bmp = ReadAll(out.filePath("bmp-kept.bmp"));
        QVERIFY(tqx::ParseBmpInfo(reinterpret_cast<const std::uint8_t*>(bmp.constData()), size_t(bmp.size()), info));
        QCOMPARE(info.BitCount, std::uint16_t(24));

        auto w2 = OpenWindow({out.filePath("clear.tqx")});
        QVERIFY(w2);
        AnswerSaveDialog("clear.png", nullptr, nullptr, QString(), true);
        QTest::mouseClick(w2->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QImage opaque;
        QVERIFY(opaque.load(out.filePath("clear.png"), "PNG"));
        QVERIFY(!opaque.hasAlphaChannel());
        QCOMPARE(opaque.pixel(3, 2), w2->Picture().pixel(3, 2));
    }

    void secondSaveProposesTheFirstName()
    {
        QTemporaryDir out;
        QVERIFY(WriteFile(out.filePath("t.tqx"), Texture(7, 5, pattern_)));
        QVERIFY(WriteFile(out.filePath("mine.bmp"), "old contents"));
        auto w = OpenWindow({out.filePath("t.tqx")});
        QVERIFY(w);
        AnswerSaveDialog("mine");
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QVERIFY(ReadAll(out.filePath("mine.bmp")).startsWith("BM")); // overwritten without a question
        QString proposed;
        OnNextModal<QFileDialog>([&proposed](QFileDialog* d) {
            proposed = FileNameEdit(d)->text();
            d->reject();
        });
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        QCOMPARE(proposed, QString("mine.bmp"));
        QCOMPARE(w->SaveName(), out.filePath("mine.bmp")); // cancelling keeps it
    }

    void saveIntoUnwritableFolderShowsErrorAndChangesNothing()
    {
        QTemporaryDir out;
        const QString locked = out.filePath("locked");
        QVERIFY(QDir().mkpath(locked));
        QVERIFY(WriteFile(locked + "/t.tqx", Texture(7, 5, pattern_)));
        QVERIFY(WriteFile(locked + "/x.bmp", "old contents"));
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        // The superuser writes into any folder; for it, a file-size limit of one byte makes the
        // write fail instead (with the signal that would end the process ignored).
        bool limited = false;
        rlimit oldLimit{};
        if (QFile probe(locked + "/probe"); probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            std::signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &oldLimit);
            rlimit one = oldLimit;
            one.rlim_cur = 1;
            QVERIFY(setrlimit(RLIMIT_FSIZE, &one) == 0);
            limited = true;
        }
        auto w = OpenWindow({locked + "/t.tqx"});
        QVERIFY(w);
        const QString panels = w->PanelText(0) + w->PanelText(1) + w->PanelText(2) + w->PanelText(3);
        const QImage picture = w->Picture();

        QString error;
        AnswerSaveDialog("x");
        OnNextModal<QMessageBox>([&error](QMessageBox* box) {
            error = box->text();
            box->accept();
        });
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        if (limited)
            setrlimit(RLIMIT_FSIZE, &oldLimit);
        QTRY_VERIFY(!error.isEmpty());
        QVERIFY2(error.startsWith("Cannot create file") || error.startsWith("Cannot write file"), qPrintable(error));
        QCOMPARE(w->SaveName(), locked + "/t.bmp");
        QCOMPARE(w->Picture(), picture);
        QCOMPARE(w->PanelText(0) + w->PanelText(1) + w->PanelText(2) + w->PanelText(3), panels);
        QCOMPARE(ReadAll(locked + "/x.bmp"), QByteArray("old contents"));
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // ---- the shell browser's hard cases ---------------------------------------------------------

    void navigateReturnsWithBigFolderListedAndOddNamesHarmless()
    {
        QTemporaryDir big;
        for (int i = 0; i < 10000; ++i) {
            QFile f(big.filePath(QStringLiteral("f%1.tqx").arg(i, 5, 10, QLatin1Char('0'))));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A name that is not valid UTF-8 (listed like any other), a link loop and a folder nobody
        // may read.
        const QByteArray odd = QFile::encodeName(big.path()) + "/bad-\xff\xfe.tqx";
        if (FILE* f = std::fopen(odd.constData(), "wb"))
            std::fclose(f);
        QVERIFY(QFile::link(big.path(), big.filePath("loop")));
        QVERIFY(QDir(big.path()).mkdir("closed"));
        QFile::setPermissions(big.filePath("closed"), {});
        const auto tidy = qScopeGuard([&] {
            QFile::setPermissions(big.filePath("closed"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            std::remove(odd.constData()); // Qt cannot remove what it cannot name
        });

        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(big.path());
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 10001);
        QCOMPARE(w->Chrome().PTShellList1->ItemFileName(10000), QString("f09999.tqx"));
        w->Chrome().PTShellCombo1->Navigate(big.filePath("loop/loop/loop"));
        QVERIFY(w->FolderTree1->CurrentFolder().endsWith("loop/loop/loop"));
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 10001);
        w->Chrome().PTShellCombo1->Navigate(big.filePath("closed"));
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(big.filePath("closed")).absolutePath());
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 0);
    }

    void navigateToMissingFolderGoesToNearestParent()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(Path("other/not/there"));
        QCOMPARE(w->FolderTree1->CurrentFolder(), QDir(Path("other")).absolutePath());
    }

    void listFollowsChangesOnDisk()
    {
        QTemporaryDir base;
        const QString live = base.filePath("live");
        QVERIFY(QDir().mkpath(live));
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(live);
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 0);
        QVERIFY(WriteFile(live + "/new.tqx", Texture(7, 5, pattern_)));
        QTRY_COMPARE(w->Chrome().PTShellList1->ItemCount(), 1);
        ClickItem(*w, "new.tqx");
        QVERIFY(WriteFile(live + "/second.bmp", Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        QTRY_COMPARE(w->Chrome().PTShellList1->ItemCount(), 2);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("new.tqx")); // the selection survives
        // The shown folder is deleted: the tree moves up to the folder that held it.
        QVERIFY(QDir(live).removeRecursively());
        QTRY_COMPARE(w->FolderTree1->CurrentFolder(), QDir(base.path()).absolutePath());
        QCOMPARE(w->Chrome().PTShellList1->ItemCount(), 0);
        QVERIFY(w->Picture().isNull());
    }

    void inPlaceRename()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("old.tqx"), Texture(7, 5, pattern_)));
        auto w = OpenWindow();
        QVERIFY(w);
        w->Chrome().PTShellCombo1->Navigate(d.path());
        ClickItem(*w, "old.tqx");
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_F2);
        auto* editor = w->Chrome().PTShellList1->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "renamed.tqx");
        QTest::keyClick(editor, Qt::Key_Return);

        QTRY_VERIFY(QFile::exists(d.filePath("renamed.tqx")));
        QVERIFY(!QFile::exists(d.filePath("old.tqx")));
        QVERIFY(w->isVisible());
        QTRY_COMPARE(w->Chrome().PTShellList1->ItemFileName(0), QString("renamed.tqx"));
    }

    void dragOutCarriesFileUrls()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        const int row = RowOf(w->Chrome().PTShellList1, "tex.tqx");
        std::unique_ptr<QMimeData> data(w->Chrome().PTShellList1->model()->mimeData({w->Chrome().PTShellList1->model()->index(row, 0)}));
        QCOMPARE(data->urls(), QList<QUrl>({QUrl::fromLocalFile(Path("tex.tqx"))}));
    }

    // ---- small parts ----------------------------------------------------------------------------

    void elapsedTimeText_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.5 s") << qint64(1500) << "C" << "1.50 s";
        QTest::newRow("20 ms") << qint64(20) << "en_US" << "0.02 s";
        QTest::newRow("decimal comma") << qint64(1500) << "de_DE" << "1,50 s";
        QTest::newRow("no group separator") << qint64(1234567) << "en_US" << "1234.57 s";
    }

    void elapsedTimeText()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(ElapsedText(ms, QLocale(locale)), text);
    }

    void aboutDialogShowsCaptionAndOpensLinks()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        TfrmAbout about(w.get());
        w->SetAboutDialog(&about);
        QCOMPARE(about.windowTitle(), QString("About"));
        QCOMPARE(about.Label1->text(), QString("TQX Viewer 1.4"));
        QVERIFY(about.Label1->font().bold());
        QCOMPARE(about.size(), QSize(296, 155));
        QCOMPARE(about.Button1->text(), QString("&Ok"));
        QVERIFY(about.Image1->pixmap().isNull()); // drawn when first shown

        LinkCatcher links;
        for (const char* scheme : {"mailto", "http", "https"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &links, "Open");
        const auto restore = qScopeGuard([] {
            for (const char* scheme : {"mailto", "http", "https"})
                QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        });
        bool shown = false;
        OnNextModal<TfrmAbout>([&](TfrmAbout* d) {
            shown = true;
            QVERIFY(!d->Image1->pixmap().isNull());
            QCOMPARE(d->Label3->text(), d->Label3->toolTip()); // short enough to show whole
            QVERIFY(d->Label3->width() > 0 && d->Label3->width() <= 200);
            QTest::mouseClick(d->Label3, Qt::LeftButton);
            QTest::mouseClick(d->Label4, Qt::LeftButton);
            QTest::mouseClick(d->Image1, Qt::LeftButton);
            QTest::mouseClick(d->Button1, Qt::LeftButton);
        });
        QTest::mouseClick(w->Chrome().ToolBar->btnAbout, Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(!about.isVisible());
        QCOMPARE(links.opened.size(), 3);
        QCOMPARE(links.opened[0].scheme(), QString("mailto"));
        QVERIFY(links.opened[0].toString().endsWith("?Subject=TQX Viewer"));
        QCOMPARE(links.opened[1], QUrl(TfrmAbout::WebLink()));
        QCOMPARE(links.opened[2], QUrl(TfrmAbout::StudioLink()));
    }

    void windowLayout()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("TQX Viewer 1.4"));
        QCOMPARE(w->size(), QSize(698, 440));
        QCOMPARE(w->FolderTree1->width(), 177);
        QCOMPARE(w->Chrome().ToolBar->btnSave->text(), QString("&Save"));
        QCOMPARE(w->Chrome().ToolBar->btnSave->toolTip(), QString("Save as BMP (24-bit)"));
        QCOMPARE(w->Chrome().ToolBar->btnConfig->text(), QString("&Config"));
        QCOMPARE(w->Chrome().ToolBar->btnAbout->text(), QString("&About"));
        QVERIFY(!w->Chrome().PTShellCombo1->isVisible());
        QStringList headers;
        for (int c = 0; c < w->Chrome().PTShellList1->model()->columnCount(); ++c)
            headers << w->Chrome().PTShellList1->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"Name", "Size", "Type", "Modified"}));
        // Resizing keeps the tree and the lower panel, the picture pane takes the rest.
        w->resize(1000, 700);
        QTRY_COMPARE(w->FolderTree1->width(), 177);
        QVERIFY(w->sbxMain->height() > 400);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    ViewerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ViewerTest.moc"
