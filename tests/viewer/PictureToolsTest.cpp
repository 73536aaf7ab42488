// The tools on the shown picture, driven through the real window: zoom (keys and Ctrl + wheel),
// the pixel inspector panel, the channel and alpha views, live reload, keyboard browsing, copying,
// and the picture memory the texture loader reuses.

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdio>
#include <memory>

#include "BmpInfo.h"
#include "TApplication.h"
#include "ViewerFixtures.h"
#include "ShellListModel.h"
#include "ViewerWidgets.h"
#include "uMain.h"

using namespace fixtures;

namespace {



// A click on the picture (which gives it the focus) at a point of the control.
void ClickPicture(TfrmMain& w, const QPoint& at = QPoint(1, 1))
{
    QTest::mouseClick(w.imgMain, Qt::LeftButton, {}, at);
    QVERIFY(w.imgMain->hasFocus());
}

void Hover(QWidget* widget, const QPoint& at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, {}, {});
    QApplication::sendEvent(widget, &move);
}

void Wheel(QWidget* widget, const QPoint& at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent wheel(QPointF(at), widget->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

QImage Rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// What the picture control shows, one screen pixel per control pixel.
QImage Shown(TfrmMain& w)
{
    return Rgb(w.imgMain->grab().toImage());
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Counts Qt's reports of a keystroke that two shortcuts claim, while it lives.
class AmbiguityCatcher {
public:
    AmbiguityCatcher() { previous_ = qInstallMessageHandler(&AmbiguityCatcher::Handle); reports_ = 0; }
    ~AmbiguityCatcher() { qInstallMessageHandler(previous_); }
    int Reports() const { return reports_; }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains(QLatin1String("Ambiguous shortcut")))
            ++reports_;
        else if (previous_)
            previous_(type, context, message);
    }
    static inline QtMessageHandler previous_ = nullptr;
    static inline int reports_ = 0;
};

} // namespace

class PictureToolsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QString Path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<TfrmMain> OpenWindow(const QString& folder = QString())
    {
        auto w = std::make_unique<TfrmMain>(QStringList());
        w->Chrome().PTShellCombo1->Navigate(folder.isEmpty() ? dir_.path() : folder);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

    std::vector<std::uint16_t> wide_ = PatternWords(300, 200);

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFile(Path("wide.tqx"), Texture(300, 200, wide_)));
        QVERIFY(WriteFile(Path("tex.tqx"), Texture(7, 5, PatternWords(7, 5))));
        // 5-5-5-1: pixel (3, 2) is 0x801F (blue at full, the top bit set), the rest 0x7C00 (red).
        std::vector<std::uint16_t> words(7 * 5, 0x7C00);
        words[2 * 7 + 3] = 0x801F;
        QVERIFY(WriteFile(Path("alpha1.tqx"), Texture(7, 5, words, 5, 5, 5, 1)));
        // 2 x 1 BMP: red, then blue.
        QVERIFY(WriteFile(Path("pic.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
    }

    // ---- zoom -----------------------------------------------------------------------------------

    void zoomKeysDoubleHalveResetAndClamp()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "wide.tqx");
        QCOMPARE(w->Zoom(), 1.0);
        QCOMPARE(w->imgMain->size(), QSize(300, 200));
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->Zoom(), 2.0);
        QCOMPARE(w->imgMain->size(), QSize(600, 400));
        QCOMPARE(w->Chrome().ToolBar->lblZoom->text(), QString("200%"));
        QTest::keyClick(w->imgMain, Qt::Key_Minus);
        QTest::keyClick(w->imgMain, Qt::Key_Minus);
        QCOMPARE(w->Zoom(), 0.5);
        QCOMPARE(w->imgMain->size(), QSize(150, 100));
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->Zoom(), 32.0);
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(w->imgMain, Qt::Key_Minus);
        QCOMPARE(w->Zoom(), 1.0 / 16.0);
        QCOMPARE(w->imgMain->size(), QSize(19, 13)); // 18.75 x 12.5, rounded
        QTest::keyClick(w->imgMain, Qt::Key_0);
        QCOMPARE(w->Zoom(), 1.0);
        QCOMPARE(w->imgMain->size(), QSize(300, 200));
        // The zoom is a setting of the view: the next picture comes at the same zoom.
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        ClickItem(*w, "tex.tqx");
        QCOMPARE(w->imgMain->size(), QSize(14, 10));
        QCOMPARE(w->PanelText(1), QString("7 x 5"));
    }

    // The picture's keys act while the picture has the focus, and nowhere else: not on the list,
    // not on the pane around the picture.
    void pictureKeysActOnlyOnThePicture()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "wide.tqx");
        QVERIFY(w->Chrome().PTShellList1->hasFocus());
        w->sbxMain->setFocus();
        QVERIFY(w->sbxMain->hasFocus());
        for (QWidget* target : {static_cast<QWidget*>(w->Chrome().PTShellList1), static_cast<QWidget*>(w->sbxMain)}) {
            target->setFocus();
            for (Qt::Key k : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_F, Qt::Key_1, Qt::Key_4, Qt::Key_Space})
                QTest::keyClick(target, k);
            QCOMPARE(w->Zoom(), 1.0);
            QVERIFY(w->Chrome().ToolBar->btnRed->isChecked());
            QVERIFY(!w->Chrome().ToolBar->btnAlpha->isChecked());
            QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("wide.tqx"));
        }
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->Zoom(), 2.0);
        QTest::keyClick(w->imgMain, Qt::Key_1);
        QVERIFY(!w->Chrome().ToolBar->btnRed->isChecked());
    }

    // Shift does not stop the picture's keys ('+' is Shift+'=' on many layouts); Ctrl, Alt and Meta do.
    void pictureKeysActWithShiftButNotWithCtrlAltMeta()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        ClickPicture(*w);
        const int index = w->Chrome().PTShellList1->SelectedIndex();
        QVERIFY(index > 0);
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } ignored[] = {{Qt::Key_F, Qt::ControlModifier},
                       {Qt::Key_1, Qt::AltModifier},
                       {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier},
                       {Qt::Key_Minus, Qt::MetaModifier},
                       {Qt::Key_Space, Qt::AltModifier | Qt::ShiftModifier},
                       {Qt::Key_Backspace, Qt::ControlModifier}};
        for (const auto& k : ignored) {
            QTest::keyClick(w->imgMain, k.key, k.modifiers);
            QCOMPARE(w->Zoom(), 1.0);
            QVERIFY(w->Chrome().ToolBar->btnRed->isChecked());
            QCOMPARE(w->Chrome().PTShellList1->SelectedIndex(), index);
        }
        {
            // '+' as a US keyboard types it: Shift and '='. The key mapper names that keystroke
            // both Shift+'=' and '+' (a key event with a native scan code asks it), and a keystroke
            // that two shortcuts match is reported as ambiguous and does nothing.
            AmbiguityCatcher catcher;
            QTest::keyClick(w->imgMain, Qt::Key_Plus, Qt::ShiftModifier);
            QCOMPARE(w->Zoom(), 2.0);
            QTest::keyClick(w->imgMain, Qt::Key_Minus);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, 21, 61, Qt::ShiftModifier, "+");
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Plus, Qt::ShiftModifier, 21, 61, Qt::ShiftModifier, "+");
            QApplication::sendEvent(w->imgMain, &press);
            QApplication::sendEvent(w->imgMain, &release);
            QCOMPARE(w->Zoom(), 2.0);
            QCOMPARE(catcher.Reports(), 0);
        }
        // The offscreen platform names each keystroke once; a US keyboard's, as X11's key mapper
        // names them, must each match one sequence of the picture's commands.
        const QList<QList<QKeySequence>> keystrokes = {
            {QKeySequence(Qt::ShiftModifier | Qt::Key_Equal), QKeySequence(Qt::Key_Plus)},
            {QKeySequence(Qt::ShiftModifier | Qt::Key_Minus), QKeySequence(Qt::Key_Underscore)},
            {QKeySequence(Qt::ShiftModifier | Qt::Key_0), QKeySequence(Qt::Key_ParenRight)},
            {QKeySequence(Qt::ShiftModifier | Qt::Key_1), QKeySequence(Qt::Key_Exclam)},
            {QKeySequence(Qt::ShiftModifier | Qt::Key_4), QKeySequence(Qt::Key_Dollar)},
            {QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
        };
        for (const QList<QKeySequence>& names : keystrokes) {
            int matches = 0;
            for (const QAction* action : w->sbxMain->actions())
                for (const QKeySequence& sequence : action->shortcuts())
                    matches += names.contains(sequence);
            QVERIFY2(matches <= 1, qPrintable(names.front().toString()));
        }
        QTest::keyClick(w->imgMain, Qt::Key_Minus, Qt::ShiftModifier);
        QCOMPARE(w->Zoom(), 1.0);
        QTest::keyClick(w->imgMain, Qt::Key_F, Qt::ShiftModifier);
        QVERIFY(w->Zoom() > 10.0);
        QTest::keyClick(w->imgMain, Qt::Key_0, Qt::ShiftModifier);
        QCOMPARE(w->Zoom(), 1.0);
        QTest::keyClick(w->imgMain, Qt::Key_1, Qt::ShiftModifier);
        QVERIFY(!w->Chrome().ToolBar->btnRed->isChecked());
        QTest::keyClick(w->imgMain, Qt::Key_4, Qt::ShiftModifier);
        QVERIFY(w->Chrome().ToolBar->btnAlpha->isChecked());
        QTest::keyClick(w->imgMain, Qt::Key_Backspace, Qt::ShiftModifier);
        QCOMPARE(w->Chrome().PTShellList1->SelectedIndex(), index - 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, Qt::ShiftModifier);
        QCOMPARE(w->Chrome().PTShellList1->SelectedIndex(), index);
        QCOMPARE(w->PanelText(0), QString("tex.tqx"));
    }

    void fitShowsTheWholePicture()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "wide.tqx");
        ClickPicture(*w);
        const QSize room = w->sbxMain->maximumViewportSize();
        QTest::keyClick(w->imgMain, Qt::Key_F);
        const QSize s = w->imgMain->size();
        QVERIFY2(s.width() <= room.width() && s.height() <= room.height(), qPrintable(QString("%1x%2").arg(s.width()).arg(s.height())));
        QVERIFY(s.width() == room.width() || s.height() == room.height());
        QCOMPARE(w->sbxMain->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(w->sbxMain->verticalScrollBar()->maximum(), 0);
        // A small picture is blown up to the pane.
        ClickItem(*w, "tex.tqx");
        ClickPicture(*w); // the keys go where the focus is
        QTest::keyClick(w->imgMain, Qt::Key_F);
        QVERIFY(w->Zoom() > 10.0);
    }

    // Ctrl + wheel zooms around the cursor: the picture point under it stays under it.
    void ctrlWheelZoomsAroundTheCursor()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "wide.tqx");
        QScrollBar* h = w->sbxMain->horizontalScrollBar();
        QScrollBar* v = w->sbxMain->verticalScrollBar();
        QWidget* viewport = w->sbxMain->viewport();
        Wheel(w->imgMain, QPoint(50, 60), 120, Qt::ControlModifier);
        QCOMPARE(w->Zoom(), 2.0);
        // Picture point (50, 60) was at viewport (50, 60); at twice the size it is at (100, 120).
        QCOMPARE(h->value(), 50);
        QCOMPARE(v->value(), 60);
        QCOMPARE(w->imgMain->mapTo(viewport, QPoint(100, 120)), QPoint(50, 60));
        // Over the viewport, from a scrolled position; half notches add up.
        h->setValue(30);
        v->setValue(40);
        Wheel(viewport, QPoint(40, 30), 60, Qt::ControlModifier);
        QCOMPARE(w->Zoom(), 2.0);
        Wheel(viewport, QPoint(40, 30), 60, Qt::ControlModifier);
        QCOMPARE(w->Zoom(), 4.0);
        QCOMPARE(h->value(), (30 + 40) * 2 - 40);
        QCOMPARE(v->value(), (40 + 30) * 2 - 30);
        Wheel(viewport, QPoint(40, 30), -240, Qt::ControlModifier);
        QCOMPARE(w->Zoom(), 1.0);
        // Without Ctrl the wheel scrolls as before.
        Wheel(viewport, QPoint(40, 30), -120, {});
        QCOMPARE(w->Zoom(), 1.0);
    }

    // Above 1:1 every picture pixel is a sharp block of the zoomed size; below, each screen pixel is
    // one of the picture's.
    void zoomedPictureIsNearestNeighbour()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        ClickPicture(*w);
        for (int i = 0; i < 2; ++i)
            QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->imgMain->size(), QSize(28, 20));
        const QImage shown = Shown(*w);
        const QImage picture = Rgb(w->Picture());
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 28; ++x)
                QCOMPARE(shown.pixel(x, y), picture.pixel(x / 4, y / 4));

        ClickItem(*w, "wide.tqx");
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_0);
        QTest::keyClick(w->imgMain, Qt::Key_Minus);
        QTest::keyClick(w->imgMain, Qt::Key_Minus);
        QCOMPARE(w->imgMain->size(), QSize(75, 50));
        const QImage small = Shown(*w);
        const QImage wide = Rgb(w->Picture());
        for (int y = 0; y < 50; y += 7)
            for (int x = 0; x < 75; x += 5)
                QCOMPARE(small.pixel(x, y), wide.pixel(4 * x + 2, 4 * y + 2));
    }

    void panningAndHandCursorAtZoom()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        QCOMPARE(w->imgMain->cursor().shape(), Qt::ArrowCursor);
        ClickPicture(*w);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(w->imgMain, Qt::Key_Plus); // 7 x 5 at 32: 224 x 160
        QTest::keyClick(w->imgMain, Qt::Key_Plus);     // stays at 32
        QCOMPARE(w->imgMain->size(), QSize(224, 160));
        const bool bigger = w->sbxMain->width() < 224 || w->sbxMain->height() < 160;
        QCOMPARE(w->imgMain->cursor().shape(), bigger ? Qt::BitmapCursor : Qt::ArrowCursor);
        // Made smaller than the zoomed picture, the pane shows the hand and pans.
        w->Splitter1->setSizes({100, 300});
        QTRY_COMPARE(w->imgMain->cursor().shape(), Qt::BitmapCursor);
        QScrollBar* v = w->sbxMain->verticalScrollBar();
        QTRY_VERIFY(v->maximum() > 20);
        v->setValue(20);
        QTest::mousePress(w->imgMain, Qt::LeftButton, {}, QPoint(50, 50));
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 45), w->imgMain->mapToGlobal(QPointF(50, 45)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(w->imgMain, &move);
        QCOMPARE(v->value(), 25);
        QTest::mouseRelease(w->imgMain, Qt::LeftButton, {}, QPoint(50, 45));
        // Back to 1:1 the picture fits again.
        QTest::keyClick(w->imgMain, Qt::Key_0);
        QCOMPARE(w->imgMain->cursor().shape(), Qt::ArrowCursor);
    }

    // ---- inspector ------------------------------------------------------------------------------

    void inspectorShowsWordChannelsAndBytes()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "alpha1.tqx");
        const QStringList four = {w->PanelText(0), w->PanelText(1), w->PanelText(2), w->PanelText(3)};
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString());
        Hover(w->imgMain, QPoint(3, 2));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel),
                 QString("3, 2  0x801F  R 0/31 G 0/31 B 31/31 A 1/1  \u2192 0 0 248"));
        Hover(w->imgMain, QPoint(0, 4));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel),
                 QString("0, 4  0x7C00  R 31/31 G 0/31 B 0/31 A 0/1  \u2192 248 0 0"));
        // The four panels keep their content, and the inspector sits after the last of them.
        QCOMPARE(QStringList({w->PanelText(0), w->PanelText(1), w->PanelText(2), w->PanelText(3)}), four);
        const QRect last = w->Chrome().stbMain->PanelRect(3);
        const QRect inspector = w->Chrome().stbMain->PanelRect(TStatusPanels::kInspectorPanel);
        QVERIFY(inspector.left() > last.right());
        QVERIFY(last.width() >= 50);
        // At a zoom the point maps to the pixel drawn there.
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        Hover(w->imgMain, QPoint(13, 11));
        QVERIFY2(w->PanelText(TStatusPanels::kInspectorPanel).startsWith("3, 2  0x801F"),
                 qPrintable(w->PanelText(TStatusPanels::kInspectorPanel)));
        // Leaving the picture empties the panel, and the last fixed panel reaches to the edge again.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w->imgMain, &leave);
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString());
        QCOMPARE(w->Chrome().stbMain->PanelRect(3).right(), w->Chrome().stbMain->width() - 1);
    }

    void inspectorOfLayoutsAndBitmaps()
    {
        QTemporaryDir d;
        // 4-4-4-4 word 0x1234; 8-8-0-0 has no blue bits and no top bits.
        QVERIFY(WriteFile(d.filePath("a.tqx"), Texture(1, 1, {0x1234}, 4, 4, 4, 4)));
        QVERIFY(WriteFile(d.filePath("b.tqx"), Texture(1, 1, {0x12AB}, 8, 8, 0, 0)));
        QVERIFY(WriteFile(d.filePath("c.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "a.tqx");
        Hover(w->imgMain, QPoint(0, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("0, 0  0x1234  R 2/15 G 3/15 B 4/15 A 1/15  \u2192 32 48 64"));
        ClickItem(*w, "b.tqx");
        Hover(w->imgMain, QPoint(0, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("0, 0  0x12AB  R 18/255 G 171/255  \u2192 18 171 0"));
        ClickItem(*w, "c.bmp");
        Hover(w->imgMain, QPoint(1, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("1, 0  R 0 G 0 B 255"));
    }

    // The word comes from the file; once the file is not the one shown, only what is shown is told.
    void inspectorDoesNotTellWordsOfAChangedFile()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("t.tqx"), Texture(2, 1, {0xF800, 0x001F})));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "t.tqx");
        Hover(w->imgMain, QPoint(1, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("1, 0  0x001F  R 0/31 G 0/63 B 31/31  \u2192 0 0 248"));
        QVERIFY(WriteFile(d.filePath("t.tqx"), Texture(3, 1, {0x07E0, 0x07E0, 0x07E0})));
        Hover(w->imgMain, QPoint(0, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("0, 0  \u2192 248 0 0"));
        QVERIFY(QFile::remove(d.filePath("t.tqx")));
        Hover(w->imgMain, QPoint(1, 0));
        QCOMPARE(w->PanelText(TStatusPanels::kInspectorPanel), QString("1, 0  \u2192 0 0 248"));
    }

    // ---- channel views --------------------------------------------------------------------------

    void channelKeysAndButtonsMaskTheView()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("t.tqx"), Texture(1, 1, {0xFFFF})));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "t.tqx");
        ClickPicture(*w, QPoint(0, 0));
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(0xF8, 0xFC, 0xF8));
        QTest::keyClick(w->imgMain, Qt::Key_1);
        QVERIFY(!w->Chrome().ToolBar->btnRed->isChecked());
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(0, 0xFC, 0xF8));
        QTest::keyClick(w->imgMain, Qt::Key_3);
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(0, 0xFC, 0));
        // The same with the mouse.
        QTest::mouseClick(w->Chrome().ToolBar->btnGreen, Qt::LeftButton);
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(0, 0, 0));
        QTest::mouseClick(w->Chrome().ToolBar->btnRed, Qt::LeftButton);
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(0xF8, 0, 0));
        // The picture itself is the decoded one all along.
        QCOMPARE(w->Picture().pixel(0, 0), qRgb(0xF8, 0xFC, 0xF8));
        // A layout without top bits is opaque: alpha alone is white.
        QTest::keyClick(w->imgMain, Qt::Key_1);
        QTest::keyClick(w->imgMain, Qt::Key_4);
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(255, 255, 255));
    }

    void alphaViewsOverCheckerboardAndAsGrey()
    {
        QTemporaryDir d;
        // 4-4-4-4, 16 x 1: transparent red, but pixel 3 opaque green and pixel 5 red of alpha 8.
        std::vector<std::uint16_t> words(16, 0x0F00);
        words[3] = 0xF0F0;
        words[5] = 0x8F00;
        QVERIFY(WriteFile(d.filePath("t.tqx"), Texture(16, 1, words, 4, 4, 4, 4)));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "t.tqx");
        ClickPicture(*w, QPoint(0, 0));
        QTest::keyClick(w->imgMain, Qt::Key_4);
        const QImage over = Shown(*w);
        QCOMPARE(over.pixel(0, 0), qRgb(255, 255, 255)); // transparent: the checkerboard's light square
        QCOMPARE(over.pixel(9, 0), qRgb(0xCC, 0xCC, 0xCC)); // and its dark one, 8 pixels on
        QCOMPARE(over.pixel(3, 0), qRgb(0, 0xF0, 0));       // opaque: the colour itself
        const QRgb half = over.pixel(5, 0);                  // about half red over the light square
        QVERIFY2(qRed(half) >= 0xF0 && qGreen(half) > 100 && qGreen(half) < 140, qPrintable(QColor(half).name()));
        // Red, green and blue off: the alpha alone, as grey.
        for (Qt::Key k : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
            QTest::keyClick(w->imgMain, k);
        const QImage grey = Shown(*w);
        QCOMPARE(grey.pixel(0, 0), qRgb(0, 0, 0));
        QCOMPARE(grey.pixel(3, 0), qRgb(255, 255, 255));
        QCOMPARE(grey.pixel(5, 0), qRgb(136, 136, 136)); // 8 of 15
        // The views stay on for the next texture, whose alpha is read for it.
        std::vector<std::uint16_t> other(16, 0xF000);
        QVERIFY(WriteFile(d.filePath("u.tqx"), Texture(16, 1, other, 4, 4, 4, 4)));
        w->Chrome().PTShellList1->Refresh();
        ClickItem(*w, "u.tqx");
        QCOMPARE(Shown(*w).pixel(0, 0), qRgb(255, 255, 255));
    }

    // Views are display only: Save writes the decoded 24-bit picture.
    void saveWritesTheDecodedPictureWhateverTheView()
    {
        QTemporaryDir d;
        std::vector<std::uint16_t> words = PatternWords(7, 5);
        QVERIFY(WriteFile(d.filePath("t.tqx"), Texture(7, 5, words, 4, 4, 4, 4)));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "t.tqx");
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_1);
        QTest::keyClick(w->imgMain, Qt::Key_4);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        OnNextModal<QFileDialog>([](QFileDialog* dialog) {
            QLineEdit* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!edit) {
                dialog->reject();
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, "out");
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->hide();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QTest::mouseClick(w->Chrome().ToolBar->btnSave, Qt::LeftButton);
        const QByteArray bytes = ReadAll(d.filePath("out.bmp"));
        tqx::TBmpInfo info;
        QVERIFY(tqx::ParseBmpInfo(reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size()), info));
        QCOMPARE(info.BitCount, std::uint16_t(24));
        QImage back;
        QVERIFY(back.loadFromData(bytes, "BMP"));
        QCOMPARE(back.size(), QSize(7, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const unsigned p = words[size_t(y * 7 + x)];
                QCOMPARE(Rgb(back).pixel(x, y), qRgb(int((p >> 8) & 0xF) << 4, int((p >> 4) & 0xF) << 4, int(p & 0xF) << 4));
            }
    }

    // ---- live reload ----------------------------------------------------------------------------

    void changedFileIsReloadedKeepingZoomAndScroll()
    {
        QTemporaryDir d;
        const QString file = d.filePath("live.tqx");
        QVERIFY(WriteFile(file, Texture(300, 200, wide_)));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "live.tqx");
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QScrollBar* h = w->sbxMain->horizontalScrollBar();
        QScrollBar* v = w->sbxMain->verticalScrollBar();
        h->setValue(70);
        v->setValue(90);
        std::vector<std::uint16_t> next(wide_.size(), 0x07E0);
        QVERIFY(WriteFile(file, Texture(300, 200, next)));
        QTRY_COMPARE(w->Picture().pixel(5, 5), Rgb565(0x07E0));
        QCOMPARE(w->Zoom(), 2.0);
        QCOMPARE(h->value(), 70);
        QCOMPARE(v->value(), 90);
        QCOMPARE(w->PanelText(0), QString("live.tqx"));
        QVERIFY(w->PanelText(3).endsWith(" s"));
    }

    void changedBitmapIsReloaded()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("live.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "live.bmp");
        QCOMPARE(Rgb(w->Picture()).pixel(0, 0), qRgb(0xFF, 0, 0));
        QVERIFY(WriteFile(d.filePath("live.bmp"), Bmp(2, 1, 24, 0, Bytes({0xFF, 0, 0, 0, 0, 0xFF, 0, 0}))));
        QTRY_COMPARE(Rgb(w->Picture()).pixel(0, 0), qRgb(0, 0, 0xFF));
        QCOMPARE(w->PanelText(2), QString("24-bit"));
        QVERIFY(!w->Chrome().ToolBar->btnSave->isEnabled());
    }

    // Rewritten in place (not replaced), the file is not reported by its folder: the reload reads
    // its row's size and time again.
    void fileRewrittenInPlaceRefreshesItsRow()
    {
        QTemporaryDir d;
        const QString file = d.filePath("live.tqx");
        QVERIFY(WriteFile(file, Texture(300, 200, wide_)));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "live.tqx");
        const QAbstractItemModel* rows = w->Chrome().PTShellList1->model();
        const QModelIndex size = rows->index(w->Chrome().PTShellList1->SelectedIndex(), TShellListModel::ColSize);
        const QString before = size.data().toString();
        QVERIFY(WriteFile(file, Texture(7, 5, PatternWords(7, 5))));
        QTRY_COMPARE(w->PanelText(1), QString("7 x 5"));
        TShellListModel fresh;
        fresh.Load(d.path());
        const QString after = fresh.index(fresh.RowOf("live.tqx"), TShellListModel::ColSize).data().toString();
        QVERIFY(after != before);
        QCOMPARE(size.data().toString(), after);
        QCOMPARE(rows->index(size.row(), TShellListModel::ColModified).data(),
                 fresh.index(fresh.RowOf("live.tqx"), TShellListModel::ColModified).data());
    }

    // A file still being written is not read until its writer has stopped: the half-written state
    // (too short for its header) never blanks the view.
    void reloadWaitsForTheWriter()
    {
        QTemporaryDir d;
        const QString file = d.filePath("slow.tqx");
        QVERIFY(WriteFile(file, Texture(300, 200, wide_)));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "slow.tqx");
        const QByteArray next = Texture(300, 200, std::vector<std::uint16_t>(wide_.size(), 0x001F));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const qsizetype piece = next.size() / 6;
        for (qsizetype at = 0; at < next.size(); at += piece) {
            QCOMPARE(out.write(next.mid(at, piece)), std::min(piece, next.size() - at));
            QVERIFY(out.flush());
            QTest::qWait(40);
            QVERIFY2(!w->Picture().isNull(), qPrintable(w->PanelText(3)));
            QCOMPARE(w->Picture().pixel(5, 5), Rgb565(wide_[5 * 300 + 5]));
        }
        out.close();
        QTRY_COMPARE(w->Picture().pixel(5, 5), Rgb565(0x001F));
        // Replaced by another file under the same name (how many programs save), it is still followed.
        const QString temp = d.filePath("slow.tmp");
        QVERIFY(WriteFile(temp, Texture(300, 200, std::vector<std::uint16_t>(wide_.size(), 0xF800))));
        QVERIFY(std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) == 0);
        QTRY_COMPARE(w->Picture().pixel(5, 5), Rgb565(0xF800));
    }

    // ---- keyboard browsing ----------------------------------------------------------------------

    void pageKeysBrowseTheList()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("a.tqx"), Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(d.filePath("b.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        QVERIFY(WriteFile(d.filePath("c.tqx"), Texture(3, 2, PatternWords(3, 2))));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "a.tqx");
        ClickPicture(*w);
        const struct {
            Qt::Key key;
            const char* shown;
        } steps[] = {{Qt::Key_PageDown, "b.bmp"}, {Qt::Key_Space, "c.tqx"}, {Qt::Key_Space, "c.tqx"},
                     {Qt::Key_Backspace, "b.bmp"}, {Qt::Key_PageUp, "a.tqx"}, {Qt::Key_PageUp, "a.tqx"}};
        for (const auto& step : steps) {
            QTest::keyClick(QApplication::focusWidget(), step.key);
            QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString(step.shown));
            QCOMPARE(w->PanelText(0), QString(step.shown));
        }
        QCOMPARE(w->Picture().size(), QSize(7, 5));
        QVERIFY(w->imgMain->hasFocus());
        QCOMPARE(w->SaveName(), d.filePath("a.bmp"));
    }

    // ---- copying --------------------------------------------------------------------------------

    void ctrlCCopiesThePicture()
    {
        auto w = OpenWindow();
        QVERIFY(w);
        ClickItem(*w, "tex.tqx");
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(w->Chrome().PTShellList1, Qt::Key_C, Qt::ControlModifier); // with the list focused
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()), Rgb(w->Picture()));
        ClickItem(*w, "pic.bmp");
        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()), Rgb(w->Picture()));
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(2, 1));
    }

    // ---- picture memory -------------------------------------------------------------------------

    // A texture of the shown picture's size is decoded into the same memory, unless someone else
    // holds that picture: then it keeps what it had.
    void samePictureSizeReusesMemoryNobodyElseHolds()
    {
        QTemporaryDir d;
        QVERIFY(WriteFile(d.filePath("a.tqx"), Texture(7, 5, std::vector<std::uint16_t>(35, 0xF800))));
        QVERIFY(WriteFile(d.filePath("b.tqx"), Texture(7, 5, std::vector<std::uint16_t>(35, 0x001F))));
        QVERIFY(WriteFile(d.filePath("c.tqx"), Texture(7, 5, std::vector<std::uint16_t>(35, 0x07E0))));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        ClickItem(*w, "a.tqx");
        const uchar* memory = w->Picture().constBits();
        QCOMPARE(reinterpret_cast<quintptr>(memory) % 64, quintptr(0));
        ClickItem(*w, "b.tqx");
        QCOMPARE(w->Picture().constBits(), memory);
        QCOMPARE(w->Picture().pixel(6, 4), Rgb565(0x001F));

        ClickPicture(*w);
        QTest::keyClick(w->imgMain, Qt::Key_C, Qt::ControlModifier);
        const QImage held = w->Picture();
        ClickItem(*w, "c.tqx");
        QVERIFY(w->Picture().constBits() != memory);
        QCOMPARE(w->Picture().pixel(6, 4), Rgb565(0x07E0));
        QCOMPARE(held.pixel(6, 4), Rgb565(0x001F));
        QCOMPARE(Rgb(QGuiApplication::clipboard()->image()).pixel(6, 4), Rgb565(0x001F));
        // A failed load still blanks the view.
        QVERIFY(WriteFile(d.filePath("a.tqx"), Texture(7, 5, {}).left(30)));
        ClickItem(*w, "a.tqx");
        QVERIFY(w->Picture().isNull());
        QCOMPARE(w->PanelText(3), QString("Stream read error"));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    PictureToolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PictureToolsTest.moc"
