// The one recognition rule (texture/TextureSignature.h) against every door that states it, each
// evaluated as that door's own program reads its language: the MIME type's magic as GLib's xdgmime
// matches it (parsed from settings/data/tqxviewer-tqx.xml), the WIC patterns as bytes under masks,
// GIMP's magic string as GIMP's file_check_magic_list reads it, the gdk-pixbuf loader's signature
// (taken from the built loader's fill_info) as gdk-pixbuf's format check reads it, and the Qt
// plugin's canRead on a QBuffer, and file(1)'s magic (settings/data/tqx.magic) as file(1) itself
// reads it. One table of files: textures of every shape, and near misses.
// Where a door's language cannot state part of the rule, the row names that door and says why.

// GLib's headers before Qt's, whose keyword macros (signals) they would meet otherwise.
#ifdef TQX_PIXBUF_LOADER
#include <dlfcn.h>
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#endif

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TextureBytes.h"
#include "TextureFormat.h"
#include "TextureSignature.h"
#include "TqxImageHandler.h"

namespace {

using Bytes = QByteArray;

const std::uint8_t* Data(const Bytes& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.constData()); }

Bytes FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

// --- The MIME type's magic, as xdgmime matches it -------------------------------------------------

struct MimeMatch {
    std::vector<std::uint8_t> Value, Mask;
    std::uint32_t First = 0, Last = 0; // offsets, inclusive
    std::vector<MimeMatch> Children;
};

std::uint32_t Number(const QString& text, bool* ok)
{
    return text.toUInt(ok, 0); // decimal, 0x hexadecimal or 0 octal, as update-mime-database reads them
}

std::vector<std::uint8_t> Little(std::uint32_t v, int size)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < size; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
    return out;
}

// The <match> at the reader's position, with its children; a type this test does not read fails.
MimeMatch ReadMatch(QXmlStreamReader& xml, QString* error)
{
    MimeMatch match;
    const auto attributes = xml.attributes();
    const QString type = attributes.value("type").toString();
    const int size = type == "little32" ? 4 : type == "little16" ? 2 : type == "byte" ? 1 : 0;
    if (size == 0)
        *error = "match type " + type + " is not read by this test";
    bool ok = true;
    const QStringList offsets = attributes.value("offset").toString().split(':');
    match.First = Number(offsets.front(), &ok);
    match.Last = offsets.size() > 1 ? Number(offsets.back(), &ok) : match.First;
    match.Value = Little(Number(attributes.value("value").toString(), &ok), size);
    match.Mask = attributes.hasAttribute("mask") ? Little(Number(attributes.value("mask").toString(), &ok), size)
                                                 : std::vector<std::uint8_t>(std::size_t(size), 0xFF);
    if (!ok)
        *error = "a number of a match does not read";
    while (xml.readNextStartElement())
        match.Children.push_back(ReadMatch(xml, error));
    return match;
}

std::vector<MimeMatch> ReadMagic(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = "cannot open " + path;
        return {};
    }
    QXmlStreamReader xml(&file);
    std::vector<MimeMatch> magic;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"magic")
            while (xml.readNextStartElement())
                magic.push_back(ReadMatch(xml, error));
    }
    if (xml.hasError())
        *error = xml.errorString();
    if (magic.empty())
        *error = "no <magic> in " + path;
    return magic;
}

bool MimeMatches(const MimeMatch& match, const Bytes& bytes)
{
    bool here = false;
    for (std::uint32_t at = match.First; at <= match.Last && !here; ++at) {
        if (std::size_t(at) + match.Value.size() > std::size_t(bytes.size()))
            return false;
        here = true;
        for (std::size_t j = 0; j < match.Value.size(); ++j)
            here = here && (Data(bytes)[at + j] & match.Mask[j]) == (match.Value[j] & match.Mask[j]);
    }
    if (!here)
        return false;
    if (match.Children.empty())
        return true;
    for (const MimeMatch& child : match.Children)
        if (MimeMatches(child, bytes))
            return true;
    return false;
}

// --- WIC's patterns: (byte & mask) == pattern from position 0, any pattern -------------------------

bool WicMatches(const Bytes& bytes)
{
    for (const tqx::TBytePattern& pattern : tqx::SignatureBytePatterns()) {
        if (pattern.Pattern.size() != pattern.Mask.size() || pattern.Pattern.size() > std::size_t(bytes.size()))
            continue;
        bool all = true;
        for (std::size_t i = 0; i < pattern.Pattern.size(); ++i)
            all = all && (Data(bytes)[i] & pattern.Mask[i]) == pattern.Pattern[i];
        if (all)
            return true;
    }
    return false;
}

