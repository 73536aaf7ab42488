// End-to-end tests of encoding with tqxconv (--encode), of PNG output (--format png) and of the
// comparison of a texture with an image (--check). BMP fixtures are written by hand below; PNG
// fixtures are made, and PNG outputs read back, with Pillow through png_tool.py.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "TqxconvHarness.h"

namespace {

// A picture as red-green-blue-alpha bytes, top row first.
struct Rgba {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::string bytes;

    std::uint8_t At(std::int32_t x, std::int32_t y, int channel) const
    {
        return static_cast<std::uint8_t>(bytes[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 +
                                               std::size_t(channel)]);
    }
};

// Smooth ramps with noise on top, as in a photograph, so that every low bit of every channel
// occurs. Opaque unless `withAlpha`.
Rgba PhotoLike(std::int32_t width, std::int32_t height, std::uint32_t seed, bool withAlpha)
{
    Rgba p{width, height, {}};
    std::uint32_t state = seed;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return int(state >> 28) - 8;
    };
    auto clamp = [](double v) { return static_cast<char>(std::clamp(int(v), 0, 255)); };
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            p.bytes.push_back(clamp(x * 255.0 / (width - 1) + noise()));
            p.bytes.push_back(clamp(y * 255.0 / (height - 1) + noise()));
            p.bytes.push_back(clamp(128 + 120 * std::sin((x + 2 * y) / 5.0) + noise()));
            p.bytes.push_back(withAlpha ? clamp((x * 7 + y * 13) % 256 + noise()) : '\xFF');
        }
    return p;
}

void Put16(std::string& s, std::size_t at, std::uint32_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
}

// A BMP file written field by field.
struct BmpFile {
    int bits = 24;
    std::uint32_t compression = 0; // BI_RGB 0, BI_RLE8 1, BI_BITFIELDS 3, BI_JPEG 4, BI_ALPHABITFIELDS 6
    std::uint32_t headerSize = 40; // 12 for the OS/2 header
    bool topDown = false;
    std::uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0}; // red, green, blue, alpha
    char filler = '\x37'; // the unused fourth byte of a BI_RGB 32-bit pixel
    Rgba picture;
    std::int64_t pixelOffset = -1; // as computed unless set
    std::size_t keepBytes = std::string::npos;

    std::string Bytes() const
    {
        const std::int32_t w = picture.width;
        const std::int32_t h = picture.height;
        const bool bitfields = compression == 3 || compression == 6;
        std::string info(headerSize, '\0');
        Put32(info, 0, headerSize);
        if (headerSize == 12) {
            Put16(info, 4, std::uint32_t(w));
            Put16(info, 6, std::uint32_t(h));
            Put16(info, 8, 1);
            Put16(info, 10, std::uint32_t(bits));
        } else {
            Put32(info, 4, std::uint32_t(w));
            Put32(info, 8, std::uint32_t(topDown ? -h : h));
            Put16(info, 12, 1);
            Put16(info, 14, std::uint32_t(bits));
            Put32(info, 16, compression);
            for (std::size_t i = 0; i < 4 && 40 + 4 * i < headerSize && bitfields; ++i)
                Put32(info, 40 + 4 * i, masks[i]);
        }
        std::string extra; // masks after a 40-byte header, a palette
        if (headerSize == 40 && bitfields) {
            extra.assign(compression == 6 ? 16 : 12, '\0');
            for (std::size_t i = 0; i < extra.size() / 4; ++i)
                Put32(extra, 4 * i, masks[i]);
        }
        if (bits <= 8)
            extra.append(std::size_t(4) << bits, '\x80');

        const std::size_t rowBytes = (std::size_t(w) * std::size_t(bits) + 31) / 32 * 4;
        std::string pixels;
        for (std::int32_t fileRow = 0; fileRow < h; ++fileRow) {
            const std::int32_t y = topDown ? fileRow : h - 1 - fileRow;
            std::string row(rowBytes, '\0');
            for (std::int32_t x = 0; x < w && bits >= 24; ++x) {
                const std::uint8_t r = picture.At(x, y, 0), g = picture.At(x, y, 1),
                                   b = picture.At(x, y, 2), a = picture.At(x, y, 3);
                if (bits == 24) {
                    row[3 * std::size_t(x)] = char(b);
                    row[3 * std::size_t(x) + 1] = char(g);
                    row[3 * std::size_t(x) + 2] = char(r);
                    continue;
                }
                std::uint32_t v = b | g << 8 | r << 16 | std::uint32_t(std::uint8_t(filler)) << 24;
                if (bitfields) {
                    v = 0;
                    const std::uint8_t values[4] = {r, g, b, a};
                    for (int c = 0; c < 4; ++c)
                        if (masks[c])
                            v |= (std::uint32_t(values[c]) << std::countr_zero(masks[c])) & masks[c];
                }
                Put32(row, 4 * std::size_t(x), v);
            }
            pixels += row;
        }

        std::string file(14, '\0');
        file[0] = 'B';
        file[1] = 'M';
        const std::size_t offset = 14 + info.size() + extra.size();
        Put32(file, 2, std::uint32_t(offset + pixels.size()));
        Put32(file, 10, std::uint32_t(pixelOffset >= 0 ? std::size_t(pixelOffset) : offset));
        file += info + extra + pixels;
        if (keepBytes < file.size())
            file.resize(keepBytes);
        return file;
    }
};

