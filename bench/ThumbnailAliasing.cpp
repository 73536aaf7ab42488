// How much of a fine pattern's aliasing survives in a texture's thumbnail: the library's thumbnail,
// and ways of reading only some rows of each box, each against a true box filter over every row
// computed here.
//
//   tqx_thumbnail_aliasing [--size N] [--thumb T] [--png PATH] [--variants PATH] [--smoke]
//
// Each output pixel of a T-pixel thumbnail of an N x N texture stands for a box of N/T x N/T source
// pixels. The library's thumbnail (tqx::ReadScaledRows on real texture files) is the mean of every
// texel of the box; beside it, simulations that read every column of a box but only some of its
// rows:
//   fixed phases      one row of each quarter of the box, at the same phases in every box
//                     (rows 0, 5, 10 and 15 of a 16-row box)
//   random offsets    one row of each quarter, each at an offset hashed from the box and the quarter
//   permutations      one row of each quarter, the offsets a permutation of 0..3 hashed from the box
//                     (what the library did before it read every row)
//   box               every row: the reference, this program's own
// On a zone plate and on horizontal stripes of every period from 2 to 40 at every offset, the error
// of a thumbnail is its difference from the box's thumbnail. Printed for each choice: the largest
// amplitude of one sinusoid in the error's spectrum away from DC; the error's low frequencies
// (periods of 8 thumbnail pixels and more, the mean included: moire, bands and level shifts, which
// stand out to the eye), their largest value and RMS; the RMS of the rest (fine grain); the mean. The
// library's thumbnails are also checked to be within 1 of the reference box, pixel for pixel.
// --png writes the zone plate's thumbnail as the library makes it, beside the true box's; --variants
// writes every simulated choice's.
// --smoke runs on a small picture, only to prove the program works.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "PictureFile.h"
#include "ScaledRows.h"
#include "TextureReader.h"

namespace {

namespace fs = std::filesystem;

// Rows of a box the simulated choices read at most.
constexpr std::int32_t kRowsPerBox = 4;

// Offsets from a box's top of the rows read, for the box of output row `box`, `rows` tall.
using RowChoice = std::function<std::vector<std::int32_t>(std::int32_t box, std::int32_t rows)>;

std::uint32_t Mix(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

std::vector<std::int32_t> FixedPhases(std::int32_t, std::int32_t rows)
{
    const std::int32_t samples = std::min(rows, kRowsPerBox);
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < samples; ++i)
        out.push_back(static_cast<std::int32_t>(std::int64_t(i) * rows * (samples + 1) /
                                                (std::int64_t(samples) * samples)));
    return out;
}

std::vector<std::int32_t> RandomOffsets(std::int32_t box, std::int32_t rows)
{
    const std::int32_t samples = std::min(rows, kRowsPerBox);
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < samples; ++i) {
        const std::int32_t start = i * rows / samples;
        const std::int32_t length = (i + 1) * rows / samples - start;
        out.push_back(start + std::int32_t(Mix(std::uint32_t(box) * 4u + std::uint32_t(i) + 1u) %
                                           std::uint32_t(length)));
    }
    return out;
}

// One row of each quarter: in each quarter a group of four rows (hashed from the box when the quarter
// holds more than one), in that group the row a permutation of 0..3 hashed from the box gives the
// quarter; a quarter of fewer than four rows is spread over as one group.
std::vector<std::int32_t> Permutations(std::int32_t box, std::int32_t rows)
{
    if (rows <= kRowsPerBox)
        return FixedPhases(box, rows);
    // The permutation of 0..3 numbered `hash % 24`, decoded from its factorial-base digits.
    const std::uint32_t hash = Mix(static_cast<std::uint32_t>(box));
    std::int32_t left[kRowsPerBox] = {0, 1, 2, 3};
    std::int32_t order[kRowsPerBox];
    std::uint32_t index = hash % 24;
    for (std::int32_t n = kRowsPerBox; n > 0; --n) {
        const auto pick = static_cast<std::int32_t>(index % std::uint32_t(n));
        index /= std::uint32_t(n);
        order[kRowsPerBox - n] = left[pick];
        std::copy(left + pick + 1, left + n, left + pick);
    }
    std::vector<std::int32_t> out;
    for (std::int32_t i = 0; i < kRowsPerBox; ++i) {
        const std::int32_t start = i * rows / kRowsPerBox;
        const std::int32_t length = (i + 1) * rows / kRowsPerBox - start;
        const std::int32_t groups = length / 4;
        std::int32_t offset = order[i] * length / 4;
        if (groups > 0) {
            const std::uint32_t group = groups == 1 ? 0 : Mix(hash + std::uint32_t(i) + 1u) % std::uint32_t(groups);
            offset = 4 * static_cast<std::int32_t>(group) + order[i];
        }
        out.push_back(start + offset);
    }
    return out;
}

