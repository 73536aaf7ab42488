#include "Conversion.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "AtomicFile.h"
#include "PictureReader.h"
#include "PictureWriter.h"
#include "PixelConvert.h"
#include "FileError.h"
#include "TextureReader.h"
#include "TextureWords.h"
#include "TextureWriter.h"

namespace fs = std::filesystem;

namespace tqxconv {

namespace {

// Without `overwrite` an existing output (even a dangling link) is an error for that input, told
// before the input is converted. The writer's AtomicFile is the real guard: it refuses again, in
// one step with putting the file into place, an output another run made meanwhile.
void CheckOutputFree(const fs::path& output, bool overwrite)
{
    if (!overwrite)
        tqx::AtomicFile::RefuseExisting(output);
}

tqx::IfExists IfOutputExists(bool overwrite)
{
    return overwrite ? tqx::IfExists::Replace : tqx::IfExists::Refuse;
}

// "the head promises N bytes; the file has M" for a texture file shorter than its head says, or ""
// where the file is long enough, has no head that can be parsed, or cannot be read.
std::string Shortfall(const fs::path& input)
{
    try {
        tqx::BinaryFile file(input);
        std::uint8_t bytes[tqx::kHeadSize] = {};
        const auto got = static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), sizeof bytes));
        file.ReadAt(0, bytes, got);
        const tqx::TTextureHead head = tqx::ParseTextureHead(bytes, got);
        if (head.Length <= file.Size())
            return {};
        return "the head promises " + GroupedDigits(head.Length) + " bytes; the file has " +
               GroupedDigits(file.Size());
    } catch (const tqx::FileError&) {
        return {};
    }
}

// Rows per band for rows of `rowBytes` bytes: about kBandBytes, at least one, at most `height`
// (when there are any).
std::int32_t BandRows(std::size_t rowBytes, std::int32_t height)
{
    const std::size_t rows = kBandBytes / std::max<std::size_t>(rowBytes, 1);
    return static_cast<std::int32_t>(std::max<std::size_t>(1, std::min(rows, std::size_t(std::max(height, 0)))));
}

// Copies every row of `reader` (a texture reader, 3 bytes per pixel, or a picture reader, 4) to
// `writer` a band at a time, in the writer's row order, and commits the file. Each band is read
// straight into the writer's layout: for a bottom-up file its last row first, rows at the writer's
// preferred stride, with the bytes between rows left zero (a BMP row's padding), so the writer
// can take it as it stands.
template <class Reader>
void CopyRows(Reader& reader, int bytesPerPixel, tqx::PictureWriter& writer)
{
    if (writer.BytesPerPixel() != bytesPerPixel)
        throw std::logic_error("a writer of " + std::to_string(writer.BytesPerPixel()) +
                               "-byte pixels given " + std::to_string(bytesPerPixel) + "-byte rows");
    const std::int32_t height = reader.Height();
    const std::size_t rowBytes = writer.PreferredStride();
    const auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    const std::int32_t bandRows = BandRows(rowBytes, height);
    std::vector<std::uint8_t> band(std::size_t(bandRows) * rowBytes);
    const bool bottomFirst = writer.Order() == tqx::RowOrder::BottomFirst;
    for (std::int32_t done = 0; done < height;) {
        const std::int32_t count = std::min(bandRows, height - done);
        if (bottomFirst) // picture rows [height - done - count, height - done), the lowest first
            reader.ReadRows(height - done - count, count, band.data() + std::ptrdiff_t(count - 1) * stride, -stride);
        else
            reader.ReadRows(done, count, band.data(), stride);
        writer.WriteRows(band.data(), count, stride);
        done += count;
    }
    writer.Commit();
}

// A texture's rows as blue-green-red-alpha bytes, read a band at a time: the colour as
// TextureReader::ReadRows gives it, the alpha tqx::AlphaOf.
class BgraRows {
public:
    explicit BgraRows(tqx::TextureReader& reader)
        : reader_(reader), converter_(reader.Channels()), field_(tqx::AlphaFieldOf(reader.Channels())),
          bgr_(std::size_t(reader.Width()) * 3)
    {
        // AlphaOf of every value the field holds, so that the pixel loop needs no division.
        alphaOfValue_.resize(std::size_t(1) << field_.Bits);
        for (std::size_t v = 0; v < alphaOfValue_.size(); ++v)
            alphaOfValue_[v] = tqx::AlphaOf(static_cast<std::uint16_t>(v << field_.Shift), field_);
    }

    std::int32_t Height() const { return reader_.Height(); }

    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst, std::ptrdiff_t stride)
    {
        const auto width = static_cast<std::size_t>(reader_.Width());
        words_.resize(width * std::size_t(rowCount));
        reader_.ReadWords(firstRow, rowCount, words_.data());
        const unsigned fieldMask = static_cast<unsigned>(alphaOfValue_.size() - 1);
        for (std::int32_t r = 0; r < rowCount; ++r) {
            const std::uint16_t* words = words_.data() + std::size_t(r) * width;
            converter_.ConvertRow(words, width, bgr_.data());
            std::uint8_t* out = dst + r * stride;
            for (std::size_t x = 0; x < width; ++x) {
                out[4 * x] = bgr_[3 * x];
                out[4 * x + 1] = bgr_[3 * x + 1];
                out[4 * x + 2] = bgr_[3 * x + 2];
                out[4 * x + 3] = alphaOfValue_[(unsigned(words[x]) >> field_.Shift) & fieldMask];
            }
        }
    }