BmpFile Bmp24(Rgba picture)
{
    BmpFile f;
    f.picture = std::move(picture);
    return f;
}

// The texture an encoder must write: each channel keeps its top bits, alpha bits take the alpha.
Texture Encoded(const Rgba& p, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a,
                std::uint32_t version = 1)
{
    Texture t = Layout(Texture{}, r, g, b, a);
    t.version = version;
    t.width = p.width;
    t.height = p.height;
    for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
        const auto c = [&](std::size_t k) { return std::uint32_t(std::uint8_t(p.bytes[i + k])); };
        t.words.push_back(static_cast<std::uint16_t>(c(2) >> (8 - b) | (c(1) >> (8 - g)) << b |
                                                     (c(0) >> (8 - r)) << (b + g) |
                                                     (c(3) >> (8 - a)) << (b + g + r)));
    }
    return t;
}

// What a texture's decoded picture loses against `p`: pixels with any low bit set in red, green
// or blue, and the largest value of those low bits.
std::pair<std::uint64_t, int> Loss(const Rgba& p, const Texture& t)
{
    std::uint64_t pixels = 0;
    int largest = 0;
    const int counts[3] = {t.redBits, t.greenBits, t.blueBits};
    for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 3; ++c)
            worst = std::max(worst, std::uint8_t(p.bytes[i + std::size_t(c)]) & ((1 << (8 - counts[c])) - 1));
        pixels += worst != 0;
        largest = std::max(largest, worst);
    }
    return {pixels, largest};
}

