// The file list's thumbnail view through the real window: the toggle, the size slider, clicks and
// keys on the grid, thumbnails made in the background (the cells in view first, then the rest of the
// folder, in bounded memory), broken files, a folder left while its thumbnails are made.

#include <QClipboard>
#include <QContextMenuEvent>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QUrl>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>
#include <memory>

#include "TApplication.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailMaker.h"
#include "ViewerToolBar.h"
#include "ViewerFixtures.h"

using namespace fixtures;

class ThumbnailViewTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QTemporaryDir many_;
    static constexpr int kMany = 300;

    QString Path(const QString& name) const { return dir_.filePath(name); }

    std::unique_ptr<TfrmMain> OpenWindow(const QString& folder)
    {
        auto w = std::make_unique<TfrmMain>(QStringList());
        w->Chrome().PTShellCombo1->Navigate(folder);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        return w;
    }

    static QModelIndex IndexOf(TfrmMain& w, const QString& name)
    {
        for (int i = 0; i < w.Chrome().PTShellList1->ItemCount(); ++i)
            if (w.Chrome().PTShellList1->ItemFileName(i) == name)
                return w.Chrome().PTShellList1->ThumbnailGrid()->model()->index(i, 0);
        return {};
    }

    // The rows whose cells the grid shows.
    static QList<int> RowsInView(TfrmMain& w)
    {
        QListView* grid = w.Chrome().PTShellList1->ThumbnailGrid();
        QList<int> rows;
        for (int row = 0; row < w.Chrome().PTShellList1->ItemCount(); ++row)
            if (grid->visualRect(grid->model()->index(row, 0)).intersects(grid->viewport()->rect()))
                rows.push_back(row);
        return rows;
    }

    static const TThumbnail* WaitForThumbnail(TfrmMain& w, const QString& name)
    {
        const QModelIndex index = IndexOf(w, name);
        const int row = index.row();
        const TThumbnail* thumbnail = nullptr;
        (void)QTest::qWaitFor([&] {
            thumbnail = w.Chrome().Thumbnails->Find(w.Chrome().PTShellList1->ItemPath(row), w.Chrome().PTShellList1->ItemModified(row));
            return thumbnail != nullptr;
        });
        return thumbnail;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(many_.isValid());
        QVERIFY(WriteFile(Path("a.tqx"), Texture(300, 200, PatternWords(300, 200))));
        QVERIFY(WriteFile(Path("b.tqx"), Texture(7, 5, PatternWords(7, 5))));
        QVERIFY(WriteFile(Path("c.bmp"), Bmp(2, 1, 24, 0, Bytes({0, 0, 0xFF, 0xFF, 0, 0, 0, 0}))));
        QVERIFY(WriteFile(Path("d.tqx"), QByteArray("not a texture at all")));
        const QByteArray big = Texture(256, 256, PatternWords(256, 256));
        for (int i = 0; i < kMany; ++i)
            QVERIFY(WriteFile(many_.filePath(QStringLiteral("t%1.tqx").arg(i, 4, 10, QLatin1Char('0'))), big));
    }

    void toggleByButtonAndCtrlT()
    {
        auto w = OpenWindow(dir_.path());
        QVERIFY(w);
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        QVERIFY(!w->ThumbnailViewShown());
        QVERIFY(grid->isHidden());
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        QVERIFY(w->ThumbnailViewShown());
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->geometry(), w->Chrome().PTShellList1->rect());
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(!w->ThumbnailViewShown());
        QVERIFY(!w->Chrome().ToolBar->btnThumbnails->isChecked());
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        QVERIFY(w->ThumbnailViewShown());
        QVERIFY(w->Chrome().ToolBar->btnThumbnails->isChecked());
    }

    void clickAndKeysShowFilesAsTheDetailsDo()
    {
        auto w = OpenWindow(dir_.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        const QModelIndex a = IndexOf(*w, "a.tqx");
        QVERIFY(a.isValid());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(a).center());
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("a.tqx"));
        QCOMPARE(w->PanelText(0), QString("a.tqx"));
        QCOMPARE(w->Picture().size(), QSize(300, 200));
        // The selected cell is highlighted whole, its margins too, where the others show the base.
        {
            const QImage shot = grid->viewport()->grab().toImage();
            const qreal ratio = shot.devicePixelRatio();
            auto at = [&](const QModelIndex& i) {
                const QPoint p = grid->visualRect(i).topLeft() + QPoint(2, 2);
                return shot.pixelColor(int(p.x() * ratio), int(p.y() * ratio));
            };
            const QModelIndex b = IndexOf(*w, "b.tqx");
            QVERIFY(at(a) != at(b));
            QCOMPARE(at(b), grid->palette().color(QPalette::Base));
        }
        // The grid's own keys move through the same selection, and each file is shown.
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString("b.tqx"));
        QCOMPARE(w->Picture().size(), QSize(7, 5));
        QTest::keyClick(grid, Qt::Key_Right);
        QCOMPARE(w->PanelText(0), QString("c.bmp"));
        QCOMPARE(w->Picture().size(), QSize(2, 1));
        // Back in the details the same row is selected.
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(w->Chrome().PTShellList1->currentIndex().row(), IndexOf(*w, "c.bmp").row());
        // The public calls select in the grid as well.
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        w->Chrome().PTShellList1->SetItemSelected(IndexOf(*w, "b.tqx").row(), true);
        QCOMPARE(grid->currentIndex().row(), IndexOf(*w, "b.tqx").row());
        QCOMPARE(w->Picture().size(), QSize(7, 5));
    }

    void thumbnailsOfTexturesBitmapsAndBrokenFiles()
    {
        auto w = OpenWindow(dir_.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        const TThumbnail* a = WaitForThumbnail(*w, "a.tqx");
        QVERIFY(a);
        QCOMPARE(a->Picture.size(), QSize(128, 85)); // fitted within 128, the aspect kept
        QVERIFY(a->Error.isEmpty());
        const TThumbnail* c = WaitForThumbnail(*w, "c.bmp");
        QVERIFY(c);
        QCOMPARE(c->Picture.size(), QSize(2, 1));
        QCOMPARE(c->Picture.pixelColor(0, 0), QColor(Qt::red));
        const TThumbnail* d = WaitForThumbnail(*w, "d.tqx");
        QVERIFY(d);
        QVERIFY(d->Picture.isNull());
        QVERIFY(!d->Error.isEmpty());
        // The broken file's tooltip names the reason.
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        const QPoint at = grid->visualRect(IndexOf(*w, "d.tqx")).center();
        QHelpEvent help(QEvent::ToolTip, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(d->Error));
        QToolTip::hideText();
    }

    void sizeKeysMakeThumbnailsAgain()
    {
        auto w = OpenWindow(dir_.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(w->Chrome().Thumbnails->Size(), 160);
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(grid, Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(w->Chrome().Thumbnails->Size(), 256);
        const TThumbnail* a = WaitForThumbnail(*w, "a.tqx");
        QVERIFY(a);
        QCOMPARE(a->Picture.size(), QSize(256, 171));
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(grid, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(w->Chrome().Thumbnails->Size(), 64);
        QVERIFY(grid->gridSize().width() < 100);
    }

    void theSizeSliderBesideTheToggle()
    {
        auto w = OpenWindow(dir_.path());
        QVERIFY(w);
        QSlider* slider = w->Chrome().ToolBar->sldThumbnailSize;
        QVERIFY(!slider->isVisible()); // the details view has no thumbnails
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        QTRY_VERIFY(slider->isVisible());
        QVERIFY(slider->x() > w->Chrome().ToolBar->btnThumbnails->x() && slider->x() < w->Chrome().ToolBar->btnRed->x());
        QCOMPARE(w->Chrome().ToolBar->btnThumbnails->width(), w->Chrome().ToolBar->btnThumbnails->sizeHint().width()); // not squeezed for it
        QCOMPARE(slider->value(), 128);
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        struct Step {
            Qt::Key key;
            int size;
        };
        for (const Step step : {Step{Qt::Key_End, 256}, Step{Qt::Key_Home, 64}, Step{Qt::Key_PageUp, 96},
                                Step{Qt::Key_Right, 112}}) {
            QTest::keyClick(slider, step.key);
            QCOMPARE(w->Chrome().Thumbnails->Size(), step.size);
            QCOMPARE(grid->gridSize(), static_cast<TThumbnailDelegate*>(grid->itemDelegate())->CellSize());
        }
        // A position between two sizes takes the nearer one, and the slider shows it.
        slider->setValue(203);
        QCOMPARE(w->Chrome().Thumbnails->Size(), 208);
        QCOMPARE(slider->value(), 208);
        const TThumbnail* a = WaitForThumbnail(*w, "a.tqx");
        QVERIFY(a);
        QCOMPARE(a->Picture.width(), 208); // made at 256 and scaled down: 300 x 200 within 208, give or take a row
        QVERIFY(qAbs(a->Picture.height() - 139) <= 1);
        // The grid's keys move the slider too.
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(slider->value(), 176);
        QTest::keyClick(w.get(), Qt::Key_T, Qt::ControlModifier);
        QTRY_VERIFY(!slider->isVisible());
    }

    void theRestOfTheFolderFollowsTheCellsInViewInBoundedMemory()
    {
        QTemporaryDir cache; // cold, and this test's own
        QVERIFY(cache.isValid());
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        auto w = OpenWindow(many_.path());
        qputenv("XDG_CACHE_HOME", oldCache);
        QVERIFY(w);
        w->resize(1000, 900);
        w->Splitter1->setSizes({100, 800});
        QTRY_VERIFY(w->Chrome().PTShellList1->height() > 600); // laid out before the grid is shown
        // The grid opens on a file in the middle of the folder, at the largest size: 300 thumbnails
        // of 256 KiB are more than the maker keeps.
        w->Chrome().PTShellList1->SetItemSelected(150, true);
        w->Chrome().SetThumbnailSize(256);
        TThumbnailMaker& maker = *w->Chrome().Thumbnails;
        QSignalSpy ready(&maker, &TThumbnailMaker::Ready);
        QSignalSpy taken(&maker, &TThumbnailMaker::Taken);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        const QList<int> inView = RowsInView(*w);
        QVERIFY(inView.size() >= 6);
        QVERIFY(!inView.contains(0));
        QSet<QString> wanted;
        for (int row : inView)
            wanted.insert(w->Chrome().PTShellList1->ItemPath(row));
        // Those are taken first; at most one job per worker, taken while the view was still being
        // laid out, may come before them. The order jobs are taken in, not the order they are ready
        // in: a worker the system holds up finishes late, whatever it took.
        const int first = int(inView.size()) + maker.ThreadCount();
        QTRY_VERIFY_WITH_TIMEOUT(taken.size() >= first, 60000);
        QSet<QString> early;
        for (int i = 0; i < first; ++i)
            early.insert(taken[i][0].toString());
        QVERIFY2(early.contains(wanted), qPrintable(QStringList(early.values()).join(' ')));
        // Then every other file of the folder, without any scrolling.
        QTRY_COMPARE_WITH_TIMEOUT(maker.DecodeCount(), kMany, 120000);
        maker.WaitForDone();
        QCoreApplication::processEvents();
        QSet<QString> made;
        for (const QList<QVariant>& signal : ready)
            made.insert(signal[0].toString());
        QCOMPARE(made.size(), kMany);
        QCOMPARE(RowsInView(*w), inView);
        QVERIFY(maker.HeldKiB() <= maker.MaxHeldKiB());
        QVERIFY(maker.HeldKiB() < kMany * 256);
        // The first files were made first and dropped since; in view again they are made again, from
        // the thumbnail cache.
        const int madeBefore = maker.MadeCount();
        w->Chrome().PTShellList1->ThumbnailGrid()->scrollToTop();
        const QString top = w->Chrome().PTShellList1->ItemPath(0);
        QTRY_VERIFY(maker.Find(top, w->Chrome().PTShellList1->ItemModified(0)) != nullptr);
        QVERIFY(maker.MadeCount() > madeBefore);
        QCOMPARE(maker.DecodeCount(), kMany);
    }

    void theFileCommandsActOnTheGridsSelection()
    {
        QTemporaryDir d;
        for (const char* name : {"a.tqx", "b.tqx", "c.tqx"})
            QVERIFY(WriteFile(d.filePath(name), Texture(7, 5, PatternWords(7, 5))));
        auto w = OpenWindow(d.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        auto click = [&](const char* name) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(IndexOf(*w, name)).center());
            QCOMPARE(w->Chrome().PTShellList1->SelectedFileName(), QString(name));
        };

        // F2 renames the selected file, its editor in place of the name under the picture.
        click("b.tqx");
        QTest::keyClick(grid, Qt::Key_F2);
        auto* editor = grid->findChild<QLineEdit*>();
        QVERIFY(editor);
        QVERIFY(w->Chrome().PTShellList1->IsEditing());
        const QRect cell = grid->visualRect(IndexOf(*w, "b.tqx"));
        QVERIFY(cell.contains(editor->geometry()));
        QVERIFY(editor->geometry().top() > cell.top() + w->Chrome().Thumbnails->Size() / 2);
        editor->selectAll();
        QTest::keyClicks(editor, "renamed.tqx");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFile::exists(d.filePath("renamed.tqx")));
        QVERIFY(!QFile::exists(d.filePath("b.tqx")));

        // F5 reads the folder again at once.
        QVERIFY(WriteFile(d.filePath("new.tqx"), Texture(3, 2, PatternWords(3, 2))));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_F5);
        QVERIFY(IndexOf(*w, "new.tqx").isValid());

        // Delete asks, then moves the grid's selected file to the trash.
        click("a.tqx");
        QString question;
        QTimer::singleShot(0, this, [&question] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                question = box->text();
                box->button(QMessageBox::Yes)->click();
            }
        });
        QTest::keyClick(grid, Qt::Key_Delete);
        QCOMPARE(question, QString("Move \"a.tqx\" to the trash?"));
        QVERIFY(!QFile::exists(d.filePath("a.tqx")));
        QVERIFY(!IndexOf(*w, "a.tqx").isValid());

        // The context menu is that of the cell under the pointer.
        const QPoint at = grid->visualRect(IndexOf(*w, "c.tqx")).center();
        QStringList items;
        QTimer::singleShot(0, this, [&items] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions()) {
                items << action->text();
                if (action->text() == "Copy &Path")
                    action->trigger();
            }
            menu->close();
        });
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid->viewport(), &menuEvent);
        QVERIFY(items.contains("Re&name"));
        QVERIFY(items.contains("Move to &Trash"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QDir::toNativeSeparators(d.filePath("c.tqx")));
    }

    void aChangedFileGetsANewThumbnail()
    {
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("x.tqx"), Texture(40, 20, PatternWords(40, 20))));
        auto w = OpenWindow(dir.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        const TThumbnail* before = WaitForThumbnail(*w, "x.tqx");
        QVERIFY(before);
        QCOMPARE(before->Picture.size(), QSize(40, 20));
        QVERIFY(WriteFile(dir.filePath("x.tqx"), Texture(10, 30, PatternWords(10, 30))));
        QFile f(dir.filePath("x.tqx"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        f.close();
        w->Chrome().PTShellList1->Refresh();
        const TThumbnail* after = WaitForThumbnail(*w, "x.tqx");
        QVERIFY(after);
        QCOMPARE(after->Picture.size(), QSize(10, 30));
    }

    void theDesktopCacheIsWrittenReusedAndRemade()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("y.tqx");
        QVERIFY(WriteFile(path, Texture(300, 100, PatternWords(300, 100))));
        const QString uri = QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
        const QString cached = qEnvironmentVariable("XDG_CACHE_HOME") + "/thumbnails/normal/" +
                               QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex() + ".png";
        QDateTime written;
        {
            auto w = OpenWindow(dir.path());
            QVERIFY(w);
            QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
            QVERIFY(WaitForThumbnail(*w, "y.tqx"));
            QCOMPARE(w->Chrome().Thumbnails->DecodeCount(), 1);
            const QImage png(cached);
            QCOMPARE(png.size(), QSize(128, 43));
            QCOMPARE(png.text("Thumb::URI"), uri);
            QCOMPARE(png.text("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
            QCOMPARE(QFileInfo(cached).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QCOMPARE(QFileInfo(QFileInfo(cached).path()).permissions() & 0x7077,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            written = QFileInfo(cached).lastModified();
            w->Chrome().ToolBar->btnThumbnails->click();
        }
        {
            // Another window finds it without decoding.
            auto w = OpenWindow(dir.path());
            QVERIFY(w);
            QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
            const TThumbnail* t = WaitForThumbnail(*w, "y.tqx");
            QVERIFY(t);
            QCOMPARE(t->Picture.size(), QSize(128, 43));
            QCOMPARE(w->Chrome().Thumbnails->DecodeCount(), 0);
            QCOMPARE(QFileInfo(cached).lastModified(), written);
            // A file changed since is made again, and its entry with it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const QDateTime later = QDateTime::currentDateTime().addSecs(10);
            QVERIFY(f.setFileTime(later, QFileDevice::FileModificationTime));
            f.close();
            w->Chrome().PTShellList1->Refresh();
            QVERIFY(WaitForThumbnail(*w, "y.tqx"));
            QCOMPARE(w->Chrome().Thumbnails->DecodeCount(), 1);
            QCOMPARE(QImage(cached).text("Thumb::MTime"), QString::number(later.toSecsSinceEpoch()));
        }
    }

    void leavingAFolderDropsItsWork()
    {
        auto w = OpenWindow(many_.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        w->resize(1000, 900);
        // Ask for every thumbnail of the folder, then leave it at once.
        for (int i = 0; i < w->Chrome().PTShellList1->ItemCount(); ++i)
            w->Chrome().Thumbnails->Find(w->Chrome().PTShellList1->ItemPath(i), w->Chrome().PTShellList1->ItemModified(i));
        const int before = w->Chrome().Thumbnails->MadeCount();
        w->Chrome().PTShellCombo1->Navigate(dir_.path());
        w->Chrome().Thumbnails->WaitForDone();
        QCoreApplication::processEvents();
        QVERIFY2(w->Chrome().Thumbnails->MadeCount() - before < kMany / 2,
                 qPrintable(QString::number(w->Chrome().Thumbnails->MadeCount() - before)));
        // The new folder's thumbnails still come.
        QVERIFY(WaitForThumbnail(*w, "b.tqx"));
    }

    void theEventLoopStaysResponsiveWhileAFolderIsThumbnailed()
    {
        auto w = OpenWindow(many_.path());
        QVERIFY(w);
        QTest::mouseClick(w->Chrome().ToolBar->btnThumbnails, Qt::LeftButton);
        // Event-loop probe: a 10 ms timer, its longest gap while the grid is scrolled through.
        QElapsedTimer clock;
        clock.start();
        qint64 last = clock.elapsed();
        qint64 worst = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            worst = std::max(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        probe.start();
        QListView* grid = w->Chrome().PTShellList1->ThumbnailGrid();
        for (int step = 0; step < 20; ++step) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() * step / 19);
            QTest::qWait(25);
        }
        probe.stop();
        // Not a speed figure (the benchmarks time the window): a window that made its thumbnails
        // itself would stand still for the whole screenful of textures it scrolls past, seconds
        // here; a busy machine's scheduling alone stays well under this.
        QVERIFY2(worst < 1000, qPrintable(QString::number(worst)));
    }
};

int main(int argc, char** argv)
{
    // The thumbnail cache of these tests is their own.
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    QTemporaryDir data; // and so is the trash
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    TApplication app(argc, argv);
    ThumbnailViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "ThumbnailViewTest.moc"
