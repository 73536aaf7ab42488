// The program's artwork as the window uses it: every picture at both densities, and the style's
// extension button drawn from it.

#include <QApplication>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "Resources.h"
#include "ViewerStyle.h"

class ArtworkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { InitResources(); }

    void everyPictureAtItsSizeAndTwice_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        for (const char* glyph : {"save", "config", "about", "compare", "convert-folder", "more", "landscape",
                                  "channels", "stopwatch"})
            QTest::newRow(glyph) << QStringLiteral("glyphs/") + QLatin1String(glyph) << QSize(16, 16);
        QTest::newRow("MAINICON") << QStringLiteral("MAINICON") << QSize(256, 256);
        QTest::newRow("XTQX") << QStringLiteral("XTQX") << QSize(256, 256);
        QTest::newRow("HAND") << QStringLiteral("HAND") << QSize(32, 32);
        QTest::newRow("about/banner") << QStringLiteral("about/banner") << QSize(58, 107);
    }
    void everyPictureAtItsSizeAndTwice()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QList<QSize> sizes = ArtworkIcon(name).availableSizes();
        QCOMPARE(sizes.size(), 2);
        QVERIFY(sizes.contains(size));
        QVERIFY(sizes.contains(size * 2));
        // A screen of twice the density gets the large picture, not the small one scaled.
        QCOMPARE(ArtworkIcon(name).pixmap(size, 2.0).size(), size * 2);
    }

    // The icon's files are read when it is first drawn: drawn, measured and greyed as any icon of
    // their pixmaps would be, and its copies share one reading.
    void drawnAsTheIconOfItsPixmaps()
    {
        const QIcon ours = ArtworkIcon(u"glyphs/save");
        QIcon pixmaps;
        pixmaps.addFile(QStringLiteral(":/glyphs/save.png"));
        pixmaps.addFile(QStringLiteral(":/glyphs/save@2x.png"));
        QVERIFY(!ours.isNull());
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
            for (const qreal ratio : {1.0, 2.0})
                for (const QSize size : {QSize(8, 8), QSize(16, 16), QSize(24, 24), QSize(64, 64)}) {
                    QCOMPARE(ours.pixmap(size, ratio, mode).toImage(), pixmaps.pixmap(size, ratio, mode).toImage());
                    QCOMPARE(ours.actualSize(size, mode), pixmaps.actualSize(size, mode));
                }
        QVERIFY(ours.pixmap(QSize(16, 16), QIcon::Disabled).toImage() != ours.pixmap(QSize(16, 16)).toImage());

        QImage drawn(QSize(20, 20), QImage::Format_ARGB32_Premultiplied);
        QImage expected = drawn;
        drawn.fill(Qt::transparent);
        expected.fill(Qt::transparent);
        const QIcon copy = ours; // before it was read
        {
            QPainter painter(&drawn);
            copy.paint(&painter, QRect(2, 2, 16, 16));
        }
        {
            QPainter painter(&expected);
            pixmaps.paint(&painter, QRect(2, 2, 16, 16));
        }
        QCOMPARE(drawn, expected);
    }

    void programAndDocumentIconsKeepTheirDrawings()
    {
        for (const char* name : {"MAINICON", "XTQX"}) {
            QFile svg(ArtworkSvgPath(QString::fromLatin1(name)));
            QVERIFY2(svg.open(QIODevice::ReadOnly), name);
            QVERIFY(svg.readAll().contains("<svg"));
        }
    }

    void theToolBarsExtensionButtonIsDrawnFromTheArtwork()
    {
        auto* style = new TViewerStyle;
        QApplication::setStyle(style); // as the program's start does; the application takes it
        const QIcon ours = style->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QCOMPARE(ours.availableSizes(), ArtworkIcon(u"glyphs/more").availableSizes());
        QVERIFY(!style->standardIcon(QStyle::SP_DirIcon).isNull()); // the rest is the platform style's

        QToolBar bar;
        bar.addAction(QStringLiteral("one"));
        const auto* extension = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(extension);
        QCOMPARE(extension->icon().cacheKey(), ours.cacheKey());
    }
};

QTEST_MAIN(ArtworkTest)
#include "ArtworkTest.moc"
