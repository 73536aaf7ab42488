#include <QTest>

#include "FsPath.h"

class FsPathTest : public QObject {
    Q_OBJECT
private slots:
    // Every file name's bytes come back from the text they are shown and handled as: UTF-8 names as
    // Qt spells them, any other byte kept as its own escape and shown as the replacement character.
    void namesKeepTheirBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("a.tqx") << QStringLiteral("a.tqx");
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9.tqx") << QStringLiteral("caf\u00e9.tqx");
        QTest::newRow("four-byte utf-8") << QByteArray("\xf0\x9f\x98\x80.bmp") << QString::fromUtf8("\xf0\x9f\x98\x80.bmp");
        // A character whose pair's low half lies where escapes do (U+C2082: D8C8 DC82).
        QTest::newRow("pair ending in DC82") << QByteArray("\xf3\x82\x82\x82.tqx") << QString::fromUtf8("\xf3\x82\x82\x82.tqx");
        QTest::newRow("latin-1") << QByteArray("caf\xe9.tqx") << QStringLiteral("caf\ufffd.tqx");
        QTest::newRow("cut sequence") << QByteArray("a\xc3") << QStringLiteral("a\ufffd");
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\ufffd\ufffd");
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xbf") << QStringLiteral("\ufffd\ufffd\ufffd");
        QTest::newRow("above U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << QStringLiteral("\ufffd\ufffd\ufffd\ufffd");
        QTest::newRow("valid around invalid") << QByteArray("\xc3\xa9\xff\xc3\xa9") << QStringLiteral("\u00e9\ufffd\u00e9");
    }
    void namesKeepTheirBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = DecodeName(bytes);
        QCOMPARE(EncodeName(name), bytes);
        QCOMPARE(DisplayName(name), shown);
        QCOMPARE(QByteArray::fromStdString(ToFsPath(name).native()), bytes);
        QCOMPARE(FromFsPath(std::filesystem::path(bytes.toStdString())), name);
        // A file:// URL carries the bytes as they are, as other programs' URLs of the file do.
        const QUrl url = UrlOfPath(QStringLiteral("/tmp/") + name);
        QCOMPARE(url.toEncoded(), "file:///tmp/" + bytes.toPercentEncoding("/"));
        QCOMPARE(PathOfUrl(url), QStringLiteral("/tmp/") + name);
    }
};

QTEST_APPLESS_MAIN(FsPathTest)
#include "FsPathTest.moc"