class Encode : public Tqxconv {
protected:
    int Python(const std::vector<std::string>& args, std::string* report = nullptr) const
    {
        const fs::path log = root_ / "python.txt";
        std::string command = Quote(PYTHON3_PATH) + " " + Quote(PNG_TOOL_PATH);
        for (const std::string& a : args)
            command += " " + Quote(a);
        const int status = std::system((command + " >" + Quote(log.string()) + " 2>&1").c_str());
        if (report)
            *report = ReadFile(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // A PNG of the picture made by Pillow: "RGBA"; "L" from the red channel; "I;16" (16-bit grey,
    // no colour space stated) with the red channel as its high bytes, below them low bytes of every
    // size (those of 128 and more would round the sample up, which encoding must not do).
    fs::path WritePng(const std::string& name, const Rgba& p, const std::string& mode = "RGBA")
    {
        std::string raw = p.bytes;
        if (mode != "RGBA") {
            raw.clear();
            for (std::size_t i = 0; i < p.bytes.size(); i += 4) {
                const std::uint32_t red = std::uint8_t(p.bytes[i]);
                if (mode == "L") {
                    raw.push_back(char(red));
                } else {
                    const std::uint32_t deep = red * 256 + (i / 4 * 37) % 256;
                    raw.push_back(char(deep));
                    raw.push_back(char(deep >> 8));
                }
            }
        }
        const fs::path rawPath = root_ / "picture.raw";
        std::ofstream(rawPath, std::ios::binary) << raw;
        const fs::path png = work_ / name;
        fs::create_directories(png.parent_path());
        std::string report;
        EXPECT_EQ(Python({"write", png.string(), mode, std::to_string(p.width),
                          std::to_string(p.height), rawPath.string()},
                         &report),
                  0)
            << report;
        return png;
    }

    // The PNG is exactly the texture's pixels, as Pillow reads it: 8-bit RGBA with the alpha bits
    // scaled to 0..255 where the layout has them and some pixel's are not 0 (and `alpha`), a 24-bit
    // picture otherwise.
    void ExpectPng(const std::string& png, const Texture& t, bool alpha = true) const
    {
        const std::uint32_t max = (1u << t.alphaBits) - 1;
        const int shift = t.redBits + t.greenBits + t.blueBits;
        const bool withAlpha = alpha && t.alphaBits > 0 &&
                               std::any_of(t.words.begin(), t.words.end(),
                                           [&](std::uint16_t w) { return (w >> shift & max) != 0; });
        std::string pixels = t.ExpectedRgb();
        if (withAlpha) {
            const std::string rgb = pixels;
            pixels.clear();
            for (std::size_t i = 0; i < t.words.size(); ++i) {
                pixels.append(rgb, 3 * i, 3);
                const std::uint32_t value = t.words[i] >> shift & max;
                pixels.push_back(static_cast<char>(std::lround(value * 255.0 / max)));
            }
        }
        const fs::path expected = root_ / "expected.pixels";
        std::ofstream(expected, std::ios::binary) << pixels;
        std::string report;
        EXPECT_EQ(Python({"check", (work_ / png).string(), expected.string(), std::to_string(t.width),
                          std::to_string(t.height), withAlpha ? "RGBA" : "RGB"},
                         &report),
                  0)
            << png << ": " << report;
    }
};

// Every pixel word the layout can hold, with the alpha bits set: a decoded picture shows no alpha,
// so encoding it again fills them as for an opaque picture.
Texture EveryWord(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    Texture t = Layout(Texture{}, r, g, b, a);
    t.width = 256;
    t.height = 256;
    const std::uint32_t alpha = ((1u << a) - 1) << (r + g + b);
    for (std::uint32_t w = 0; w < 65536; ++w)
        t.words.push_back(static_cast<std::uint16_t>(w | alpha));
    return t;
}

TEST_F(Encode, DecodedTexturesEncodeBackToTheSameFileThroughBmpAndPng)
{
    Texture odd = Layout(Picture(7, 5, 3), 5, 5, 5, 1); // rows padded in the BMP
    odd.version = 0;
    for (std::uint16_t& w : odd.words)
        w |= 0x8000;
    struct Case {
        std::string name;
        std::string layout;
        Texture texture;
    };
    const std::vector<Case> cases = {
        {"565", "5-6-5-0", EveryWord(5, 6, 5, 0)},
        {"5551", "5-5-5-1", EveryWord(5, 5, 5, 1)},
        {"4444", "4-4-4-4", EveryWord(4, 4, 4, 4)},
        {"8800", "8-8-0-0", EveryWord(8, 8, 0, 0)},
        {"odd-v0", "5-5-5-1", odd},
    };
    std::vector<std::string> decodeBmp = {"-q", "-d", "bmp"};
    std::vector<std::string> decodePng = {"-q", "--format", "png", "-d", "png"};
    for (const Case& c : cases) {
        Write(c.name + ".tqx", c.texture);
        decodeBmp.push_back(c.name + ".tqx");
        decodePng.push_back(c.name + ".tqx");
    }
    RunResult r = Run(decodeBmp);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run(decodePng);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectPng("png/" + c.name + ".png", c.texture);
        for (const std::string from : {"bmp", "png"}) {
            std::vector<std::string> args = {"--encode", c.layout, "-o", "back/" + c.name + "-" + from + ".tqx",
                                             from + "/" + c.name + "." + from};
            if (c.texture.version == 0)
                args.push_back("--version0");
            fs::create_directories(work_ / "back");
            r = Run(args);
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.out, args[4] + " -> " + args[3] + "\n");
            EXPECT_TRUE(ReadFile(work_ / args[3]) == c.texture.Bytes()) << args[3] << " differs";
        }
    }
}