std::vector<std::int32_t> WholeBox(std::int32_t, std::int32_t rows)
{
    std::vector<std::int32_t> out(static_cast<std::size_t>(rows));
    for (std::int32_t i = 0; i < rows; ++i)
        out[std::size_t(i)] = i;
    return out;
}

struct Variant {
    const char* name;
    RowChoice rows;
};

const Variant kVariants[] = {
    {"fixed phases", FixedPhases},
    {"random offsets", RandomOffsets},
    {"permutations", Permutations},
    {"box", WholeBox},
};
constexpr std::size_t kBox = 3;

// A grey picture, one byte a pixel, row by row.
struct Grey {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::uint8_t at(std::int32_t x, std::int32_t y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The thumbnail of `source` by `choice`, the rows read over every column of the box (output column x
// takes source columns [x * width / outW, (x + 1) * width / outW)), the mean rounded to the nearest.
Grey Shrink(const Grey& source, std::int32_t outW, std::int32_t outH, const RowChoice& choice)
{
    Grey out{outW, outH, std::vector<std::uint8_t>(std::size_t(outW) * std::size_t(outH))};
    std::vector<std::uint64_t> sum(static_cast<std::size_t>(outW)), count(static_cast<std::size_t>(outW));
    for (std::int32_t y = 0; y < outH; ++y) {
        const auto top = static_cast<std::int32_t>(std::int64_t(y) * source.height / outH);
        const auto bottom = static_cast<std::int32_t>(std::int64_t(y + 1) * source.height / outH);
        std::fill(sum.begin(), sum.end(), 0);
        std::fill(count.begin(), count.end(), 0);
        for (std::int32_t offset : choice(y, bottom - top))
            for (std::int32_t box = 0; box < outW; ++box)
                for (auto x = std::int32_t(std::int64_t(box) * source.width / outW);
                     x < std::int64_t(box + 1) * source.width / outW; ++x) {
                    sum[std::size_t(box)] += source.at(x, top + offset);
                    ++count[std::size_t(box)];
                }
        for (std::int32_t x = 0; x < outW; ++x) {
            const std::size_t i = std::size_t(x);
            out.pixels[std::size_t(y) * std::size_t(outW) + i] =
                static_cast<std::uint8_t>((sum[i] + count[i] / 2) / count[i]);
        }
    }
    return out;
}

// A texture of `grey` in 5-6-5-0 with grey kept in the six green bits (values multiples of 4).
fs::path WriteGreyTexture(const fs::path& path, const Grey& grey)
{
    std::ofstream file(path, std::ios::binary);
    auto put32 = [&](std::int32_t v) {
        for (int i = 0; i < 4; ++i)
            file.put(static_cast<char>(std::uint32_t(v) >> (8 * i)));
    };
    put32(1);
    put32(grey.width);
    put32(grey.height);
    for (std::int32_t v : {5, 6, 5, 0})
        put32(v);
    for (std::uint8_t g : grey.pixels) {
        const std::uint16_t word = static_cast<std::uint16_t>((g >> 2) << 5);
        file.put(static_cast<char>(word & 0xFF));
        file.put(static_cast<char>(word >> 8));
    }
    return path;
}

// The green channel of the library's own thumbnail of the texture at `path`.
Grey LibraryThumbnail(const fs::path& path, std::int32_t outW, std::int32_t outH)
{
    tqx::TextureReader reader(path);
    std::vector<std::uint8_t> rgb(std::size_t(outW) * std::size_t(outH) * 3);
    tqx::ReadScaledRows(reader, {outW, outH}, tqx::ByteOrder::Rgb, rgb.data(), std::ptrdiff_t(outW) * 3);
    Grey out{outW, outH, std::vector<std::uint8_t>(std::size_t(outW) * std::size_t(outH))};
    for (std::size_t i = 0; i < out.pixels.size(); ++i)
        out.pixels[i] = rgb[3 * i + 1];
    return out;
}

// One frequency axis of a discrete Fourier transform, applied to every line of `data` (lines of
// `n` values `step` apart, `lines` of them starting `lineStep` apart).
void Transform(std::vector<std::complex<double>>& data, std::size_t n, std::size_t step, std::size_t lines,
               std::size_t lineStep)
{
    std::vector<std::complex<double>> twiddle(n), line(n);
    for (std::size_t k = 0; k < n; ++k)
        twiddle[k] = std::polar(1.0, -2 * std::numbers::pi * double(k) / double(n));
    for (std::size_t l = 0; l < lines; ++l) {
        std::complex<double>* base = data.data() + l * lineStep;
        for (std::size_t k = 0; k < n; ++k) {
            std::complex<double> s = 0;
            for (std::size_t j = 0; j < n; ++j)
                s += base[j * step] * twiddle[(j * k) % n];
            line[k] = s;
        }
        for (std::size_t k = 0; k < n; ++k)
            base[k * step] = line[k];
    }
}

struct Error {
    double peak = 0;   // largest sinusoid amplitude in the spectrum away from DC, in 8-bit levels
    double local = 0;  // the same in the worst 32 x 32 tile (2-D only): moire that is local
    double lowMax = 0; // largest value of the error's low frequencies (periods of 8 pixels and more)
    double lowRms = 0; // RMS of those low frequencies: moire, bands, level shifts
    double grain = 0;  // RMS of the rest: fine grain
    double mean = 0;
};

// The largest sinusoid amplitude away from DC in any kTile x kTile tile of `error` (w x h), each
// tile under a Hann window: a pattern confined to part of the picture, as the rings a zone plate
// aliases into are, spreads over the whole picture's spectrum but not over its tile's.
constexpr std::size_t kTile = 32;

double LocalPeak(const std::vector<double>& error, std::size_t w, std::size_t h)
{
    if (w < kTile || h < kTile)
        return 0;
    std::vector<double> window(kTile);
    double windowSum = 0;
    for (std::size_t i = 0; i < kTile; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (double(i) + 0.5) / double(kTile));
        windowSum += window[i];
    }
    double worst = 0;
    std::vector<std::complex<double>> tile(kTile * kTile);
    for (std::size_t ty = 0; ty + kTile <= h; ty += kTile)
        for (std::size_t tx = 0; tx + kTile <= w; tx += kTile) {
            double mean = 0;
            for (std::size_t y = 0; y < kTile; ++y)
                for (std::size_t x = 0; x < kTile; ++x)
                    mean += error[(ty + y) * w + tx + x];
            mean /= double(kTile * kTile);
            for (std::size_t y = 0; y < kTile; ++y)
                for (std::size_t x = 0; x < kTile; ++x)
                    tile[y * kTile + x] = (error[(ty + y) * w + tx + x] - mean) * window[x] * window[y];
            Transform(tile, kTile, 1, kTile, kTile);
            Transform(tile, kTile, kTile, kTile, 1);
            for (std::size_t k = 1; k < kTile * kTile; ++k)
                worst = std::max(worst, 2 * std::abs(tile[k]) / (windowSum * windowSum));
        }
    return worst;
}

// Periods of at least this many thumbnail pixels count as low frequencies.
constexpr double kLowPeriod = 8;

Error Measure(const Grey& got, const Grey& reference)
{
    const auto w = static_cast<std::size_t>(got.width), h = static_cast<std::size_t>(got.height);
    const double n = double(w * h);
    std::vector<std::complex<double>> spectrum(w * h);
    std::vector<double> error(w * h);
    Error e;
    for (std::size_t i = 0; i < w * h; ++i) {
        error[i] = double(got.pixels[i]) - double(reference.pixels[i]);
        spectrum[i] = error[i];
        e.mean += error[i];
    }
    e.mean /= n;
    Transform(spectrum, w, 1, h, w);
    Transform(spectrum, h, w, w, 1);
    for (std::size_t ky = 0; ky < h; ++ky)
        for (std::size_t kx = 0; kx < w; ++kx) {
            std::complex<double>& bin = spectrum[ky * w + kx];
            const double fx = double(std::min(kx, w - kx)) / double(w);
            const double fy = double(std::min(ky, h - ky)) / double(h);
            // A real sinusoid of amplitude a shows as a / 2 in each of its two mirrored bins.
            if (kx != 0 || ky != 0)
                e.peak = std::max(e.peak, 2 * std::abs(bin) / n);
            // Keep the low frequencies only, conjugated for the inverse transform below.
            bin = std::hypot(fx, fy) <= 1.0 / kLowPeriod ? std::conj(bin) : 0;
        }
    Transform(spectrum, w, 1, h, w);
    Transform(spectrum, h, w, w, 1);
    for (std::size_t i = 0; i < w * h; ++i) {
        const double low = spectrum[i].real() / n; // conj(DFT(conj X)) / n is the inverse of X
        e.lowMax = std::max(e.lowMax, std::abs(low));
        e.lowRms += low * low;
        e.grain += (error[i] - low) * (error[i] - low);
    }
    e.lowRms = std::sqrt(e.lowRms / n);
    e.grain = std::sqrt(e.grain / n);
    e.local = LocalPeak(error, w, h);
    return e;
}

// A zone plate centred on the picture: the local frequency grows with the distance from the
// centre and reaches the source's own limit (half a cycle a pixel) halfway to each side's edge.
Grey ZonePlate(std::int32_t side)
{
    Grey g{side, side, std::vector<std::uint8_t>(std::size_t(side) * std::size_t(side))};
    const double c = side / 2.0;
    for (std::int32_t y = 0; y < side; ++y)
        for (std::int32_t x = 0; x < side; ++x) {
            const double r2 = (x - c) * (x - c) + (y - c) * (y - c);
            const double v = 0.5 + 0.5 * std::cos(std::numbers::pi * r2 / side);
            g.pixels[std::size_t(y) * std::size_t(side) + std::size_t(x)] =
                static_cast<std::uint8_t>(std::lround(v * 63) * 4);
        }
    return g;
}

// Horizontal stripes, `period` rows each light for the first half: 252 then 0.
Grey Stripes(std::int32_t width, std::int32_t height, std::int32_t period, std::int32_t offset)
{
    Grey g{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height))};
    for (std::int32_t y = 0; y < height; ++y)
        std::fill_n(g.pixels.begin() + std::ptrdiff_t(y) * width, width,
                    (y + offset) % period < period / 2 ? 252 : 0);
    return g;
}