// --- GIMP's magic: "offset,type,value" triples, "long" big-endian, "&" ands with the next ----------

bool GimpSingle(const std::string& offset, const std::string& type, std::string value, const Bytes& bytes)
{
    const long at = std::strtol(offset.c_str(), nullptr, 10);
    int size = 0;
    std::string rest;
    for (auto [name, n] : {std::pair<const char*, int>{"byte", 1}, {"short", 2}, {"long", 4}})
        if (type.rfind(name, 0) == 0) {
            size = n;
            rest = type.substr(std::strlen(name));
        }
    if (size == 0)
        return false;
    unsigned long mask = ~0ul;
    if (rest.size() > 1 && rest[0] == '&')
        mask = std::strtoul(rest.c_str() + 1, nullptr, 0);
    char test = '=';
    if (!value.empty() && (value[0] == '<' || value[0] == '>')) {
        test = value[0];
        value.erase(0, 1);
    }
    const unsigned long wanted = static_cast<unsigned long>(std::strtol(value.c_str(), nullptr, 0));
    if (at < 0 || std::size_t(at) + std::size_t(size) > std::size_t(bytes.size()))
        return false; // GIMP reads past its head from the file, which ends there
    unsigned long got = 0;
    for (int k = 0; k < size; ++k)
        got = got << 8 | Data(bytes)[at + k];
    got &= mask;
    return test == '<' ? got < wanted : test == '>' ? got > wanted : got == wanted;
}

