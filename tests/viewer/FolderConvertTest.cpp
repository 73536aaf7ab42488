// Converting the folder shown, through the real window: textures into PNG and BMP files, BMP and
// PNG files into textures, the one question about existing outputs, the errors listed at the end,
// cancelling, and the dialog that asks what to do.

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "FolderConvert.h"
#include "FsPath.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "TApplication.h"
#include "TextureReader.h"
#include "ViewerFixtures.h"
#include "uMain.h"

using namespace fixtures;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pixel (x, y) of a BMP or PNG file as 0xAARRGGBB.
std::uint32_t PixelOf(const QString& path, int x, int y)
{
    const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(ToFsPath(path));
    std::vector<std::uint8_t> row(std::size_t(reader->Width()) * 4);
    reader->ReadRows(y, 1, row.data(), std::ptrdiff_t(row.size()));
    const std::uint8_t* p = &row[std::size_t(x) * 4];
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

} // namespace

Q_DECLARE_METATYPE(TFolderOutput)
Q_DECLARE_METATYPE(TOverwriteAnswer)

namespace {

struct Reported {
    int count = 0;
    QString summary;
    QStringList errors;
};

} // namespace

class FolderConvertTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::vector<std::uint16_t> words_ = PatternWords(6, 4);
    QString In(const QString& name = QString()) const { return dir_.filePath("in/" + name); }
    QString Out(const QString& name = QString()) const { return dir_.filePath("out/" + name); }

    // The window showing in/, its questions answered by `request`, reports kept in `reported`.
    // Without `answer`, the window's own dialog asks.
    std::unique_ptr<TfrmMain> OpenWindow(const TFolderConvertRequest& request, Reported& reported,
                                         const QString& folder = QString(), bool answer = true)
    {
        auto w = std::make_unique<TfrmMain>(QStringList());
        w->Chrome().PTShellCombo1->Navigate(folder.isEmpty() ? In() : folder);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        if (answer)
            w->FolderConvert().Ask = [request](const QString& folder) {
                TFolderConvertRequest r = request;
                r.Folder = folder;
                return std::optional<TFolderConvertRequest>(r);
            };
        w->FolderConvert().Report = [&reported](const QString& summary, const QStringList& errors) {
            ++reported.count;
            reported.summary = summary;
            reported.errors = errors;
        };
        return w;
    }

    static TFolderConvertRequest Request(TFolderOutput output, const QString& target)
    {
        TFolderConvertRequest r;
        r.Output = output;
        r.Target = target;
        return r;
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        QDir(dir_.path()).removeRecursively();
        QVERIFY(QDir().mkpath(In()));
        QVERIFY(WriteFile(In("a.tqx"), Texture(6, 4, words_)));
        QVERIFY(WriteFile(In("b.tqx"), Texture(6, 4, PatternWords(6, 4), 4, 4, 4, 4)));
        QVERIFY(WriteFile(In("bad.tqx"), Texture(6, 4, words_).left(20)));
        // 2 x 1 24-bit BMP: red, then blue.
        QVERIFY(WriteFile(In("pic.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        QVERIFY(QDir().mkpath(In("sub")));
        QVERIFY(WriteFile(In("sub/deep.tqx"), Texture(6, 4, words_)));
    }

    void texturesIntoPictures_data()
    {
        QTest::addColumn<TFolderOutput>("output");
        QTest::addColumn<QString>("extension");
        QTest::newRow("png") << TFolderOutput::Png << ".png";
        QTest::newRow("bmp") << TFolderOutput::Bmp << ".bmp";
    }

    void texturesIntoPictures()
    {
        QFETCH(TFolderOutput, output);
        QFETCH(QString, extension);
        Reported reported;
        auto w = OpenWindow(Request(output, Out()), reported);
        QVERIFY(w);
        w->Chrome().Keys.ConvertFolder->trigger();
        QVERIFY(w->FolderConvert().Progress());
        QCOMPARE(w->FolderConvert().Progress()->maximum(), 3);
        QTRY_COMPARE(reported.count, 1);
        QCOMPARE(reported.summary, "2 of 3 files converted into " + Out() + "; these failed:");
        QCOMPARE(reported.errors, QStringList{"bad.tqx: Stream read error"});
        QCOMPARE(PixelOf(Out("a" + extension), 5, 3), Rgb565(words_[3 * 6 + 5]));
        QVERIFY(QFile::exists(Out("b" + extension)));
        QVERIFY(!QFile::exists(Out("bad" + extension)));
        QVERIFY(!QFile::exists(Out("pic" + extension)));  // not a texture
        QVERIFY(!QFile::exists(Out("deep" + extension))); // the folder shown only
        QVERIFY(!w->FolderConvert().Progress());
    }

    void picturesIntoTexturesOfTheLayout()
    {
        const std::uint8_t green[3] = {0, 0xFF, 0};
        tqx::WritePicture(tqx::PictureFormat::Png, ToFsPath(In("pic2.png")), 1, 1, green, 3);
        QVERIFY(WriteFile(In("pic2.bmp"), Bmp(1, 1, 24, 0, Bytes({0, 0, 0xFF, 0}))));
        Reported reported;
        TFolderConvertRequest request = Request(TFolderOutput::Texture, Out());
        request.Layout = {4, 4, 4, 4};
        auto w = OpenWindow(request, reported);
        QVERIFY(w);
        w->Chrome().Keys.ConvertFolder->trigger();
        QTRY_COMPARE(reported.count, 1);
        const tqx::TextureReader pic(ToFsPath(Out("pic.tqx")));
        QCOMPARE(pic.Width(), 2);
        QCOMPARE(pic.Channels().AlphaBits, 4);
        QCOMPARE(pic.Channels().RedBits, 4);
        // pic2.bmp and pic2.png both claim pic2.tqx: the planner's message for the later one.
        QCOMPARE(reported.errors,
                 QStringList{"pic2.png: Output " + Out("pic2.tqx") + " is also the output of " + In("pic2.bmp")});
        QCOMPARE(reported.summary, "2 of 3 files converted into " + Out() + "; these failed:");
    }

    void existingOutputsAskedAboutOnce_data()
    {
        QTest::addColumn<TOverwriteAnswer>("answer");
        QTest::addColumn<bool>("aReplaced");
        QTest::addColumn<bool>("bWritten");
        QTest::addColumn<QString>("summary");
        QTest::newRow("overwrite") << TOverwriteAnswer::Overwrite << true << true
                                   << "2 of 3 files converted into %1; these failed:";
        QTest::newRow("leave") << TOverwriteAnswer::Skip << false << true
                               << "1 of 1 files converted into %1, 2 left as they were.";
        QTest::newRow("cancel") << TOverwriteAnswer::Cancel << false << false << "";
    }

    void existingOutputsAskedAboutOnce()
    {
        QFETCH(TOverwriteAnswer, answer);
        QFETCH(bool, aReplaced);
        QFETCH(bool, bWritten);
        QFETCH(QString, summary);
        QVERIFY(QDir().mkpath(Out()));
        QVERIFY(WriteFile(Out("a.png"), "old"));
        QVERIFY(WriteFile(Out("bad.png"), "old"));
        Reported reported;
        auto w = OpenWindow(Request(TFolderOutput::Png, Out()), reported);
        QVERIFY(w);
        int asked = 0;
        w->FolderConvert().AskOverwrite = [&](int existing, const QString& target) {
            ++asked;
            [&] { QCOMPARE(existing, 2); QCOMPARE(target, Out()); }();
            return answer;
        };
        w->Chrome().Keys.ConvertFolder->trigger();
        if (answer == TOverwriteAnswer::Cancel) {
            QVERIFY(!w->FolderConvert().Progress());
        } else {
            QTRY_COMPARE(reported.count, 1);
            QCOMPARE(reported.summary, summary.arg(Out()));
        }
        QCOMPARE(asked, 1);
        QCOMPARE(ReadAll(Out("a.png")) != "old", aReplaced);
        QCOMPARE(QFile::exists(Out("b.png")), bWritten);
        QCOMPARE(ReadAll(Out("bad.png")), QByteArray("old")); // a failed input leaves the old output
    }

    void cancelStopsBetweenJobs()
    {
        const QString many = dir_.filePath("many");
        QVERIFY(QDir().mkpath(many));
        const QByteArray texture = Texture(128, 128, PatternWords(128, 128));
        for (int i = 0; i < 300; ++i)
            QVERIFY(WriteFile(many + QStringLiteral("/t%1.tqx").arg(i, 3, 10, QLatin1Char('0')), texture));
        Reported reported;
        auto w = OpenWindow(Request(TFolderOutput::Bmp, Out()), reported, many);
        QVERIFY(w);
        w->Chrome().Keys.ConvertFolder->trigger();
        QProgressDialog* progress = w->FolderConvert().Progress();
        QVERIFY(progress);
        QPushButton* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        cancel->click();
        QTRY_COMPARE(reported.count, 1);
        QVERIFY2(reported.summary.endsWith("; cancelled."), qPrintable(reported.summary));
        const int written = int(QDir(Out()).entryList(QDir::Files).size());
        QVERIFY(written < 300);
        QVERIFY(reported.summary.startsWith(QString::number(written) + " of 300 files converted"));
    }

    void theDialogAsksWhatAndWhere()
    {
        Reported reported;
        auto w = OpenWindow(Request(TFolderOutput::Png, Out()), reported, QString(), false);
        QVERIFY(w);
        bool checked = false;
        OnNextModal<TFolderConvertDialog>([&](TFolderConvertDialog* d) {
            [&] {
                QCOMPARE(d->edtTarget->text(), QDir(In()).filePath("converted"));
                QVERIFY(!d->edtLayout->isEnabled()); // PNG first: no layout
                d->cmbOutput->setCurrentIndex(2);
                QVERIFY(d->edtLayout->isEnabled());
                d->edtLayout->setText("5-6-5-1"); // 17 bits
                QVERIFY(!d->btnOk->isEnabled());
                d->edtLayout->setText("5-5-5-1");
                d->edtTarget->setText(QString());
                QVERIFY(!d->btnOk->isEnabled());
                d->edtTarget->setText(Out());
                QVERIFY(d->btnOk->isEnabled());
                checked = true;
            }();
            d->btnOk->click();
        });
        QTest::keyClick(w.get(), Qt::Key_E, Qt::ControlModifier);
        QVERIFY(checked);
        QTRY_COMPARE(reported.count, 1);
        QCOMPARE(reported.summary, "1 of 1 files converted into " + Out() + ".");
        QCOMPARE(tqx::TextureReader(ToFsPath(Out("pic.tqx"))).Channels().AlphaBits, 1);
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    FolderConvertTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FolderConvertTest.moc"