// Grey pictures of one height side by side, 8 white columns apart, as a PNG.
void WriteSideBySide(const fs::path& path, const std::vector<const Grey*>& pictures)
{
    constexpr std::int32_t kGap = 8;
    const std::int32_t height = pictures.front()->height;
    std::int32_t width = -kGap;
    for (const Grey* p : pictures)
        width += p->width + kGap;
    std::vector<std::uint8_t> bgr(std::size_t(width) * std::size_t(height) * 3, 0xFF);
    std::int32_t left = 0;
    for (const Grey* p : pictures) {
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < p->width; ++x)
                std::fill_n(bgr.begin() + std::ptrdiff_t(3 * (std::size_t(y) * std::size_t(width) + std::size_t(left + x))), 3,
                            p->at(x, y));
        left += p->width + kGap;
    }
    tqx::WritePicture(tqx::PictureFormat::Png, path, width, height, bgr.data(), std::ptrdiff_t(width) * 3);
}

// Whether every pixel of `a` is within 1 of `b`'s.
bool WithinOne(const Grey& a, const Grey& b)
{
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        if (std::abs(int(a.pixels[i]) - int(b.pixels[i])) > 1)
            return false;
    return a.pixels.size() == b.pixels.size();
}

void PrintError(const char* name, const Error& e)
{
    std::printf("  %-16s %9.2f %9.2f %9.2f %9.2f %9.2f %+9.2f\n", name, e.peak, e.local, e.lowMax, e.lowRms,
                e.grain, e.mean);
}