bool GimpMatches(const std::string& magic, const Bytes& bytes)
{
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
        const std::size_t comma = magic.find(',', from);
        fields.push_back(magic.substr(from, comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    bool chained = false, found = false;
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        const bool one = GimpSingle(fields[i], fields[i + 1], fields[i + 2], bytes);
        found = chained ? found && one : one;
        chained = fields[i].find('&') != std::string::npos;
        if (!chained && found)
            return true;
    }
    return false;
}

// --- gdk-pixbuf's signature: anchored prefixes, the mask saying ' ' '!' 'x' 'z' 'n' per byte -------

struct PixbufPattern {
    std::string Prefix, Mask;
};

std::vector<PixbufPattern> LoaderSignature(QString* error)
{
    std::vector<PixbufPattern> patterns;
#ifdef TQX_PIXBUF_LOADER
    // The built loader's own table, as gdk-pixbuf-query-loaders takes it.
    void* module = dlopen(TQX_PIXBUF_LOADER, RTLD_NOW | RTLD_LOCAL);
    using FillInfo = void (*)(GdkPixbufFormat*);
    auto fill = module ? reinterpret_cast<FillInfo>(dlsym(module, "fill_info")) : nullptr;
    if (fill == nullptr) {
        *error = QString("cannot load the loader's fill_info: ") + dlerror();
        return {};
    }
    GdkPixbufFormat info{};
    fill(&info);
    for (const GdkPixbufModulePattern* p = info.signature; p && p->prefix; ++p) {
        if (p->mask && std::strlen(p->mask) != std::strlen(p->prefix))
            *error = "a mask is not as long as its prefix";
        if (p->relevance <= 0)
            *error = "a pattern of no relevance";
        patterns.push_back({p->prefix, p->mask ? p->mask : std::string(std::strlen(p->prefix), ' ')});
    }
    // The module stays loaded: the strings are its own.
#else
    for (const tqx::TPixbufPattern& p : tqx::PixbufPatterns())
        patterns.push_back({p.Prefix, p.Mask});
#endif
    if (patterns.empty())
        *error = "no signature";
    return patterns;
}

bool PixbufMatches(const std::vector<PixbufPattern>& patterns, const Bytes& bytes)
{
    for (const PixbufPattern& pattern : patterns) {
        std::size_t j = 0;
        for (; j < pattern.Prefix.size() && j < std::size_t(bytes.size()); ++j) {
            const auto byte = static_cast<char>(bytes[qsizetype(j)]);
            const char m = pattern.Mask[j];
            if ((m == ' ' && pattern.Prefix[j] != byte) || (m == '!' && pattern.Prefix[j] == byte) ||
                (m == 'z' && byte != 0) || (m == 'n' && byte == 0))
                break;
        }
        if (j == pattern.Prefix.size())
            return true;
    }
    return false;
}

// --- file(1)'s magic, as file(1) reads it: the type it gives the bytes on its standard input -------

struct FileAnswer {
    QString Out, Err;
};

// `file -b ARGS -m MAGIC -` on `bytes`; MAGIC a list of magic files, ':' between them.
FileAnswer RunFile(const QString& magic, const QStringList& args, const Bytes& bytes)
{
    QProcess file;
    file.start(QStringLiteral(TQX_FILE_PROGRAM), QStringList{"-b"} + args + QStringList{"-m", magic, "-"});
    if (!file.waitForStarted())
        return {{}, "cannot run " TQX_FILE_PROGRAM};
    file.write(bytes);
    file.closeWriteChannel();
    file.waitForFinished();
    return {QString::fromUtf8(file.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(file.readAllStandardError()).trimmed()};
}

QString FileMimeType(const QString& magic, const Bytes& bytes)
{
    const FileAnswer answer = RunFile(magic, {"--mime-type"}, bytes);
    return answer.Err.isEmpty() ? answer.Out : answer.Err;
}

bool FileMatches(const Bytes& bytes)
{
    return FileMimeType(QStringLiteral(TQX_FILE_MAGIC), bytes) == u"image/x-tqx";
}

// --- The files ------------------------------------------------------------------------------------

Bytes Texture(std::uint32_t version, int width, int height, std::array<std::int32_t, 4> counts,
              std::uint32_t extraFlag = 0)
{
    fixtures::TextureFile texture;
    texture.version = version;
    texture.width = width;
    texture.height = height;
    texture.redBits = counts[0], texture.greenBits = counts[1], texture.blueBits = counts[2];
    texture.alphaBits = counts[3];
    texture.extraFlag = extraFlag;
    for (std::int64_t i = 0; i < std::int64_t(width) * height; ++i)
        texture.words.push_back(std::uint16_t(i * 40503 + 12345));
    return Bytes::fromStdString(texture.Bytes());
}

// A texture whose head states what its words cannot hold (a side above 65535, say): the head, the
// descriptor and a few words.
Bytes Head(std::uint32_t version, std::int32_t width, std::int32_t height, std::array<std::int32_t, 4> counts)
{
    fixtures::Bytes out;
    out.header(version, width, height);
    if (version == 0)
        out.u32(0);
    out.channels(counts[0], counts[1], counts[2], counts[3]).fill(64, '\x5A');
    return Bytes::fromStdString(out.str());
}

Bytes Png()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    Bytes bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Bytes Random()
{
    std::mt19937 random(31);
    Bytes bytes(4096, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

Bytes Patched(Bytes bytes, int at, std::uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(word >> (8 * i));
    return bytes;
}

} // namespace

class SignatureTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        magic_ = ReadMagic(QStringLiteral(TQX_MIME_XML), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        pixbuf_ = LoaderSignature(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        gimp_ = tqx::GimpMagic();
        // file(1) reads our magic without a warning.
        const FileAnswer answer = RunFile(QStringLiteral(TQX_FILE_MAGIC), {}, Bytes());
        QVERIFY2(answer.Err.isEmpty(), qPrintable(answer.Err));
    }

    // Each row: the file, whether the rule takes it, and the doors that answer otherwise because
    // their language cannot state what decides it.
    void everyDoorKnowsWhatTheRuleKnows_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<bool>("texture");
        QTest::addColumn<QStringList>("otherwise");
        const QStringList none;
        // Bytes under a mask (MIME, WIC) and gdk-pixbuf's byte classes cannot say "a 32-bit word
        // that is not 0"; they take the flag 1, which writers write.
        const QStringList flagOfOne{"mime", "wic", "pixbuf"};
        // No pattern language adds counts, nor finds a descriptor after the extra block (file(1)'s
        // indirect offsets find it, but file adds words only to find where to read).
        const QStringList allPatterns{"mime", "wic", "gimp", "pixbuf"};
        const QStringList sums = allPatterns + QStringList{"file"};

        for (const char* name : {"gradient-565", "grid-5551", "rings-4444", "v0-plain-565", "v0-extra-565"})
            QTest::addRow("sample %s", name) << FileBytes(QStringLiteral(SAMPLES_DIR "/%1.tqx").arg(name)) << true
                                             << none;
        QTest::newRow("version 1, 5-6-5-0") << Texture(1, 16, 8, {5, 6, 5, 0}) << true << none;
        QTest::newRow("version 1, 5-5-5-1") << Texture(1, 16, 8, {5, 5, 5, 1}) << true << none;
        QTest::newRow("version 1, 4-4-4-4") << Texture(1, 16, 8, {4, 4, 4, 4}) << true << none;
        QTest::newRow("version 1, 3-3-2-4") << Texture(1, 16, 8, {3, 3, 2, 4}) << true << none;
        QTest::newRow("version 1, one colour bit 0-0-1-15") << Texture(1, 4, 4, {0, 0, 1, 15}) << true << none;
        QTest::newRow("version 1, green only 0-16-0-0") << Texture(1, 4, 4, {0, 16, 0, 0}) << true << none;
        QTest::newRow("version 1, red 16") << Texture(1, 4, 4, {16, 0, 0, 0}) << true << none;
        QTest::newRow("version 1, 0 x 0") << Texture(1, 0, 0, {5, 6, 5, 0}) << true
                                          << QStringList{"qt"}; // a texture, but no picture to read
        QTest::newRow("version 1, 65535 x 1") << Texture(1, 65535, 1, {5, 6, 5, 0}) << true << none;
        QTest::newRow("version 0, 4-4-4-4") << Texture(0, 16, 8, {4, 4, 4, 4}) << true << none;
        QTest::newRow("version 0, extra block, flag 1") << Texture(0, 16, 8, {5, 5, 5, 1}, 1) << true << none;
        QTest::newRow("version 0, extra block, flag 7") << Texture(0, 16, 8, {5, 6, 5, 0}, 7) << true << flagOfOne;
        QTest::newRow("version 0, extra block, 1 x 1") << Texture(0, 1, 1, {5, 6, 5, 0}, 1) << true << none;

        QTest::newRow("PNG") << Png() << false << none;
        QTest::newRow("BMP") << FileBytes(QStringLiteral(SAMPLES_DIR "/reference-24.bmp")) << false << none;
        QTest::newRow("random bytes") << Random() << false << none;
        QTest::newRow("zeros") << Bytes(4096, '\0') << false << none;
        QTest::newRow("text") << Bytes("Hello, textures!\n").repeated(8) << false << none;
        QTest::newRow("empty") << Bytes() << false << none;
        const Bytes good = Texture(1, 16, 8, {5, 6, 5, 0});
        QTest::newRow("version 2") << Patched(good, 0, 2) << false << none;
        QTest::newRow("version 0x100") << Patched(good, 0, 0x100) << false << none;
        QTest::newRow("width 65536") << Head(1, 65536, 8, {5, 6, 5, 0}) << false << none;
        QTest::newRow("height 65536, version 0") << Head(0, 8, 65536, {5, 6, 5, 0}) << false << none;
        QTest::newRow("width -1") << Head(1, -1, 8, {5, 6, 5, 0}) << false << none;
        QTest::newRow("cut in the descriptor") << good.left(20) << false << none;
        QTest::newRow("version 0 cut in the descriptor") << Texture(0, 16, 8, {5, 6, 5, 0}).left(31) << false << none;
        QTest::newRow("no colour 0-0-0-16") << Texture(1, 4, 4, {0, 0, 0, 16}) << false << none;
        QTest::newRow("no counts 0-0-0-0, version 0") << Texture(0, 4, 4, {0, 0, 0, 0}) << false << none;
        QTest::newRow("a count of -1") << Texture(1, 4, 4, {5, 6, -1, 0}) << false << none;
        QTest::newRow("red 64") << Texture(1, 4, 4, {64, 6, 5, 0}) << false
                                << QStringList{"pixbuf"}; // a byte can only be told not to be 0
        QTest::newRow("blue 17") << Texture(1, 4, 4, {0, 0, 17, 0}) << false
                                 << QStringList{"mime", "wic", "pixbuf"}; // masks say 0..31 at best
        QTest::newRow("red 256") << Texture(1, 4, 4, {256, 6, 5, 0}) << false << none;
        QTest::newRow("more than a word 8-8-8-8") << Texture(1, 4, 4, {8, 8, 8, 8}) << false << sums;
        QTest::newRow("more than a word 5-6-5-1, version 0") << Texture(0, 4, 4, {5, 6, 5, 1}) << false << sums;
        QTest::newRow("extra block, no counts after it") << Texture(0, 4, 4, {0, 0, 0, 0}, 1) << false << allPatterns;
    }
    void everyDoorKnowsWhatTheRuleKnows()
    {
        QFETCH(Bytes, bytes);
        QFETCH(bool, texture);
        QFETCH(QStringList, otherwise);
        QCOMPARE(tqx::LooksLikeTexture(Data(bytes), std::size_t(bytes.size())), texture);

        bool anyMime = false;
        for (const MimeMatch& match : magic_)
            anyMime = anyMime || MimeMatches(match, bytes);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const bool qt = TqxImageHandler::canRead(&buffer);
        QCOMPARE(buffer.pos(), 0);
        TqxImageHandler handler;
        handler.setDevice(&buffer);
        QCOMPARE(handler.canRead(), qt); // one rule, told the format or not

        const std::pair<const char*, bool> doors[] = {{"mime", anyMime},
                                                      {"wic", WicMatches(bytes)},
                                                      {"gimp", GimpMatches(gimp_, bytes)},
                                                      {"pixbuf", PixbufMatches(pixbuf_, bytes)},
                                                      {"qt", qt},
                                                      {"file", FileMatches(bytes)}};
        QStringList wrong;
        for (const auto& [door, says] : doors)
            if (says != (texture != otherwise.contains(door)))
                wrong << QString("%1 says %2").arg(door, says ? "texture" : "not a texture");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
    }

    // The rule reads up to the end of the descriptor, wherever the head puts it, and no further.
    void ruleReadsToTheDescriptorsEnd_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<int>("needed");
        QTest::newRow("version 1") << Texture(1, 16, 8, {5, 6, 5, 0}) << 28;
        QTest::newRow("version 0") << Texture(0, 16, 8, {5, 6, 5, 0}) << 32;
        QTest::newRow("version 0, extra block") << Texture(0, 16, 8, {5, 6, 5, 0}, 1) << 16 + 16 * 8 + 1024 + 16;
    }
    void ruleReadsToTheDescriptorsEnd()
    {
        QFETCH(Bytes, bytes);
        QFETCH(int, needed);
        QVERIFY(tqx::LooksLikeTexture(Data(bytes), std::size_t(needed)));
        QVERIFY(!tqx::LooksLikeTexture(Data(bytes), std::size_t(needed - 1)));
        // file(1) reads past the end as zeros, which would be counts of 0.
        QVERIFY(FileMatches(bytes.left(needed)));
        QVERIFY(!FileMatches(bytes.left(needed - 1)));
        const auto offset = tqx::SignatureDescriptorOffset(Data(bytes), tqx::kHeadSize);
        QVERIFY(offset);
        QCOMPARE(*offset + tqx::kChannelBitsSize, std::uint64_t(needed));
    }

    // With our magic ahead of the system's database, as /etc/magic puts it: file names what a
    // texture holds, and the other formats keep their own types.
    void fileDescribesTextures_data()
    {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("type");
        const auto sample = [](const char* name) { return FileBytes(QStringLiteral(SAMPLES_DIR "/%1").arg(name)); };
        QTest::newRow("gradient-565") << sample("gradient-565.tqx") << "TQX texture, version 1, 160 x 96, 5-6-5-0"
                                      << "image/x-tqx";
        QTest::newRow("grid-5551") << sample("grid-5551.tqx") << "TQX texture, version 1, 128 x 128, 5-5-5-1"
                                   << "image/x-tqx";
        QTest::newRow("rings-4444") << sample("rings-4444.tqx") << "TQX texture, version 1, 128 x 96, 4-4-4-4"
                                    << "image/x-tqx";
        QTest::newRow("v0-plain-565") << sample("v0-plain-565.tqx") << "TQX texture, version 0, 96 x 64, 5-6-5-0"
                                      << "image/x-tqx";
        QTest::newRow("v0-extra-565") << sample("v0-extra-565.tqx") << "TQX texture, version 0, 96 x 64, 5-6-5-0"
                                      << "image/x-tqx";
        QTest::newRow("0-16-0-0, version 0") << Texture(0, 2, 3, {0, 16, 0, 0})
                                             << "TQX texture, version 0, 2 x 3, 0-16-0-0" << "image/x-tqx";
        QTest::newRow("PNG") << Png() << "PNG image data, 4 x 4, 8-bit/color RGB, non-interlaced" << "image/png";
        QTest::newRow("BMP") << sample("reference-24.bmp") << "" << "image/bmp";
    }
    void fileDescribesTextures()
    {
        QFETCH(Bytes, bytes);
        QFETCH(QString, description);
        QFETCH(QString, type);
        const QString magic = QStringLiteral(TQX_FILE_MAGIC ":" TQX_SYSTEM_MAGIC);
        if (!description.isEmpty()) {
            const FileAnswer answer = RunFile(magic, {}, bytes);
            QCOMPARE(answer.Err, QString());
            QCOMPARE(answer.Out, description);
        }
        QCOMPARE(FileMimeType(magic, bytes), type);
        QCOMPARE(RunFile(magic, {"--extension"}, bytes).Out.split('/').contains(u"tqx"), type == u"image/x-tqx");
    }

private:
    std::vector<MimeMatch> magic_;
    std::vector<PixbufPattern> pixbuf_;
    std::string gimp_;
};

QTEST_GUILESS_MAIN(SignatureTest)
#include "SignatureTest.moc"
