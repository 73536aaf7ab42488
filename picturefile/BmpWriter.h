#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "AtomicFile.h"
#include "PictureWriter.h"

namespace tqx {

// Writes a 24-bit uncompressed Windows BMP (40-byte BITMAPINFOHEADER, rows bottom-up, each padded to
// a multiple of 4 bytes). Everything goes to a temporary file in the target's folder, which Commit()
// renames over the target; if Commit() is never reached the temporary file is removed, so a failure
// leaves the old file, or none, never a half-written one.
class BmpWriter final : public PictureWriter {
public:
    // Throws FileError "Cannot create file <target>", or the size error of CheckSize; with
    // IfExists::Refuse, OutputExists for an existing target (here or at Commit).
    BmpWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
              IfExists ifExists = IfExists::Replace);

    // Bottom row of the picture first, 3 bytes (blue-green-red) per pixel; the preferred stride is
    // FileRowBytes(width).
    RowOrder Order() const override { return RowOrder::BottomFirst; }
    int BytesPerPixel() const override { return 3; }
    std::size_t PreferredStride() const override { return FileRowBytes(width_); }

    // Appends `rowCount` rows in file order, that is bottom row of the picture first. Row i is read
    // from `first + i * stride`, 3 * width bytes in blue-green-red order; pass a negative stride to
    // walk a top-down picture upward. Rows FileRowBytes(width) apart whose padding bytes are zero
    // already lie as the file holds them and go to it as WriteFileRows sends them.
    void WriteRows(const std::uint8_t* first, std::int32_t rowCount, std::ptrdiff_t stride) override;

    // Appends `rowCount` rows already laid out as the file holds them: bottom row of the picture
    // first, each FileRowBytes(width) long with its padding bytes zero. They go to the file as they
    // are, without being copied.
    void WriteFileRows(const std::uint8_t* rows, std::int32_t rowCount);

    // Checks that every row was written, flushes, and renames the file into place.
    // Throws "Cannot write file <target>" on failure.
    void Commit() override;

    // Throws "Picture size W x H is too large for a BMP file" for pictures a BMP cannot describe
    // (more than 4 GiB of pixels, or a side outside 0..kMaxDimension).
    static void CheckSize(std::int32_t width, std::int32_t height);
    // Size of the whole BMP file for a picture of that size (no checks).
    static std::uint64_t FileSize(std::int32_t width, std::int32_t height);
    // Bytes of one row in the file: 3 * width rounded up to a multiple of 4 (no checks).
    static std::size_t FileRowBytes(std::int32_t width);

private:
    AtomicFile file_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rowsWritten_ = 0;
    std::vector<std::uint8_t> rowBuffer_;
};

// Writes a whole top-down picture (row 0 at `topRow`, rows `stride` bytes apart) to `target`.
void WriteBmp24(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
                const std::uint8_t* topRow, std::ptrdiff_t stride);

} // namespace tqx