private:
    tqx::TextureReader& reader_;
    tqx::PixelConverter converter_;
    tqx::AlphaField field_;
    std::vector<std::uint8_t> alphaOfValue_;
    std::vector<std::uint8_t> bgr_;
    std::vector<std::uint16_t> words_;
};

} // namespace

void OutputFolders::Ensure(const fs::path& folder)
{
    if (folder.empty())
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && !fs::is_directory(folder, ec) && !ec)
        ec = std::make_error_code(std::errc::not_a_directory);
    if (ec)
        throw tqx::FileError(tqx::ErrorCode::CannotCreate,
                             "Cannot create folder " + tqx::PathText(folder) + ": " + tqx::ReasonOf(ec));
}

std::string GroupedDigits(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return digits;
}

std::string DescribeTexture(const fs::path& input)
{
    try {
        const tqx::TextureReader reader(input);
        return std::to_string(reader.Width()) + " x " + std::to_string(reader.Height()) + ", " +
               tqx::DescribeChannels(reader.Channels()) + ", version " +
               std::to_string(reader.Header().Version);
    } catch (const tqx::FileError& e) {
        const std::string shortfall = e.Code() == tqx::ErrorCode::StreamRead ? Shortfall(input) : std::string();
        if (shortfall.empty())
            throw;
        throw tqx::FileError(e.Code(), std::string(e.what()) + "\n" + shortfall);
    }
}

void ConvertTexture(const fs::path& input, const fs::path& output, bool overwrite,
                    OutputFolders* folders, tqx::PictureFormat format, bool keepAlpha, int pngLevel)
{
    tqx::TextureReader reader(input);
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (width == 0 || height == 0)
        throw tqx::NoPixelsError(width, height);

    CheckOutputFree(output, overwrite);
    tqx::CheckWritableSize(format, width, height);
    if (folders)
        folders->Ensure(output.parent_path());
    // The texture is read once more in front when alpha may go to the file: a PNG's header says
    // whether it has alpha, and a texture whose alpha bits are all 0 is written as opaque.
    const bool withAlpha = keepAlpha && format == tqx::PictureFormat::Png && tqx::CarriesAlpha(reader);
    const std::unique_ptr<tqx::PictureWriter> writer =
        tqx::CreatePictureWriter(format, output, width, height, withAlpha, IfOutputExists(overwrite), pngLevel);
    if (withAlpha) {
        BgraRows rows(reader);
        CopyRows(rows, 4, *writer);
    } else {
        CopyRows(reader, 3, *writer);
    }
}

void EncodeImage(const fs::path& input, const fs::path& output, const tqx::TChannelBits& bits,
                 std::uint32_t version, bool overwrite, OutputFolders* folders, bool dither)
{
    const std::unique_ptr<tqx::PictureReader> picture = tqx::OpenPicture(input);
    CheckOutputFree(output, overwrite);
    if (folders)
        folders->Ensure(output.parent_path());
    tqx::TextureWriter writer(output, picture->Width(), picture->Height(), bits, version, dither,
                              IfOutputExists(overwrite));
    // A 24-bit BMP's rows are encoded straight from the reader's buffer; dithering works on the
    // 4-byte rows of every kind.
    if (!dither && picture->VisitBgrRows([&writer](const std::uint8_t* top, std::int32_t rows, std::ptrdiff_t step) {
            writer.WriteBgrRows(top, rows, step);
        })) {
        writer.Commit();
        return;
    }
    CopyRows(*picture, 4, writer);
}

Comparison CompareWithImage(const fs::path& texture, const fs::path& image)
{
    // Runs `step` on one of the two files, naming that file in any failure.
    const auto on = [](const fs::path& file, const auto& step) {
        try {
            return step();
        } catch (const tqx::FileError& e) {
            throw CompareError(file, e.what());
        }
    };
    auto reader = on(texture, [&] { return std::make_unique<tqx::TextureReader>(texture); });
    const std::unique_ptr<tqx::PictureReader> source = on(image, [&] { return tqx::OpenPicture(image); });
    Comparison result;
    result.textureWidth = reader->Width();
    result.textureHeight = reader->Height();
    result.imageWidth = source->Width();
    result.imageHeight = source->Height();
    if (!result.SameSize())
        return result;

    const std::int32_t width = reader->Width();
    const std::int32_t height = reader->Height();
    const std::int32_t bandRows = BandRows(std::size_t(width) * 4, height);
    const std::size_t pixels = std::size_t(bandRows) * std::size_t(width);
    std::vector<std::uint8_t> decoded(pixels * 3);
    std::vector<std::uint8_t> wanted(pixels * 4);
    for (std::int32_t first = 0; first < height; first += bandRows) {
        const std::int32_t count = std::min(bandRows, height - first);
        on(texture, [&] { reader->ReadRows(first, count, decoded.data(), std::ptrdiff_t(width) * 3); });
        on(image, [&] { source->ReadRows(first, count, wanted.data(), std::ptrdiff_t(width) * 4); });
        result.AddPixels(decoded.data(), 3, wanted.data(), 4, std::size_t(count) * std::size_t(width));
    }
    return result;
}

} // namespace tqxconv