void Worsen(Error& worst, const Error& e)
{
    worst.peak = std::max(worst.peak, e.peak);
    worst.local = std::max(worst.local, e.local);
    worst.lowMax = std::max(worst.lowMax, e.lowMax);
    worst.lowRms = std::max(worst.lowRms, e.lowRms);
    worst.grain = std::max(worst.grain, e.grain);
    worst.mean = std::max(worst.mean, std::abs(e.mean));
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "tqx_thumbnail_aliasing: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::int32_t side = 4096, thumb = 256;
    std::string png, variantsPng;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size" && i + 1 < argc)
            side = std::atoi(argv[++i]);
        else if (arg == "--thumb" && i + 1 < argc)
            thumb = std::atoi(argv[++i]);
        else if (arg == "--png" && i + 1 < argc)
            png = argv[++i];
        else if (arg == "--variants" && i + 1 < argc)
            variantsPng = argv[++i];
        else if (arg == "--smoke")
            side = 256, thumb = 16;
        else
            return Fail("usage: tqx_thumbnail_aliasing [--size N] [--thumb T] [--png PATH] [--variants PATH] [--smoke]");
    }
    if (side < 2 || thumb < 1 || thumb > side)
        return Fail("the sizes must satisfy 1 <= T <= N");
    const fs::path work = fs::temp_directory_path() / ("tqx-aliasing-" + std::to_string(::getpid()));
    fs::create_directories(work);
    int status = 0;
    try {
        std::printf("%d x %d texture, %d x %d thumbnails (boxes of %d rows)\n", side, side, thumb, thumb,
                    side / thumb);
        std::printf("error against the box's thumbnail, in 8-bit levels:\n"
                    "  spectral peak: the largest sinusoid away from DC, in the whole thumbnail or in its worst\n"
                    "  32 x 32 tile; low max / low RMS: the largest value\n"
                    "  and the RMS of the error's periods of %g pixels and more (moire, bands, level shifts);\n"
                    "  grain: the RMS of the rest\n", kLowPeriod);

        const Grey zone = ZonePlate(side);
        std::vector<Grey> thumbs;
        for (const Variant& v : kVariants)
            thumbs.push_back(Shrink(zone, thumb, thumb, v.rows));
        const Grey library = LibraryThumbnail(WriteGreyTexture(work / "zone.tqx", zone), thumb, thumb);
        if (!WithinOne(library, thumbs[kBox]))
            status = Fail("the library's zone-plate thumbnail is more than 1 off the box");
        std::printf("zone plate         spectral  32x32 tile  low max   low RMS     grain      mean\n");
        PrintError("library", Measure(library, thumbs[kBox]));
        for (std::size_t i = 0; i < kBox; ++i)
            PrintError(kVariants[i].name, Measure(thumbs[i], thumbs[kBox]));

        // Stripes: the error against the box, and the box's own against the stripes' flat mean (where
        // the period reaches twice the box, the stripes are no longer too fine for the thumbnail).
        std::printf("horizontal stripes, the worst over every offset: low max / grain\n  period");
        std::printf(" %17s", "library");
        for (std::size_t i = 0; i < kBox; ++i)
            std::printf(" %17s", kVariants[i].name);
        std::printf(" %17s\n", "box vs flat");
        constexpr std::int32_t kColumns = 16; // every column is read: a few stand for any width
        // Columns: the library, the simulated choices, the box against the flat mean.
        std::vector<Error> worstOverall(kBox + 2);
        for (std::int32_t period = 2; period <= 40; ++period) {
            std::vector<Error> worst(kBox + 2);
            for (std::int32_t offset = 0; offset < period; ++offset) {
                const Grey stripes = Stripes(kColumns, side, period, offset);
                std::vector<Grey> t;
                for (const Variant& v : kVariants)
                    t.push_back(Shrink(stripes, 1, thumb, v.rows));
                const Grey library = LibraryThumbnail(WriteGreyTexture(work / "stripes.tqx", stripes), 1, thumb);
                if (!WithinOne(library, t[kBox]))
                    status = Fail("the library's thumbnail of period " + std::to_string(period) + " offset " +
                                  std::to_string(offset) + " is more than 1 off the box");
                const int light = (period / 2) * 252;
                Grey flat = t[kBox];
                std::fill(flat.pixels.begin(), flat.pixels.end(),
                          static_cast<std::uint8_t>((light + period / 2) / period));
                for (std::size_t i = 0; i <= kBox + 1; ++i) {
                    const Error e = i == 0 ? Measure(library, t[kBox])
                                  : i <= kBox ? Measure(t[i - 1], t[kBox]) : Measure(t[kBox], flat);
                    Worsen(worst[i], e);
                    Worsen(worstOverall[i], e);
                }
            }
            std::printf("  %6d", period);
            for (const Error& e : worst)
                std::printf("     %6.2f /%6.2f", e.lowMax, e.grain);
            std::printf("\n");
        }
        std::printf("  worst ");
        for (const Error& e : worstOverall)
            std::printf("     %6.2f /%6.2f", e.lowMax, e.grain);
        std::printf("\n  worst spectral peak");
        for (const Error& e : worstOverall)
            std::printf(" %8.2f", e.peak);
        std::printf("\n  worst |mean|       ");
        for (const Error& e : worstOverall)
            std::printf(" %8.2f", e.mean);
        std::printf("\n");

        if (!png.empty()) {
            WriteSideBySide(png, {&library, &thumbs[kBox]});
            std::printf("wrote %s (the library's thumbnail left, the true box right)\n", png.c_str());
        }
        if (!variantsPng.empty()) {
            std::vector<const Grey*> all;
            for (const Grey& t : thumbs)
                all.push_back(&t);
            WriteSideBySide(variantsPng, all);
            std::printf("wrote %s (every choice in the order above, the true box last)\n", variantsPng.c_str());
        }
    } catch (const std::exception& e) {
        status = Fail(e.what());
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
