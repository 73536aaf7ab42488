// The PNG header read from every length of a file's start, and checked against limits given by the
// caller.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "DamagedPictures.h"
#include "PngHeader.h"

namespace {

TEST(PngHeader, EveryCutOfTheStartIsNotPngOrShortAndTheWholeOneReadsItsFields)
{
    const std::string good = damaged::GoodPng();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(good.data());
    tqx::PngHeader header;
    for (std::size_t size = 0; size < tqx::kPngHeadSize; ++size) {
        const tqx::PngHeaderFault fault = tqx::ReadPngHeader(bytes, size, header);
        EXPECT_EQ(fault, size < 8 ? tqx::PngHeaderFault::NotPng : tqx::PngHeaderFault::Short) << size << " bytes";
    }
    ASSERT_EQ(tqx::ReadPngHeader(bytes, tqx::kPngHeadSize, header), tqx::PngHeaderFault::None);
    EXPECT_EQ(header.width, 3u);
    EXPECT_EQ(header.height, 2u);
    EXPECT_EQ(header.depth, 8);
    EXPECT_EQ(header.colour, 2);
    EXPECT_EQ(header.interlace, 0);
    EXPECT_EQ(header.firstTag, tqx::PngChunkTag("IHDR"));
    EXPECT_EQ(tqx::CheckPngHeader(header, tqx::kPngMaxSide, tqx::kPngMaxSide), tqx::PngHeaderFault::None);
}

TEST(PngHeader, EachSideIsHeldAgainstItsOwnInclusiveLimit)
{
    tqx::PngHeader header;
    header.depth = 8;
    header.colour = 6;
    struct Case {
        std::uint32_t width, height, maxWidth, maxHeight;
        tqx::PngHeaderFault fault;
    };
    for (const Case& c : {Case{100, 50, 100, 50, tqx::PngHeaderFault::None},
                          Case{101, 50, 100, 50, tqx::PngHeaderFault::SizeOverLimit},
                          Case{100, 51, 100, 50, tqx::PngHeaderFault::SizeOverLimit},
                          Case{50, 100, 100, 50, tqx::PngHeaderFault::SizeOverLimit},
                          Case{0, 1, 100, 50, tqx::PngHeaderFault::ZeroSize},
                          Case{0, 500, 100, 50, tqx::PngHeaderFault::ZeroSize}}) {
        header.width = c.width;
        header.height = c.height;
        EXPECT_EQ(tqx::CheckPngHeader(header, c.maxWidth, c.maxHeight), c.fault)
            << c.width << " x " << c.height << " against " << c.maxWidth << " x " << c.maxHeight;
    }
}

} // namespace

// A file is handed to a reader that allocates chunks by their stated length only when every chunk
// fits in the bytes there are.
TEST(PngHeader, ChunksFitOnlyWhenNoneClaimsMoreThanFollows)
{
    using damaged::BigEndian32;
    const std::string good = damaged::GoodPng();
    std::string huge = good;
    // The chunk after IHDR claims about 1.7 GB.
    huge.replace(8 + 25, 4, BigEndian32(0x6553F100u));
    const std::string signatureOnly = good.substr(0, 8);
    const struct {
        const char* name;
        std::string bytes;
        bool fits;
    } cases[] = {
        {"whole file", good, true},
        {"bytes after IEND", good + "trailing", true},
        {"no IEND, ends after a chunk", good.substr(0, good.size() - 12), true},
        {"a chunk claims 1.7 GB", huge, false},
        {"cut inside a chunk", good.substr(0, good.size() - 14), false},
        {"cut inside a CRC", good.substr(0, good.size() - 2), false},
        {"shorter than the signature", good.substr(0, 5), false},
        {"signature only", signatureOnly, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tqx::PngChunksFit(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.fits)
            << c.name;
}
