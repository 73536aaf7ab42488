// The floor of decoding a PNG file, to hold the encoding's timings against: the file read in 256
// KiB pieces, its chunks walked, and the image data inflated into a 256 KiB buffer that is thrown
// away, with nothing unfiltered or converted. `zlib` inflates with zlib (as Pillow and ffmpeg do),
// `ours` with the inflater PNG reading uses (ISA-L where the build has it).
//
//   tqx_inflate_reference zlib|ours FILE.png
//
// Prints the inflated bytes' count; exit status 1 if the file cannot be read or inflated.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <zlib.h>

#include "Inflater.h"

namespace {

constexpr std::size_t kPiece = std::size_t{256} << 10;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Hands every IDAT chunk's data to `sink` in pieces; false if the file is cut short.
template <class Sink>
bool ForEachIdatPiece(std::FILE* f, Sink&& sink)
{
    std::vector<std::uint8_t> piece(kPiece);
    std::uint8_t head[8];
    if (std::fread(head, 1, 8, f) != 8)
        return false;
    while (std::fread(head, 1, 8, f) == 8) {
        const std::uint32_t length = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                                     std::uint32_t(head[2]) << 8 | head[3];
        const bool idat = std::memcmp(head + 4, "IDAT", 4) == 0;
        for (std::uint32_t left = length; left > 0;) {
            const std::size_t n = std::min<std::size_t>(left, kPiece);
            if (std::fread(piece.data(), 1, n, f) != n)
                return false;
            if (idat && !sink(piece.data(), n))
                return false;
            left -= static_cast<std::uint32_t>(n);
        }
        if (std::fread(head, 1, 4, f) != 4) // the CRC
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::string_view(argv[1]) != "zlib" && std::string_view(argv[1]) != "ours")) {
        std::fprintf(stderr, "usage: tqx_inflate_reference zlib|ours FILE.png\n");
        return 2;
    }
    const std::unique_ptr<std::FILE, FileCloser> f(std::fopen(argv[2], "rb"));
    if (!f)
        return 1;
    std::vector<std::uint8_t> out(kPiece);
    std::uint64_t total = 0;
    bool ok = false;
    if (std::string_view(argv[1]) == "zlib") {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return 1;
        bool ended = false;
        ok = ForEachIdatPiece(f.get(), [&](const std::uint8_t* data, std::size_t size) {
            z.next_in = const_cast<Bytef*>(data);
            z.avail_in = static_cast<uInt>(size);
            while (z.avail_in > 0 && !ended) {
                z.next_out = out.data();
                z.avail_out = static_cast<uInt>(out.size());
                const int rc = inflate(&z, Z_NO_FLUSH);
                total += out.size() - z.avail_out;
                if (rc == Z_STREAM_END)
                    ended = true;
                else if (rc != Z_OK)
                    return false;
            }
            return true;
        }) && ended;
        inflateEnd(&z);
    } else {
        tqx::Inflater inflater;
        bool ended = false;
        ok = ForEachIdatPiece(f.get(), [&](const std::uint8_t* data, std::size_t size) {
            inflater.SetInput(data, size);
            while (!inflater.WantsInput() && !ended) {
                std::size_t got = 0;
                const tqx::Inflater::Status status = inflater.Inflate(out.data(), out.size(), got);
                total += got;
                if (status == tqx::Inflater::Status::Damaged)
                    return false;
                ended = status == tqx::Inflater::Status::End;
            }
            return true;
        }) && ended;
    }
    if (!ok)
        return 1;
    std::printf("%llu bytes inflated with %s\n", static_cast<unsigned long long>(total),
                std::string_view(argv[1]) == "zlib" ? "zlib" : tqx::Inflater::Library());
    return 0;
}
