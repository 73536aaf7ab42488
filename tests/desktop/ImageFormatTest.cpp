// A Qt program of our own reading and writing textures through the installed-style image-format
// plugin (QT_PLUGIN_PATH points at the build's plugin folder), against what tqxconv writes.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "TextureBytes.h"
#include "TextureReader.h"
#include "TextureWords.h"

// What the program holds through operator new (containers, the plugin's buffers; a QImage's pixels
// are malloc'ed and not counted): the bytes taken and not given back, and the most since ResetPeak.
namespace heap {
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
constexpr std::size_t kPrefix = alignof(std::max_align_t); // each block's size, kept in front of it

std::int64_t ResetPeak()
{
    peak = live.load();
    return peak;
}
} // namespace heap

void* operator new(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + heap::kPrefix));
    if (block == nullptr)
        throw std::bad_alloc();
    std::memcpy(block, &size, sizeof size);
    const std::int64_t now = heap::live += std::int64_t(size);
    for (std::int64_t seen = heap::peak; now > seen && !heap::peak.compare_exchange_weak(seen, now);) {
    }
    return block + heap::kPrefix;
}

void operator delete(void* p) noexcept
{
    if (p == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(p) - heap::kPrefix;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    heap::live -= std::int64_t(size);
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

QString Tqxconv() { return QStringLiteral(TQXCONV_PATH); }

// Runs tqxconv; its standard output, or a failure.
QByteArray RunTqxconv(const QStringList& args)
{
    QProcess process;
    process.start(Tqxconv(), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        qWarning() << "tqxconv" << args << "failed:" << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// The expected alpha of a word for the sample layouts, written out per layout.
int ExpectedAlpha(const QString& layout, quint16 word)
{
    if (layout == "5-5-5-1")
        return (word & 0x8000) ? 255 : 0;
    if (layout == "4-4-4-4")
        return (word >> 12) * 17;
    return 255;
}

// The pixel words at the end of a sample file (nothing follows them in the samples).
QVector<quint16> TrailingWords(const QByteArray& file, int count)
{
    QVector<quint16> words(count);
    const auto* end = reinterpret_cast<const quint8*>(file.constData() + file.size());
    const quint8* start = end - 2 * qsizetype(count);
    for (int i = 0; i < count; ++i)
        words[i] = quint16(start[2 * i] | start[2 * i + 1] << 8);
    return words;
}

QImage ReadTexture(QIODevice* device, QSize scaled = {})
{
    QImageReader reader(device, "tqx");
    if (scaled.isValid())
        reader.setScaledSize(scaled);
    return reader.read();
}

// A sequential device of the test's own, as a pipe or a network reply is: each read gives at most
// `piece` bytes, and with `waits` nothing at all until waitForReadyRead has been called.
class TrickleDevice : public QIODevice {
public:
    TrickleDevice(QByteArray data, qint64 piece, bool waits) : data_(std::move(data)), piece_(piece), waits_(waits)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return (ready_ ? data_.size() - at_ : 0) + QIODevice::bytesAvailable(); }
    bool waitForReadyRead(int) override
    {
        ready_ = true;
        return at_ < data_.size();
    }
    // The bytes read from it so far.
    qint64 Consumed() const { return at_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (!ready_)
            return 0;
        const qint64 n = std::min({maxSize, piece_, qint64(data_.size()) - at_});
        if (n <= 0)
            return at_ >= data_.size() ? -1 : 0;
        std::memcpy(data, data_.constData() + at_, std::size_t(n));
        at_ += n;
        ready_ = !waits_;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 piece_;
    bool waits_;
    bool ready_ = !waits_;
    qint64 at_ = 0;
};

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ImageFormatTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY2(QImageReader::supportedImageFormats().contains("tqx"), "the plugin is not found");
        QVERIFY(QImageReader::supportedMimeTypes().contains("image/x-tqx"));
        QVERIFY(QImageWriter::supportedImageFormats().contains("tqx"));
    }

    void readsEverySampleAsTqxconvWrites_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("layout");
        QTest::newRow("5-6-5-0") << "gradient-565" << "5-6-5-0";
        QTest::newRow("5-5-5-1") << "grid-5551" << "5-5-5-1";
        QTest::newRow("4-4-4-4") << "rings-4444" << "4-4-4-4";
        QTest::newRow("version 0 with extra block") << "v0-extra-565" << "5-6-5-0";
        QTest::newRow("version 0") << "v0-plain-565" << "5-6-5-0";
    }
    void readsEverySampleAsTqxconvWrites()
    {
        QFETCH(QString, name);
        QFETCH(QString, layout);
        const QString texture = QStringLiteral(SAMPLES_DIR "/") + name + ".tqx";
        const QString bmp = dir_.filePath(name + ".bmp");
        RunTqxconv({"-q", "-o", bmp, texture});
        const QImage expected(bmp, "BMP");
        QVERIFY(!expected.isNull());

        QImageReader reader(texture); // format told by the name
        QCOMPARE(reader.format(), QByteArray("tqx"));
        QCOMPARE(reader.size(), expected.size());
        QCOMPARE(reader.subType(), layout.toLatin1());
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.size(), expected.size());
        QCOMPARE(image.hasAlphaChannel(), layout.endsWith("-0") == false);

        const QVector<quint16> words = TrailingWords(FileBytes(texture), image.width() * image.height());
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb got = image.pixel(x, y);
                const QRgb want = expected.pixel(x, y);
                const int alpha = ExpectedAlpha(layout, words[y * image.width() + x]);
                if (qRed(got) != qRed(want) || qGreen(got) != qGreen(want) || qBlue(got) != qBlue(want) ||
                    qAlpha(got) != alpha)
                    QFAIL(qPrintable(QString("pixel %1,%2: got %3, want colour %4 alpha %5")
                                         .arg(x).arg(y).arg(got, 8, 16).arg(want & 0xFFFFFF, 6, 16).arg(alpha)));
            }
    }

    // Recognised by its contents: a file without the extension, and a texture in memory.
    void recognisesTexturesByTheirHeader()
    {
        const QString copy = dir_.filePath("texture-without-extension");
        QFile::remove(copy);
        QVERIFY(QFile::copy(SAMPLES_DIR "/grid-5551.tqx", copy));
        QImageReader reader(copy);
        QCOMPARE(reader.format(), QByteArray("tqx"));
        QCOMPARE(reader.read().size(), QSize(128, 128));

        QByteArray bytes = FileBytes(SAMPLES_DIR "/rings-4444.tqx");
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(QImageReader::imageFormat(&buffer), QByteArray("tqx"));
        QCOMPARE(buffer.pos(), 0);
        QCOMPARE(QImage::fromData(bytes).size(), QSize(128, 96));

        QByteArray bmp = FileBytes(dir_.filePath("gradient-565.bmp"));
        QBuffer other(&bmp);
        QVERIFY(other.open(QIODevice::ReadOnly));
        QVERIFY(QImageReader::imageFormat(&other) != "tqx");
    }

    // Pipes and network replies: sequential, a few bytes a read, or nothing until waited for. Read
    // with the format named and by contents alone, as the same picture as from the file.
    void readsSequentialDevicesInSmallReads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("piece");
        QTest::addColumn<bool>("waits");
        QTest::addColumn<bool>("named");
        for (const char* name : {"grid-5551", "v0-extra-565"})
            for (bool waits : {false, true})
                for (bool named : {true, false})
                    QTest::addRow("%s, 5 bytes a read%s, %s", name, waits ? " after waiting" : "",
                                  named ? "format named" : "by contents")
                        << QString(name) << 5 << waits << named;
    }
    void readsSequentialDevicesInSmallReads()
    {
        QFETCH(QString, name);
        QFETCH(int, piece);
        QFETCH(bool, waits);
        QFETCH(bool, named);
        const QString path = QStringLiteral(SAMPLES_DIR "/") + name + ".tqx";
        const QImage expected(path);
        QVERIFY(!expected.isNull());
        TrickleDevice device(FileBytes(path), piece, waits);
        QImageReader reader(&device, named ? QByteArray("tqx") : QByteArray());
        if (!named)
            QCOMPARE(reader.format(), QByteArray("tqx"));
        QCOMPARE(reader.size(), expected.size());
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image, expected);
    }

    // A texture of 2 MiB through a sequential device is decoded as it comes: the plugin holds no
    // more than a piece and a row of it at a time, reads not a byte past it, and a stream cut short
    // gives no picture (not one half filled).
    void streamsAreDecodedAsTheyCome()
    {
        fixtures::TextureFile texture;
        texture.width = 1024;
        texture.height = 1024;
        for (int i = 0; i < 1024 * 1024; ++i)
            texture.words.push_back(quint16(i * 40503 + 12345));
        const QByteArray bytes = QByteArray::fromStdString(texture.Bytes());
        QByteArray file = bytes;
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QImage expected = ReadTexture(&buffer);
        QVERIFY(!expected.isNull());
        for (const QSize scaled : {QSize(), QSize(100, 60)}) {
            TrickleDevice stream(bytes + QByteArray(4096, '\x5A'), 1 << 20, false);
            QImageReader reader(&stream, "tqx");
            if (scaled.isValid())
                reader.setScaledSize(scaled);
            const std::int64_t before = heap::ResetPeak();
            const QImage image = reader.read();
            const std::int64_t held = heap::peak - before;
            QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
            qInfo("%s: at most %lld bytes held while %lld streamed through", scaled.isValid() ? "scaled" : "whole",
                  static_cast<long long>(held), static_cast<long long>(bytes.size()));
            QVERIFY2(held <= 256 * 1024, qPrintable(QString::number(held)));
            QCOMPARE(stream.Consumed(), qint64(bytes.size()));
            if (!scaled.isValid())
                QCOMPARE(image, expected);
            else
                QCOMPARE(image.size(), scaled);
        }
        TrickleDevice cut(bytes.left(bytes.size() - 1), 1 << 20, false);
        QVERIFY(ReadTexture(&cut).isNull());
    }

    // A picture of blocks of one colour each, scaled to one pixel a block, is exactly the blocks;
    // a partly transparent block mixes only its opaque colour.
    void scaledSizeGivesTheMeanOfEachBox()
    {
        fixtures::TextureFile texture;
        texture.width = 8;
        texture.height = 4;
        texture.redBits = 5, texture.greenBits = 5, texture.blueBits = 5, texture.alphaBits = 1;
        const quint16 red = 0xFC00, blue = 0x801F, clear = 0x03E0; // clear: green, transparent
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                texture.words.push_back(x < 4 ? red : (y % 2 == 0 ? blue : clear));
        QByteArray bytes = QByteArray::fromStdString(texture.Bytes());
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QImage image = ReadTexture(&buffer, QSize(2, 1));
        QCOMPARE(image.size(), QSize(2, 1));
        QCOMPARE(image.pixel(0, 0), qRgba(0xF8, 0, 0, 255));
        QCOMPARE(image.pixel(1, 0), qRgba(0, 0, 0xF8, 128));

        // Larger than the texture: still the asked size.
        QVERIFY(buffer.seek(0));
        QCOMPARE(ReadTexture(&buffer, QSize(16, 2)).size(), QSize(16, 2));
    }

    // The format told before reading is the format read, for every kind of content: with an alpha
    // channel exactly when the layout has alpha bits. A texture whose alpha bits are all 0 is opaque
    // in it, every alpha 255, whole or scaled, from a seekable device or a stream.
    void imageFormatIsTheFormatRead_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<quint16>("mask"); // every word and-ed with it: 0x7FFF clears 5-5-5-1's alpha bit
        QTest::addColumn<int>("format"); // a QImage::Format
        QTest::addColumn<bool>("opaque");
        const int rgba = QImage::Format_RGBA8888, rgbx = QImage::Format_RGBX8888;
        QTest::newRow("5-6-5-0") << "5-6-5-0" << quint16(0xFFFF) << rgbx << true;
        QTest::newRow("5-5-5-1, some alpha") << "5-5-5-1" << quint16(0xFFFF) << rgba << false;
        QTest::newRow("5-5-5-1, all clear") << "5-5-5-1" << quint16(0x7FFF) << rgba << true;
        QTest::newRow("4-4-4-4, some alpha") << "4-4-4-4" << quint16(0xFFFF) << rgba << false;
        QTest::newRow("4-4-4-4, all clear") << "4-4-4-4" << quint16(0x0FFF) << rgba << true;
        QTest::newRow("3-3-2-8, all clear") << "3-3-2-8" << quint16(0x00FF) << rgba << true;
    }
    void imageFormatIsTheFormatRead()
    {
        QFETCH(QString, layout);
        QFETCH(quint16, mask);
        QFETCH(int, format);
        QFETCH(bool, opaque);
        const QStringList bits = layout.split('-');
        fixtures::TextureFile texture;
        texture.width = 12;
        texture.height = 6;
        texture.redBits = bits[0].toInt(), texture.greenBits = bits[1].toInt();
        texture.blueBits = bits[2].toInt(), texture.alphaBits = bits[3].toInt();
        for (int i = 0; i < 72; ++i)
            texture.words.push_back(quint16((i * 40503 + 12345) & mask));
        const QByteArray bytes = QByteArray::fromStdString(texture.Bytes());
        for (const QSize scaled : {QSize(), QSize(5, 3)})
            for (bool stream : {false, true}) {
                const QString where = QStringLiteral("%1, %2").arg(scaled.isValid() ? "scaled" : "whole",
                                                                   stream ? "stream" : "buffer");
                QByteArray copy = bytes;
                QBuffer buffer(&copy);
                QVERIFY(buffer.open(QIODevice::ReadOnly));
                TrickleDevice trickle(bytes, 7, false);
                QImageReader reader(stream ? static_cast<QIODevice*>(&trickle) : &buffer, "tqx");
                if (scaled.isValid())
                    reader.setScaledSize(scaled);
                QCOMPARE(int(reader.imageFormat()), format);
                const QImage image = reader.read();
                QVERIFY2(!image.isNull(), qPrintable(where));
                QCOMPARE(int(image.format()), format);
                bool allOpaque = true;
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        allOpaque = allOpaque && qAlpha(image.pixel(x, y)) == 255;
                QVERIFY2(allOpaque == opaque, qPrintable(where));
            }
    }

    // Layouts whose counts do not add up to 16 read as the viewer reads them: its colour
    // (TextureReader::ReadRows) and its alpha plane (ReadAlphaPlane), with alpha only where that
    // plane can hold any. Only layouts that fit a word are recognised by their contents alone.
    void readsOddLayoutsAsTheViewer_data()
    {
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha");
        QTest::addColumn<bool>("plausible");
        constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
        QTest::newRow("4-4-4-2") << 4 << 4 << 4 << 2 << true;
        QTest::newRow("3-3-2-4") << 3 << 3 << 2 << 4 << true;
        QTest::newRow("0-0-0-16") << 0 << 0 << 0 << 16 << false; // no colour bit
        QTest::newRow("5-5-5-4") << 5 << 5 << 5 << 4 << false;
        QTest::newRow("5-6-5-1") << 5 << 6 << 5 << 1 << false;
        QTest::newRow("8-8-8-8") << 8 << 8 << 8 << 8 << false;
        QTest::newRow("int32 extremes") << kMax << kMax << kMax << kMin << false;
    }
    void readsOddLayoutsAsTheViewer()
    {
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha);
        QFETCH(bool, plausible);
        fixtures::TextureFile texture;
        texture.width = 16;
        texture.height = 16;
        texture.redBits = red, texture.greenBits = green, texture.blueBits = blue, texture.alphaBits = alpha;
        for (int i = 0; i < 256; ++i)
            texture.words.push_back(quint16(i * 40503 + 12345));
        const QString path = dir_.filePath(QStringLiteral("odd-%1-%2-%3-%4.tqx").arg(red).arg(green).arg(blue).arg(alpha));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(texture.Bytes()));
        out.close();

        tqx::TextureReader viewer(QFile::encodeName(path).toStdString());
        std::vector<std::uint8_t> bgr(16 * 16 * 3), plane(16 * 16);
        viewer.ReadRows(0, 16, bgr.data(), 16 * 3);
        tqx::ReadAlphaPlane(viewer, plane.data(), 16);

        // canRead() is the one recognition rule whether the format was named or not; a texture it
        // finds implausible is still read when the format is named. (Qt confirms a format guessed
        // from the file's suffix with canRead(), so by its name alone such a file is not read.)
        QImageReader reader(path, "tqx");
        QCOMPARE(reader.canRead(), plausible);
        QCOMPARE(QImage(path).isNull(), !plausible);
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(image.hasAlphaChannel(), tqx::HasAlpha(viewer.Channels()));
        for (int i = 0; i < 256; ++i) {
            const QRgb got = image.pixel(i % 16, i / 16);
            const QRgb want = qRgba(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i], plane[std::size_t(i)]);
            if (got != want)
                QFAIL(qPrintable(QString("pixel %1: got %2, want %3").arg(i).arg(got, 8, 16).arg(want, 8, 16)));
        }

        QByteArray bytes = FileBytes(path);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(QImageReader::imageFormat(&buffer) == "tqx", plausible);
        QVERIFY(buffer.seek(0));
        QCOMPARE(ReadTexture(&buffer).size(), QSize(16, 16)); // told the format: read
    }

    void writesTexturesTqxconvReads_data()
    {
        QTest::addColumn<QByteArray>("subType");
        QTest::addColumn<QString>("layout");
        QTest::newRow("default") << QByteArray() << "5-6-5-0";
        QTest::newRow("4-4-4-4") << QByteArray("4-4-4-4") << "4-4-4-4";
        QTest::newRow("5-5-5-1") << QByteArray("5-5-5-1") << "5-5-5-1";
    }
    void writesTexturesTqxconvReads()
    {
        QFETCH(QByteArray, subType);
        QFETCH(QString, layout);
        QImage picture(7, 3, QImage::Format_ARGB32);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x)
                picture.setPixel(x, y, qRgba(x * 36, y * 120, 255 - x * 30, x % 2 ? 255 : 0));
        const QString path = dir_.filePath("written-" + layout + ".tqx");
        QImageWriter writer(path, "tqx");
        if (!subType.isEmpty())
            writer.setSubType(subType);
        QVERIFY2(writer.write(picture), qPrintable(writer.errorString()));

        QCOMPARE(RunTqxconv({"--info", path}).trimmed(),
                 (path + ": 7 x 3, 16-bit (" + layout + "), version 1").toUtf8());
        // The bytes tqxconv encodes from the same picture.
        const QString png = dir_.filePath("written-" + layout + ".png");
        QVERIFY(picture.save(png, "PNG"));
        const QString encoded = dir_.filePath("encoded-" + layout + ".tqx");
        RunTqxconv({"-q", "--encode", layout, "-o", encoded, png});
        QCOMPARE(FileBytes(path), FileBytes(encoded));
        const QString bmp = dir_.filePath("written-" + layout + ".bmp");
        RunTqxconv({"-q", "-o", bmp, path});
        const QImage decoded(bmp, "BMP");
        const QImage back(path);
        QCOMPARE(back.size(), QSize(7, 3));
        const QStringList bits = layout.split('-');
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                const QRgb in = picture.pixel(x, y);
                const auto top = [](int value, int n) { return value & (0xFF << (8 - n)) & 0xFF; };
                const QRgb want = qRgb(top(qRed(in), bits[0].toInt()), top(qGreen(in), bits[1].toInt()),
                                       top(qBlue(in), bits[2].toInt()));
                QCOMPARE(decoded.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF);
                QCOMPARE(back.pixel(x, y) & 0xFFFFFF, want & 0xFFFFFF);
                if (bits[3] != "0")
                    QCOMPARE(qAlpha(back.pixel(x, y)), qAlpha(in));
            }
    }

    // A layout the encoder cannot take, or a picture no texture can hold: nothing is written.
    void refusesWhatCannotBeWritten_data()
    {
        QTest::addColumn<QByteArray>("subType");
        QTest::addColumn<QSize>("size");
        QTest::newRow("layout 9-9-9-9") << QByteArray("9-9-9-9") << QSize(2, 2);
        QTest::newRow("70000 x 1") << QByteArray() << QSize(70000, 1);
        QTest::newRow("1 x 65536, 4-4-4-4") << QByteArray("4-4-4-4") << QSize(1, 65536);
    }
    void refusesWhatCannotBeWritten()
    {
        QFETCH(QByteArray, subType);
        QFETCH(QSize, size);
        QByteArray out;
        QBuffer buffer(&out);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QImageWriter writer(&buffer, "tqx");
        if (!subType.isEmpty())
            writer.setSubType(subType);
        QImage picture(size, QImage::Format_RGB32);
        QVERIFY(!picture.isNull());
        picture.fill(Qt::red);
        QVERIFY(!writer.write(picture));
        QCOMPARE(out.size(), 0);
    }

    void badTexturesFailCleanly()
    {
        const QDir bad(KNOWN_BAD_DIR);
        const QStringList names = bad.entryList(QDir::Files);
        QVERIFY(!names.isEmpty());
        for (const QString& name : names) {
            const QString path = bad.filePath(name);
            QByteArray bytes = FileBytes(path);
            QBuffer buffer(&bytes);
            QVERIFY(buffer.open(QIODevice::ReadOnly));
            QVERIFY2(QImageReader::imageFormat(&buffer) != "tqx", qPrintable(name));
            if (name.startsWith("counts-")) // no layout, but a texture the viewer reads
                continue;
            QVERIFY2(QImage(path).isNull(), qPrintable(name));
            QVERIFY(buffer.seek(0));
            QVERIFY2(ReadTexture(&buffer, QSize(1, 1)).isNull(), qPrintable(name));
            TrickleDevice stream(bytes, 5, false);
            QVERIFY2(ReadTexture(&stream).isNull(), qPrintable(name));
        }
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(ImageFormatTest)
#include "ImageFormatTest.moc"
