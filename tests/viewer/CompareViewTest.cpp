// The compare view, driven through the real window: the figures in the status bar, the split drawn
// and dragged, flipping, the difference, zoom on both, the button, the keys and --compare, and the
// pictures it refuses.

#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <cstdint>
#include <memory>

#include "CompareView.h"
#include "FsPath.h"
#include "PictureFile.h"
#include "TApplication.h"
#include "ViewerArguments.h"
#include "ViewerFixtures.h"
#include "ViewerWidgets.h"
#include "uMain.h"

using namespace fixtures;

namespace {

constexpr int kW = 40;
constexpr int kH = 10;

QImage Shown(TfrmMain& w)
{
    return w.imgMain->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb At(const QImage& picture, int x, int y)
{
    return picture.pixel(x, y) | 0xFF000000u;
}

void WriteBgr(tqx::PictureFormat format, const QString& path, const QImage& picture)
{
    const QImage bgr = picture.convertToFormat(QImage::Format_BGR888);
    tqx::WritePicture(format, ToFsPath(path), bgr.width(), bgr.height(), bgr.constBits(), bgr.bytesPerLine());
}

void SendMove(QWidget* widget, const QPoint& at, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton, buttons, {});
    QApplication::sendEvent(widget, &move);
}

// Drags on the picture control from `from` to `to` with the left button.
void Drag(TfrmMain& w, const QPoint& from, const QPoint& to)
{
    QTest::mousePress(w.imgMain, Qt::LeftButton, {}, from);
    SendMove(w.imgMain, to, Qt::LeftButton);
    QTest::mouseRelease(w.imgMain, Qt::LeftButton, {}, to);
}

} // namespace

class CompareViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    QImage texture_; // a.tqx as the window decodes it
    QImage near_;    // near.bmp and near.png
    QString Path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<TfrmMain> OpenWindow(const QStringList& arguments)
    {
        auto w = std::make_unique<TfrmMain>(arguments);
        w->show();
        if (!WaitForWindow(*w))
            return nullptr;
        return w;
    }

    // The window with a.tqx shown and compared with `other`.
    std::unique_ptr<TfrmMain> Compared(const QString& other)
    {
        return OpenWindow({QStringLiteral("--compare"), Path("a.tqx"), Path(other)});
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(WriteFile(Path("a.tqx"), Texture(kW, kH, PatternWords(kW, kH))));
        QVERIFY(WriteFile(Path("small.tqx"), Texture(3, 3, PatternWords(3, 3))));
        texture_ = QImage(kW, kH, QImage::Format_RGB32);
        const std::vector<std::uint16_t> words = PatternWords(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                texture_.setPixel(x, y, Rgb565(words[size_t(y * kW + x)]));

        // near: two pixels off by one 5-bit step, red at (1, 0), blue at (30, 7).
        QImage& near = near_;
        near = texture_;
        const auto step = [](int v) { return v >= 8 ? v - 8 : v + 8; };
        const QRgb p = near.pixel(1, 0);
        near.setPixel(1, 0, qRgb(step(qRed(p)), qGreen(p), qBlue(p)));
        const QRgb q = near.pixel(30, 7);
        near.setPixel(30, 7, qRgb(qRed(q), qGreen(q), step(qBlue(q))));
        WriteBgr(tqx::PictureFormat::Bmp, Path("near.bmp"), near);
        WriteBgr(tqx::PictureFormat::Png, Path("near.png"), near);
        QImage inverted = texture_;
        inverted.invertPixels();
        WriteBgr(tqx::PictureFormat::Png, Path("inverted.png"), inverted);
        WriteBgr(tqx::PictureFormat::Bmp, Path("other-size.bmp"), inverted.copy(0, 0, kW, kH - 1));
        QVERIFY(WriteFile(Path("damaged.png"), QByteArray("\x89PNG\r\n\x1a\n", 8)));
    }

    // The figures, the same whether the other picture is a BMP, a PNG or a texture.
    void figuresInTheStatusBar_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("text");
        const double psnr = 10.0 * std::log10(255.0 * 255.0 * 3.0 * kW * kH / (8.0 * 8.0 * 2.0));
        const QString differ = QStringLiteral(": 2 of 400 pixels differ, largest R 8 G 0 B 8, PSNR %1 dB")
                                   .arg(psnr, 0, 'f', 2);
        QTest::newRow("bmp") << "near.bmp" << "near.bmp" + differ;
        QTest::newRow("png") << "near.png" << "near.png" + differ;
        QTest::newRow("itself") << "a.tqx"
                                << "a.tqx: 0 of 400 pixels differ, largest R 0 G 0 B 0, PSNR infinite";
    }

    void figuresInTheStatusBar()
    {
        QFETCH(QString, other);
        QFETCH(QString, text);
        auto w = Compared(other);
        QVERIFY(w);
        QVERIFY(w->Chrome().Compare->IsActive());
        QVERIFY(w->Chrome().ToolBar->btnCompare->isChecked());
        QCOMPARE(w->PanelText(3), text);
        QCOMPARE(w->PanelText(0), QString("a.tqx")); // the shown texture's own panels stay
    }

    void splitStartsInTheMiddleAndTheMouseDragsTheLine()
    {
        auto w = Compared("inverted.png");
        QVERIFY(w);
        QCOMPARE(w->Chrome().Compare->SplitColumn(), kW / 2);
        QImage shown = Shown(*w);
        QCOMPARE(At(shown, 5, 4), At(texture_, 5, 4));
        QCOMPARE(At(shown, 30, 4), ~At(texture_, 30, 4) | 0xFF000000u);
        QCOMPARE(At(shown, kW / 2 - 1, 4), qRgb(0, 0, 0)); // the line
        QCOMPARE(At(shown, kW / 2, 4), qRgb(255, 255, 255));

        // Away from the line a press pans (nothing to pan here) and leaves the line.
        Drag(*w, QPoint(30, 4), QPoint(5, 4));
        QCOMPARE(w->Chrome().Compare->SplitColumn(), kW / 2);
        // Near it, the line follows the mouse, and stays inside the picture.
        Drag(*w, QPoint(kW / 2 + 3, 4), QPoint(10, 4));
        QCOMPARE(w->Chrome().Compare->SplitColumn(), 10);
        shown = Shown(*w);
        QCOMPARE(At(shown, 15, 4), ~At(texture_, 15, 4) | 0xFF000000u);
        QCOMPARE(At(shown, 5, 4), At(texture_, 5, 4));
        Drag(*w, QPoint(10, 4), QPoint(-50, 4));
        QCOMPARE(w->Chrome().Compare->SplitColumn(), 0);
    }

    void zoomActsOnBoth()
    {
        auto w = Compared("inverted.png");
        QVERIFY(w);
        QTest::mouseClick(w->imgMain, Qt::LeftButton, {}, QPoint(2, 2)); // the focus, away from the line
        QTest::keyClick(w->imgMain, Qt::Key_Plus);
        QCOMPARE(w->Zoom(), 2.0);
        w->sbxMain->horizontalScrollBar()->setValue(0);
        w->sbxMain->verticalScrollBar()->setValue(0);
        const QImage shown = Shown(*w);
        QCOMPARE(At(shown, 2 * 5, 2 * 3), At(texture_, 5, 3));
        QCOMPARE(At(shown, 2 * 30, 2 * 3), ~At(texture_, 30, 3) | 0xFF000000u);
        QCOMPARE(At(shown, kW - 1, 3), qRgb(0, 0, 0)); // the line at the middle, zoomed
        // And the line is taken where it is drawn.
        Drag(*w, QPoint(kW + 2, 3), QPoint(2 * 8, 3));
        QCOMPARE(w->Chrome().Compare->SplitColumn(), 8);
    }

    void keysFlipAndShowTheDifference()
    {
        auto w = Compared("near.bmp");
        QVERIFY(w);
        QTest::mouseClick(w->imgMain, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::keyClick(w->imgMain, Qt::Key_X);
        QCOMPARE(w->Chrome().Compare->Mode(), TCompareMode::Other);
        QCOMPARE(At(Shown(*w), 1, 0), At(near_, 1, 0)); // near.bmp's changed pixel, left of the line
        QTest::keyClick(w->imgMain, Qt::Key_X);
        QCOMPARE(w->Chrome().Compare->Mode(), TCompareMode::Shown);
        QCOMPARE(At(Shown(*w), 30, 7), At(texture_, 30, 7));

        QTest::keyClick(w->imgMain, Qt::Key_D);
        QCOMPARE(w->Chrome().Compare->Mode(), TCompareMode::Difference);
        const QImage difference = Shown(*w);
        QCOMPARE(At(difference, 1, 0), qRgb(128, 0, 0));
        QCOMPARE(At(difference, 30, 7), qRgb(0, 0, 128));
        QCOMPARE(At(difference, 2, 0), qRgb(0, 0, 0));
        QTest::keyClick(w->imgMain, Qt::Key_D);
        QCOMPARE(w->Chrome().Compare->Mode(), TCompareMode::Split);
        QTest::keyClick(w->imgMain, Qt::Key_X);
        QTest::keyClick(w->imgMain, Qt::Key_S);
        QCOMPARE(w->Chrome().Compare->Mode(), TCompareMode::Split);
    }

    void refusedPicturesGiveTheirMessage_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");
        QTest::newRow("other size") << "other-size.bmp"
                                    << "Cannot compare: other-size.bmp is 40 x 9, the picture shown is 40 x 10";
        QTest::newRow("other size texture") << "small.tqx"
                                            << "Cannot compare: small.tqx is 3 x 3, the picture shown is 40 x 10";
        QTest::newRow("missing") << "missing.png" << "Cannot open file " + Path("missing.png") + ": No such file or directory";
        QTest::newRow("damaged") << "damaged.png" << "PNG image is not valid: the file ends too early";
    }

    void refusedPicturesGiveTheirMessage()
    {
        QFETCH(QString, other);
        QFETCH(QString, message);
        auto w = Compared(other);
        QVERIFY(w);
        QVERIFY(!w->Chrome().Compare->IsActive());
        QVERIFY(!w->Chrome().ToolBar->btnCompare->isChecked());
        QCOMPARE(w->PanelText(3), message);
        QCOMPARE(At(Shown(*w), 30, 4), At(texture_, 30, 4)); // the texture alone
    }

    void buttonAndCtrlKStartAndEnd()
    {
        auto w = OpenWindow({Path("a.tqx")});
        QVERIFY(w);
        const QString elapsed = w->PanelText(3);
        QVERIFY(elapsed.endsWith(" s"));
        int asked = 0;
        QString answer;
        w->Chrome().Compare->Chooser = [&] {
            ++asked;
            return answer;
        };
        // Cancelled: nothing happens, the button goes up again.
        w->Chrome().ToolBar->btnCompare->click();
        QCOMPARE(asked, 1);
        QVERIFY(!w->Chrome().ToolBar->btnCompare->isChecked());
        QVERIFY(!w->Chrome().Compare->IsActive());

        answer = Path("near.png");
        w->Chrome().ToolBar->btnCompare->click();
        QVERIFY(w->Chrome().Compare->IsActive());
        QVERIFY(w->PanelText(3).startsWith("near.png: 2 of 400"));
        QCOMPARE(w->Chrome().stbMain->toolTip(), w->PanelText(3)); // whole, however narrow the panel
        w->Chrome().ToolBar->btnCompare->click();
        QCOMPARE(asked, 2);
        QVERIFY(!w->Chrome().Compare->IsActive());
        QCOMPARE(w->PanelText(3), elapsed);
        QCOMPARE(w->Chrome().stbMain->toolTip(), QString());

        w->Chrome().PTShellList1->setFocus();
        QTest::keyClick(w.get(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(asked, 3);
        QVERIFY(w->Chrome().Compare->IsActive());
        QTest::keyClick(w.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!w->Chrome().Compare->IsActive());
    }

    void loadingAnotherFileEndsTheComparison()
    {
        auto w = Compared("near.png");
        QVERIFY(w);
        QTRY_COMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("a.tqx")); // after the first paint
        QVERIFY(w->Chrome().Compare->IsActive()); // the browser came to a.tqx without loading it again
        ClickItem(*w, "small.tqx");
        QCOMPARE(w->Picture().size(), QSize(3, 3));
        QVERIFY(!w->Chrome().Compare->IsActive());
        QVERIFY(!w->Chrome().ToolBar->btnCompare->isChecked());
        QVERIFY(w->PanelText(3).endsWith(" s"));
        QCOMPARE(At(Shown(*w), 2, 2), Rgb565(PatternWords(3, 3)[8])); // drawn without the other picture
    }

    void commandLineArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("error");
        QTest::newRow("none") << QStringList() << false << "" << "" << false;
        QTest::newRow("file") << QStringList{"x.tqx", "ignored"} << false << "x.tqx" << "" << false;
        QTest::newRow("help") << QStringList{"--help"} << true << "" << "" << false;
        QTest::newRow("-h") << QStringList{"-h"} << true << "" << "" << false;
        QTest::newRow("compare") << QStringList{"--compare", "a.tqx", "b.png"} << false << "a.tqx" << "b.png" << false;
        QTest::newRow("compare one") << QStringList{"--compare", "a.tqx"} << false << "" << "" << true;
        QTest::newRow("compare three") << QStringList{"--compare", "a", "b", "c"} << false << "" << "" << true;
        QTest::newRow("unknown option") << QStringList{"--bogus"} << false << "" << "" << true;
        QTest::newRow("unknown option after a file") << QStringList{"x.tqx", "-x"} << false << "" << "" << true;
        QTest::newRow("unknown option beside --compare")
            << QStringList{"--compare", "a.tqx", "b.png", "--fast"} << false << "" << "" << true;
        QTest::newRow("a dash alone is a file") << QStringList{"-"} << false << "-" << "" << false;
        QTest::newRow("a dashed file after --") << QStringList{"--", "-x.tqx"} << false << "-x.tqx" << "" << false;
    }

    void commandLineArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(QString, file);
        QFETCH(QString, other);
        QFETCH(bool, error);
        const TViewerArguments parsed = ParseViewerArguments(arguments);
        QCOMPARE(parsed.Help, help);
        QCOMPARE(parsed.File, file);
        QCOMPARE(parsed.CompareWith, other);
        QCOMPARE(!parsed.Error.isEmpty(), error);
    }

    // A usage error is answered by the program itself without a window: the error and the usage
    // lines on standard error, nothing on standard output, exit status 2.
    void theProgramAnswersAUsageErrorWithItsUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "tqxviewer: unknown option: --bogus";
        QTest::newRow("unknown short option after a file") << QStringList{"x.tqx", "-q"} << "tqxviewer: unknown option: -q";
        QTest::newRow("compare one") << QStringList{"--compare", "a.tqx"}
                                     << "tqxviewer: --compare needs two files: --compare FILE OTHER";
    }
    void theProgramAnswersAUsageErrorWithItsUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QProcess viewer;
        viewer.start(QStringLiteral(TQX_VIEWER_PROGRAM), arguments);
        QVERIFY(viewer.waitForFinished(20000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 2);
        QCOMPARE(viewer.readAllStandardOutput(), QByteArray());
        const QStringList lines = QString::fromLocal8Bit(viewer.readAllStandardError()).split('\n');
        QCOMPARE(lines.value(0), error);
        QCOMPARE(lines.value(1), QString("Usage: tqxviewer [FILE]"));
        QCOMPARE(lines.value(2), QString("       tqxviewer --compare FILE OTHER"));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    CompareViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CompareViewTest.moc"