// Every word of layouts with alpha of each width from 1 to 8 (and none): the PNG carries the alpha
// bits as Pillow reads them, and encoding it again gives back every word, alpha included.
TEST_F(Encode, TexturesWithAlphaGoThroughPngAndBackToTheSameWords)
{
    const std::vector<std::string> layouts = {"5-6-5-0", "5-5-5-1", "6-4-4-2", "4-4-5-3", "4-4-4-4",
                                              "1-5-5-5", "2-3-5-6", "1-2-6-7", "0-4-4-8"};
    std::vector<std::string> decode = {"-q", "--format", "png", "-d", "png"};
    std::vector<Texture> textures;
    for (const std::string& layout : layouts) {
        int r = 0, g = 0, b = 0, a = 0;
        ASSERT_EQ(std::sscanf(layout.c_str(), "%d-%d-%d-%d", &r, &g, &b, &a), 4);
        Texture t = Layout(Texture{}, r, g, b, a);
        t.width = 256;
        t.height = 256;
        for (std::uint32_t w = 0; w < 65536; ++w)
            t.words.push_back(static_cast<std::uint16_t>(w * 40503u)); // every word, rows mixed
        textures.push_back(t);
        Write(layout + ".tqx", t);
        decode.push_back(layout + ".tqx");
    }
    RunResult run = Run(decode);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    fs::create_directories(work_ / "back");
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        SCOPED_TRACE(layouts[i]);
        ExpectPng("png/" + layouts[i] + ".png", textures[i]);
        run = Run({"-q", "--encode", layouts[i], "-o", "back/" + layouts[i] + ".tqx", "png/" + layouts[i] + ".png"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(ReadFile(work_ / "back" / (layouts[i] + ".tqx")) == textures[i].Bytes()) << "words differ";
    }
}

// Every --png-level gives the same pixels as Pillow reads them, RGB and RGBA, on pictures of one
// band of the PNG encoder and of several; level 9's file of a smooth picture is smaller than level
// 1's (on noise the levels differ by a few per cent either way).
TEST_F(Encode, EveryPngLevelGivesTheSamePixels)
{
    Texture rgba = Layout(Texture{}, 4, 4, 4, 4);
    rgba.width = 256;
    rgba.height = 256;
    for (std::uint32_t w = 0; w < 65536; ++w)
        rgba.words.push_back(static_cast<std::uint16_t>(w * 40503u));
    Texture rgb = Layout(Picture(700, 300, 11), 5, 6, 5, 0); // 2,101-byte rows: two bands
    Texture smooth = Layout(Texture{}, 5, 6, 5, 0);
    smooth.width = 640;
    smooth.height = 480;
    for (std::int32_t y = 0; y < smooth.height; ++y)
        for (std::int32_t x = 0; x < smooth.width; ++x)
            smooth.words.push_back(static_cast<std::uint16_t>((x / 20) << 11 | ((x + y) / 16) << 5 | (y / 15)));
    Write("rgba.tqx", rgba);
    Write("rgb.tqx", rgb);
    Write("smooth.tqx", smooth);
    for (int level = 1; level <= 9; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string folder = "level" + std::to_string(level);
        const RunResult run = Run({"-q", "--format", "png", "--png-level", std::to_string(level), "-d", folder,
                                   "rgba.tqx", "rgb.tqx", "smooth.tqx"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ExpectPng(folder + "/rgba.png", rgba);
        ExpectPng(folder + "/rgb.png", rgb);
        ExpectPng(folder + "/smooth.png", smooth);
    }
    EXPECT_LT(fs::file_size(work_ / "level9" / "smooth.png"), fs::file_size(work_ / "level1" / "smooth.png"));
}

// --no-alpha writes RGB as for a layout without alpha, and a texture whose alpha bits are all 0 is
// taken as opaque: RGB too, so other programs do not show it invisible.
TEST_F(Encode, NoAlphaAndAllClearAlphaGiveRgbPngs)
{
    Texture rings = Layout(Picture(9, 4, 3), 4, 4, 4, 4);
    Texture clear = Layout(Picture(9, 4, 5), 5, 5, 5, 1);
    for (std::uint16_t& w : clear.words)
        w &= 0x7FFF;
    Write("rings.tqx", rings);
    Write("clear.tqx", clear);
    RunResult run = Run({"-q", "--format", "png", "--no-alpha", "-d", "rgb", "rings.tqx", "clear.tqx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run({"-q", "--format", "png", "-d", "kept", "rings.tqx", "clear.tqx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectPng("rgb/rings.png", rings, false);
    ExpectPng("rgb/clear.png", clear, false);
    ExpectPng("kept/rings.png", rings); // RGBA
    ExpectPng("kept/clear.png", clear); // RGB: no pixel has its alpha bit set
    // --no-alpha changes nothing for BMP files, which are always 24-bit.
    run = Run({"-q", "--no-alpha", "-o", "rings-no-alpha.bmp", "rings.tqx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    run = Run({"-q", "-o", "rings.bmp", "rings.tqx"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(ReadFile(work_ / "rings.bmp") == ReadFile(work_ / "rings-no-alpha.bmp"));
}

TEST_F(Encode, EachChannelKeepsItsTopBitsAndAlphaComesFromTheSource)
{
    const Rgba photo = PhotoLike(37, 23, 1, false); // 37 * 3 bytes: padded rows
    const Rgba translucent = PhotoLike(21, 17, 2, true);
    const Rgba opaque = PhotoLike(19, 6, 3, false);

    BmpFile v5 = Bmp24(translucent); // alpha from the mask, channels in an unusual order, top-down
    v5.bits = 32;
    v5.compression = 3;
    v5.headerSize = 124;
    v5.topDown = true;
    v5.masks[0] = 0xFF;
    v5.masks[1] = 0xFF00;
    v5.masks[2] = 0xFF0000;
    v5.masks[3] = 0xFF000000;
    BmpFile bgrx = Bmp24(opaque); // BI_RGB: the fourth byte is no alpha
    bgrx.bits = 32;
    BmpFile masks40 = Bmp24(opaque); // masks after the header, no alpha mask
    masks40.bits = 32;
    masks40.compression = 3;
    masks40.masks[0] = 0xFF00;
    masks40.masks[1] = 0xFF0000;
    masks40.masks[2] = 0xFF000000;
    BmpFile core = Bmp24(PhotoLike(6, 4, 4, false)); // OS/2 header
    core.headerSize = 12;
    Rgba grey = PhotoLike(9, 8, 5, false);
    for (std::size_t i = 0; i < grey.bytes.size(); i += 4)
        grey.bytes[i + 1] = grey.bytes[i + 2] = grey.bytes[i];
    Rgba deepGrey = PhotoLike(11, 7, 7, false);
    for (std::size_t i = 0; i < deepGrey.bytes.size(); i += 4)
        deepGrey.bytes[i + 1] = deepGrey.bytes[i + 2] = deepGrey.bytes[i];

    struct Source {
        std::string name; // below src/
        Rgba picture;
    };
    const std::vector<Source> sources = {
        {"bgrx.bmp", opaque},   {"core.bmp", core.picture},   {"deep-grey.png", deepGrey},
        {"grey.png", grey},
        {"masks-40.BMP", opaque}, {"photo.bmp", photo},       {"rgba-v5.Bmp", translucent},
        {"rgba.PNG", translucent}, {"sub/deep.bmp", PhotoLike(3, 3, 6, false)},
    };
    WriteBytes("src/bgrx.bmp", bgrx.Bytes());
    WriteBytes("src/core.bmp", core.Bytes());
    WritePng("src/deep-grey.png", deepGrey, "I;16");
    WritePng("src/grey.png", grey, "L");
    WriteBytes("src/masks-40.BMP", masks40.Bytes());
    WriteBytes("src/photo.bmp", Bmp24(photo).Bytes());
    WriteBytes("src/rgba-v5.Bmp", v5.Bytes());
    WritePng("src/rgba.PNG", translucent);
    WriteBytes("src/sub/deep.bmp", Bmp24(sources.back().picture).Bytes());
    WriteBytes("src/notes.txt", "not a picture");
    Write("src/old.tqx", Picture(2, 2)); // -r takes only pictures when encoding

    struct Layouts {
        std::vector<std::string> options;
        std::int32_t r, g, b, a;
        std::uint32_t version;
    };
    const std::vector<Layouts> layouts = {
        {{"--encode=5-6-5-0"}, 5, 6, 5, 0, 1},
        {{"--encode", "5-5-5-1"}, 5, 5, 5, 1, 1},
        {{"--version0", "--encode", "4-4-4-4"}, 4, 4, 4, 4, 0},
    };
    for (const Layouts& l : layouts) {
        const std::string out = "out-" + std::to_string(l.r) + std::to_string(l.g) + std::to_string(l.b) +
                                std::to_string(l.a);
        SCOPED_TRACE(out);
        std::vector<std::string> args = l.options;
        args.insert(args.end(), {"-r", "-d", out, "src"});
        RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string expectedOut;
        std::set<std::string> expectedTree = {"sub/"};
        for (const Source& s : sources) {
            const std::string tqx = fs::path(s.name).replace_extension(".tqx").string();
            expectedOut += "src/" + s.name + " -> " + out + "/" + tqx + "\n";
            expectedTree.insert(tqx);
        }
        EXPECT_EQ(r.out, expectedOut);
        EXPECT_EQ(Tree(out), expectedTree);

        // Decoded again, each shows its source truncated to the layout's top bits.
        r = Run({"-q", "-r", "-d", "dec-" + out, out});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (const Source& s : sources) {
            SCOPED_TRACE(s.name);
            const Texture want = Encoded(s.picture, l.r, l.g, l.b, l.a, l.version);
            const fs::path tqx = fs::path(s.name).replace_extension(".tqx");
            EXPECT_TRUE(ReadFile(work_ / out / tqx) == want.Bytes()) << "encoded file differs";
            ExpectBmp("dec-" + out + "/" + fs::path(s.name).replace_extension(".bmp").string(), want);
        }
    }
    const RunResult info = Run({"--info", "out-4444/photo.tqx"});
    EXPECT_EQ(info.out, "out-4444/photo.tqx: 37 x 23, 16-bit (4-4-4-4), version 0\n");
}

TEST_F(Encode, NamingOverwriteAndClashesFollowTheDecodingRules)
{
    const Rgba a = PhotoLike(4, 4, 11, false);
    const Rgba b = PhotoLike(5, 3, 12, false);
    WriteBytes("a.bmp", Bmp24(a).Bytes());
    WritePng("a.png", b);
    WriteBytes("plain", Bmp24(b).Bytes()); // no extension: .tqx is appended
    WriteBytes("a.tqx", "precious");
    fs::create_directories(work_ / "dir");

    RunResult r = Run({"--encode", "5-6-5-0", "a.bmp", "plain", "dir"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "plain -> plain.tqx\n");
    EXPECT_EQ(r.err, "tqxconv: a.bmp: File a.tqx already exists; use -y to overwrite it\n"
                     "tqxconv: dir: Is a folder; use -r to convert the images in it\n");
    EXPECT_EQ(ReadFile(work_ / "a.tqx"), "precious");
    EXPECT_TRUE(ReadFile(work_ / "plain.tqx") == Encoded(b, 5, 6, 5, 0).Bytes());

    // a.bmp and a.png both want out/a.tqx: the later one fails and the first is kept.
    r = Run({"--encode", "4-4-4-4", "-d", "out", "a.bmp", "a.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: a.png: Output out/a.tqx is also the output of a.bmp\n");
    EXPECT_TRUE(ReadFile(work_ / "out/a.tqx") == Encoded(a, 4, 4, 4, 4).Bytes());

    r = Run({"--encode", "5-5-5-1", "-y", "a.png"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(work_ / "a.tqx") == Encoded(b, 5, 5, 5, 1).Bytes());
    r = Run({"--encode", "5-5-5-1", "-o", "named.texture", "a.bmp"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(work_ / "named.texture") == Encoded(a, 5, 5, 5, 1).Bytes());
    EXPECT_EQ(Tree(), (std::set<std::string>{"a.bmp", "a.png", "a.tqx", "dir/", "named.texture", "out/",
                                             "out/a.tqx", "plain", "plain.tqx"}));
}

TEST_F(Encode, CheckCountsTheDifferingPixelsAndTheLargestDifference)
{
    const Rgba photo = PhotoLike(37, 23, 21, true);
    WriteBytes("photo.bmp", Bmp24(photo).Bytes());
    WritePng("photo.png", photo);
    RunResult r = Run({"--encode", "5-6-5-0", "-q", "photo.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"-q", "photo.tqx", "--format", "png", "-o", "decoded.png"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Run({"-q", "photo.tqx", "-o", "decoded.bmp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    // What 5-6-5-0 loses of the photo, as a modder sees it before encoding.
    const auto [lost, largest] = Loss(photo, Encoded(photo, 5, 6, 5, 0));
    ASSERT_GT(lost, 0u);
    // The decoded picture lacks the low bits: 3 in red and blue, 2 in green.
    double squared = 0;
    for (std::size_t i = 0; i < photo.bytes.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) {
            const int low = std::uint8_t(photo.bytes[i + c]) & (c == 1 ? 3 : 7);
            squared += low * low;
        }
    char psnr[32];
    std::snprintf(psnr, sizeof psnr, "%.2f", 10 * std::log10(255.0 * 255.0 * 851 * 3 / squared));
    const std::string loss = std::to_string(lost) + " of 851 pixels differ, largest channel difference " +
                             std::to_string(largest) + ", PSNR " + psnr + " dB\n";
    for (const std::string image : {"photo.bmp", "photo.png"}) {
        r = Run({"--check", "photo.tqx", image});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "photo.tqx and " + image + ": " + loss);
        EXPECT_EQ(r.err, "");
    }
    // The texture's own decoded picture is the same picture, alpha aside.
    for (const std::string image : {"decoded.bmp", "decoded.png"}) {
        r = Run({"--check", "photo.tqx", image});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "photo.tqx and " + image + ": 0 of 851 pixels differ, largest channel difference 0, PSNR infinite\n");
    }

    // One pixel off by 9 in green.
    Rgba touched = photo;
    const std::size_t at = (std::size_t(11) * 37 + 30) * 4;
    for (std::size_t i = 0; i < touched.bytes.size(); i += 4) // the decoded picture, opaque
        for (std::size_t c = 0; c < 3; ++c)
            touched.bytes[i + c] = char(std::uint8_t(touched.bytes[i + c]) &
                                        (c == 1 ? 0xFC : 0xF8));
    const std::uint8_t green = std::uint8_t(touched.bytes[at + 1]);
    touched.bytes[at + 1] = char(green >= 9 ? green - 9 : green + 9);
    WriteBytes("touched.bmp", Bmp24(touched).Bytes());
    r = Run({"--check", "photo.tqx", "touched.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    // 10 log10(255^2 * 851 * 3 / 9^2)
    EXPECT_EQ(r.out, "photo.tqx and touched.bmp: 1 of 851 pixels differ, largest channel difference 9, "
                     "PSNR 63.12 dB\n");
    r = Run({"-q", "--check", "photo.tqx", "touched.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");

    WriteBytes("narrow.bmp", Bmp24(PhotoLike(36, 23, 1, false)).Bytes());
    r = Run({"--check", "photo.tqx", "narrow.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "photo.tqx and narrow.bmp: sizes differ, 37 x 23 and 36 x 23\n");

    // A fault names the file it concerns.
    r = Run({"--check", "photo.tqx", "missing.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tqxconv: missing.png: Cannot open file missing.png: No such file or directory\n");
    WriteBytes("short.tqx", std::string(11, '\0'));
    r = Run({"--check", "short.tqx", "photo.bmp"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: short.tqx: Stream read error\n");
}

TEST_F(Encode, DitherChangesOnlyWhatTheLayoutCannotHoldAndGivesTheSameFileEachTime)
{
    Rgba exact = PhotoLike(13, 9, 4, true); // every channel on a 4-bit level as it decodes
    for (std::size_t i = 0; i < exact.bytes.size(); ++i) {
        const std::uint8_t v = std::uint8_t(exact.bytes[i]);
        exact.bytes[i] = char(i % 4 == 3 ? v / 17 * 17 : v & 0xF0); // alpha scaled, colours shifted
    }
    const Rgba photo = PhotoLike(29, 19, 5, true);
    BmpFile exactFile = Bmp24(exact), photoFile = Bmp24(photo);
    for (BmpFile* f : {&exactFile, &photoFile}) {
        f->bits = 32;
        f->compression = 3;
        f->headerSize = 124;
        f->masks[0] = 0xFF0000;
        f->masks[1] = 0xFF00;
        f->masks[2] = 0xFF;
        f->masks[3] = 0xFF000000;
    }
    WriteBytes("exact.bmp", exactFile.Bytes());
    WriteBytes("photo.bmp", photoFile.Bytes());
    for (const std::string out : {"a", "b"}) {
        const RunResult r = Run({"-q", "--dither", "--encode", "4-4-4-4", "-d", out, "exact.bmp", "photo.bmp"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_TRUE(ReadFile(work_ / "a/exact.tqx") == Encoded(exact, 4, 4, 4, 4).Bytes());
    EXPECT_EQ(ReadFile(work_ / "a/photo.tqx"), ReadFile(work_ / "b/photo.tqx"));
    EXPECT_FALSE(ReadFile(work_ / "a/photo.tqx") == Encoded(photo, 4, 4, 4, 4).Bytes()) << "not dithered";
}

TEST_F(Encode, UnsupportedOrDamagedImagesFailWithTheirReason)
{
    const Rgba small = PhotoLike(9, 9, 31, false);
    auto bmp = [&small](int bits, std::uint32_t compression = 0) {
        BmpFile f = Bmp24(small);
        f.bits = bits;
        f.compression = compression;
        return f.Bytes();
    };
    // Rows of 27 bytes padded to 28: a file may lack the padding of its last row, not more.
    BmpFile unpadded = Bmp24(small);
    unpadded.keepBytes = 54 + 9 * 28 - 1;
    BmpFile cut = Bmp24(small);
    cut.keepBytes = 54 + 9 * 28 - 2;
    std::string claimsHuge = Bmp24(small).Bytes(); // a small file claiming 65535 x 65535 pixels
    Put32(claimsHuge, 18, 65535);
    Put32(claimsHuge, 22, 65535);
    BmpFile pixelsInHeader = Bmp24(small);
    pixelsInHeader.pixelOffset = 30;

    WriteBytes("good.bmp", Bmp24(small).Bytes());
    WriteBytes("eight-bit-rle.bmp", bmp(8, 1)); // its "stream" runs past the picture
    WriteBytes("sixty-four-bit.bmp", bmp(64));
    WriteBytes("jpeg-inside.bmp", bmp(32, 4));
    WriteBytes("cut.bmp", cut.Bytes());
    WriteBytes("unpadded.bmp", unpadded.Bytes());
    WriteBytes("claims-huge.bmp", claimsHuge);
    WriteBytes("pixels-in-header.bmp", pixelsInHeader.Bytes());
    WriteBytes("text.bmp", "just some words");
    const std::string png = ReadFile(WritePng("whole.png", small));
    WriteBytes("png-cut.png", png.substr(0, png.size() - 20));
    std::string scrambled = png;
    for (std::size_t i = png.find("IDAT") + 6; i < png.size() - 16; i += 3)
        scrambled[i] = char(scrambled[i] ^ 0x5A);
    WriteBytes("scrambled.png", scrambled);
    ASSERT_EQ(Python({"claim", (work_ / "png-claims-huge.png").string(), "60000", "60000"}), 0);
    ASSERT_EQ(Python({"claim", (work_ / "claims-big.png").string(), "16000", "16000"}), 0);
    ASSERT_EQ(Python({"claim", (work_ / "too-wide.png").string(), "70000", "1"}), 0);
    WriteBytes("png-text.png", "just some words");
    fs::remove(work_ / "whole.png");
    const std::set<std::string> inputs = Tree();

    const std::vector<std::string> names = {
        "good.bmp", "eight-bit-rle.bmp", "sixty-four-bit.bmp", "jpeg-inside.bmp", "cut.bmp",
        "unpadded.bmp", "claims-huge.bmp", "pixels-in-header.bmp", "text.bmp", "missing.bmp", "png-cut.png", "scrambled.png",
        "png-claims-huge.png", "claims-big.png", "too-wide.png", "png-text.png"};
    std::vector<std::string> args = {"--encode", "5-6-5-0", "-d", "out"};
    args.insert(args.end(), names.begin(), names.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "good.bmp -> out/good.tqx\nunpadded.bmp -> out/unpadded.tqx\n");
    const std::string scrambledLine = "tqxconv: scrambled.png: PNG image is not valid: ";
    const std::size_t at = r.err.find(scrambledLine);
    ASSERT_NE(at, std::string::npos) << r.err;
    const std::size_t end = r.err.find('\n', at);
    EXPECT_GT(end, at + scrambledLine.size()) << "libpng's reason is missing";
    EXPECT_EQ(r.err.substr(0, at) + r.err.substr(end + 1),
              "tqxconv: eight-bit-rle.bmp: Bitmap image is not valid\n"
              "tqxconv: sixty-four-bit.bmp: Bitmap image is 64-bit; it cannot be encoded\n"
                  "tqxconv: jpeg-inside.bmp: Bitmap image holds JPEG data; it cannot be encoded\n"
                  "tqxconv: cut.bmp: Bitmap image is not valid\n"
                  "tqxconv: claims-huge.bmp: Bitmap image is not valid\n"
                  "tqxconv: pixels-in-header.bmp: Bitmap image is not valid\n"
                  "tqxconv: text.bmp: Bitmap image is not valid\n"
                  "tqxconv: missing.bmp: Cannot open file missing.bmp: No such file or directory\n"
                  "tqxconv: png-cut.png: PNG image is not valid: the file ends too early\n"
                  "tqxconv: png-claims-huge.png: PNG image is not valid: the file is too short for 60000 x "
                  "60000 pixels\n"
                  "tqxconv: claims-big.png: PNG image is not valid: the file is too short for 16000 x "
                  "16000 pixels\n"
                  "tqxconv: too-wide.png: Picture size 70000 x 1 is not supported\n"
                  "tqxconv: png-text.png: PNG image is not valid: Not a PNG file\n");
    std::set<std::string> expected = inputs;
    expected.insert({"out/", "out/good.tqx", "out/unpadded.tqx"}); // and no temporary files
    EXPECT_EQ(Tree(), expected);
    EXPECT_TRUE(ReadFile(work_ / "out/unpadded.tqx") == Encoded(small, 5, 6, 5, 0).Bytes());
}

TEST_F(Encode, NewOptionsRefuseWhatCannotBeRun)
{
    Write("a.tqx", Picture(1, 1));
    WriteBytes("a.bmp", Bmp24(PhotoLike(2, 2, 1, false)).Bytes());
    const std::string hint = "\nTry 'tqxconv --help'.\n";
    auto layoutError = [&hint](const std::string& layout) {
        return "tqxconv: Unsupported layout '" + layout +
               "': give R-G-B-A counts of 0 to 8 bits adding up to 16, such as 5-6-5-0" + hint;
    };
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--encode", "5-6-5-1", "a.bmp"}, layoutError("5-6-5-1")}, // 17 bits
        {{"--encode=4-4-4-3", "a.bmp"}, layoutError("4-4-4-3")},
        {{"--encode", "3-3-2-8", "a.bmp"}, layoutError("3-3-2-8")}, // cannot decode exactly
        {{"--encode", "565", "a.bmp"}, layoutError("565")},
        {{"a.bmp", "--encode"}, "tqxconv: option '--encode' needs a value" + hint},
        {{"--encode", "5-6-5-0", "--format", "png", "a.bmp"}, ""},
        {{"--encode", "5-6-5-0", "--info", "a.bmp"}, ""},
        {{"--version0", "a.tqx"}, "tqxconv: --version0 needs --encode" + hint},
        {{"--format", "tga", "a.tqx"}, "tqxconv: --format needs bmp or png, not 'tga'" + hint},
        {{"--check", "a.tqx"}, ""},
        {{"--check", "a.tqx", "a.bmp", "a.bmp"}, ""},
        {{"--check", "-d", "out", "a.tqx", "a.bmp"}, ""},
        {{"--check", "--encode", "5-6-5-0", "a.tqx", "a.bmp"}, ""},
    };
    for (const auto& [args, message] : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        if (!message.empty()) {
            EXPECT_EQ(r.err, message);
        }
        EXPECT_TRUE(r.err.starts_with("tqxconv: ") && r.err.ends_with(hint)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
    EXPECT_EQ(Tree(), (std::set<std::string>{"a.tqx", "a.bmp"}));

    // The help lists every option.
    const RunResult help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"-o FILE", "-d DIR", "-r ", "-y ", "-j N", "--format", "--encode LAYOUT",
                               "--version0", "--check", "--info", "-q ", "--help", "--version "}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + option), std::string::npos) << option;
    }
}

} // namespace
