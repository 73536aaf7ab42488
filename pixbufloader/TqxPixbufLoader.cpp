// The gdk-pixbuf loader of .tqx textures (libpixbufloader-tqx.so), through which GTK programs and
// everything else built on gdk-pixbuf open textures.
//
// gdk-pixbuf hands a loader the file in pieces of any size (load_increment), or the open file
// (load, which reads it in pieces itself). The first bytes are kept until the head and the channel
// descriptor are in; the head says how long the texture is, and nothing past that length is kept or
// read. The picture is then made and handed to the caller (prepared), and every row is gathered as
// its bytes pass and handed to tqx::ScaledRowWriter, so memory does not grow with the texture and
// nothing is written anywhere; each band of picture rows it completes is told to the caller
// (updated), so the picture is whole once the texture's bytes are in, whatever follows them. The
// picture is at the size the caller asked for when that is smaller (each pixel the mean of its box
// of texels), with alpha where the layout has alpha bits (every pixel opaque when they are all 0, as
// tqx::ScaledRowWriter makes it after the last row; the whole picture is then told again).

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <bit>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Limits.h"
#include "ScaledRows.h"
#include "FileError.h"
#include "TextureFormat.h"
#include "TextureSignature.h"
#include "TextureWords.h"

namespace {

// Bytes after the texture are ignored, as the reader ignores them in a file. An incremental load can
// only be stopped by failing, though, so a stream that goes on (a device, a FIFO) is refused once
// this much has followed the texture.
constexpr std::uint64_t kTrailingBytes = 1024 * 1024;
// Bytes read at a time from an open file.
constexpr std::size_t kFileChunk = 64 * 1024;

// The loader's one table of errors: each kind of fault as the GdkPixbufError that says it.
GdkPixbufError PixbufErrorOf(tqx::ErrorCode code)
{
    switch (code) {
    case tqx::ErrorCode::NotEnoughMemory:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case tqx::ErrorCode::UnsupportedVersion:
    case tqx::ErrorCode::UnsupportedPicture:
        return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    case tqx::ErrorCode::StreamRead:
    case tqx::ErrorCode::PictureSize:
    case tqx::ErrorCode::InvalidPicture:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    case tqx::ErrorCode::UnsupportedLayout:
        return GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION;
    case tqx::ErrorCode::CannotOpen:
    case tqx::ErrorCode::CannotCreate:
    case tqx::ErrorCode::CannotWrite:
    case tqx::ErrorCode::OutputExists:
        break;
    }
    return GDK_PIXBUF_ERROR_FAILED;
}

// A failed load: its code and the user's message.
struct Failure {
    GdkPixbufError Code = GDK_PIXBUF_ERROR_FAILED;
    std::string Message;
};

// The failure of the exception being handled (called inside a catch block).
Failure CurrentFailure()
{
    try {
        throw;
    } catch (const tqx::FileError& e) {
        return {PixbufErrorOf(e.Code()), e.what()};
    } catch (const std::exception& e) {
        return {GDK_PIXBUF_ERROR_FAILED, e.what()};
    }
}

bool Fail(GError** error, const Failure& failure)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, failure.Code, failure.Message.c_str());
    return false;
}

// Copies what falls in [at, at + length) of the stream from the piece of `size` bytes at `start`.
void Keep(std::uint64_t start, const std::uint8_t* data, std::uint64_t size, std::uint8_t* into, std::uint64_t at,
          std::uint64_t length)
{
    const std::uint64_t from = std::max(start, at);
    const std::uint64_t to = std::min(start + size, at + length);
    if (from < to)
        std::memcpy(into + (from - at), data + (from - start), static_cast<std::size_t>(to - from));
}

// One load in progress.
class Load {
public:
    Load(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
         GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData)
        : sizeFunc_(sizeFunc), preparedFunc_(preparedFunc), updatedFunc_(updatedFunc), userData_(userData)
    {
    }
    ~Load()
    {
        if (pixbuf_ != nullptr)
            g_object_unref(pixbuf_);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    // The bytes the stream has, when that is known before they come (a regular file): a texture
    // longer than that is refused before its picture is made.
    void SetKnownSize(std::uint64_t size) { knownSize_ = size; }

    // Whether every byte of the texture is in, so a caller that reads a file can stop.
    bool Whole() const { return head_ && received_ >= head_->Length; }

    // The picture, made once the head and the descriptor are in (null before, and when the caller
    // wanted the size only).
    GdkPixbuf* Picture() const { return pixbuf_; }

    bool Append(const guchar* data, guint size, GError** error)
    {
        if (failure_)
            return Fail(error, *failure_);
        try {
            const std::uint64_t start = received_;
            received_ += size;
            Keep(start, data, size, headBytes_.data(), 0, tqx::kHeadSize);
            if (!head_ && received_ >= tqx::kHeadSize) {
                head_ = tqx::ParseTextureHead(headBytes_.data(), tqx::kHeadSize);
                // Version 1's descriptor starts inside the head's bytes.
                Keep(0, headBytes_.data(), tqx::kHeadSize, descriptor_.data(), head_->DescriptorOffset,
                     tqx::kChannelBitsSize);
            }
            if (!head_)
                return true;
            Keep(start, data, size, descriptor_.data(), head_->DescriptorOffset, tqx::kChannelBitsSize);
            if (!started_ && received_ >= head_->PixelOffset)
                Start();
            // The pixel bytes of this piece, up to the texture's end.
            const std::uint64_t from = std::max(start, head_->PixelOffset);
            const std::uint64_t to = std::min(received_, head_->Length);
            if (writer_ && from < to) {
                const std::int32_t done = writer_->RowsDone();
                AddPixels(from - head_->PixelOffset, data + (from - start), to - from);
                Updated(done);
            }
            if (received_ > head_->Length + kTrailingBytes)
                throw tqx::FileError(tqx::ErrorCode::StreamRead,
                                        "More data follows the texture than any file has after it");
            return true;
        } catch (const std::exception&) {
            failure_ = CurrentFailure();
            return Fail(error, *failure_);
        }
    }

    // The stream has ended: whether it held the whole texture. The picture is already complete.
    bool Finish(GError** error)
    {
        if (failure_)
            return Fail(error, *failure_);
        try {
            if (!head_) // a file shorter than a head: its checks in their order
                tqx::ParseTextureHead(headBytes_.data(), static_cast<std::size_t>(received_));
            if (!started_ || received_ < head_->Length)
                throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        } catch (const std::exception&) {
            return Fail(error, CurrentFailure());
        }
        return true;
    }

private:
    // The head and the descriptor are in: the size is settled and the picture made, to be filled
    // as the rows come. Throws FileError when there is no picture to make.
    void Start()
    {
        started_ = true;
        if (knownSize_ && head_->Length > *knownSize_)
            throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        const tqx::TChannelBits bits = tqx::ParseChannelBits(descriptor_.data());
        const int fullWidth = head_->Header.Width;
        const int fullHeight = head_->Header.Height;
        if (fullWidth == 0 || fullHeight == 0)
            throw tqx::NoPixelsError(fullWidth, fullHeight);
        int width = fullWidth;
        int height = fullHeight;
        if (sizeFunc_ != nullptr) {
            sizeFunc_(&width, &height, userData_);
            if (width == 0 || height == 0) // the caller wants the size only
                return;
        }
        // A larger size is left to gdk-pixbuf, which scales what the loader made.
        if (width < 0 || height < 0 || width > fullWidth || height > fullHeight) {
            width = fullWidth;
            height = fullHeight;
        }
        // The picture is made before its bytes come, and a stream's length is not known: a head
        // that claims more than a picture held whole may have is refused before anything is
        // allocated for it.
        if (std::uint64_t(width) * std::uint64_t(height) > tqx::kMaxHeldPixels)
            throw tqx::PictureSizeError(width, height, " is too large for a picture held whole");
        const bool alpha = tqx::HasAlpha(bits);
        pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
        if (pixbuf_ == nullptr)
            throw tqx::NotEnoughMemoryError(width, height);
        // Rows not yet come are shown as transparent black, not as whatever the memory held.
        gdk_pixbuf_fill(pixbuf_, 0);
        try {
            writer_.emplace(tqx::PictureSize{fullWidth, fullHeight}, bits, tqx::PictureSize{width, height},
                            alpha ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb, gdk_pixbuf_get_pixels(pixbuf_),
                            gdk_pixbuf_get_rowstride(pixbuf_));
            row_.resize(std::size_t(fullWidth));
        } catch (const std::bad_alloc&) {
            throw tqx::NotEnoughMemoryError(width, height);
        }
        if (preparedFunc_ != nullptr)
            preparedFunc_(pixbuf_, nullptr, userData_);
    }

    // Pixel bytes [at, at + count) of the pixel block, the bytes after those of the last call: each
    // row is gathered and handed to the writer, which takes every row in order.
    void AddPixels(std::uint64_t at, const std::uint8_t* data, std::uint64_t count)
    {
        const std::uint64_t rowBytes = std::uint64_t(row_.size()) * tqx::kBytesPerWord;
        auto* rowBytesAt = reinterpret_cast<std::uint8_t*>(row_.data());
        while (count > 0) {
            const std::uint64_t inRow = at % rowBytes;
            const std::uint64_t n = std::min(count, rowBytes - inRow);
            std::memcpy(rowBytesAt + inRow, data, static_cast<std::size_t>(n));
            at += n;
            data += n;
            count -= n;
            if (inRow + n == rowBytes) {
                if constexpr (std::endian::native == std::endian::big) {
                    for (std::uint16_t& w : row_)
                        w = static_cast<std::uint16_t>(w >> 8 | w << 8);
                }
                writer_->AddRow(row_.data());
            }
        }
    }

    // Tells the caller of the picture rows [done, RowsDone()) just completed, as one band; or of the
    // whole picture when the last row has made a picture with alpha opaque (ScaledRowWriter::AddRow).
    void Updated(std::int32_t done) const
    {
        const std::int32_t now = writer_->RowsDone();
        if (updatedFunc_ == nullptr || now == done)
            return;
        const int width = gdk_pixbuf_get_width(pixbuf_);
        if (writer_->NextRow() < 0 && gdk_pixbuf_get_has_alpha(pixbuf_) && !writer_->CarriesAlpha())
            updatedFunc_(pixbuf_, 0, 0, width, now, userData_);
        else
            updatedFunc_(pixbuf_, 0, done, width, now - done, userData_);
    }

    GdkPixbufModuleSizeFunc sizeFunc_;
    GdkPixbufModulePreparedFunc preparedFunc_;
    GdkPixbufModuleUpdatedFunc updatedFunc_;
    gpointer userData_;
    std::uint64_t received_ = 0;
    std::optional<std::uint64_t> knownSize_;
    std::array<std::uint8_t, tqx::kHeadSize> headBytes_{};
    std::array<std::uint8_t, tqx::kChannelBitsSize> descriptor_{};
    std::optional<tqx::TTextureHead> head_;
    bool started_ = false;
    GdkPixbuf* pixbuf_ = nullptr;
    std::optional<tqx::ScaledRowWriter> writer_; // fills pixbuf_ while the rows come
    std::vector<std::uint16_t> row_;             // the row being gathered
    std::optional<Failure> failure_;             // the first failure of a piece, repeated to whoever asks again
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError**)
{
    return new Load(sizeFunc, preparedFunc, updatedFunc, userData);
}

gboolean LoadIncrement(gpointer context, const guchar* data, guint size, GError** error)
{
    return static_cast<Load*>(context)->Append(data, size, error);
}

gboolean StopLoad(gpointer context, GError** error)
{
    const std::unique_ptr<Load> load(static_cast<Load*>(context));
    return load->Finish(error);
}

// The whole file at once: read in pieces up to the texture's length and not a byte further, so a
// file that never ends (a device, a FIFO) is not read for ever.
GdkPixbuf* LoadFile(FILE* file, GError** error)
{
    Load load(nullptr, nullptr, nullptr, nullptr);
    struct stat status {};
    const off_t at = ftello(file);
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at)
        load.SetKnownSize(std::uint64_t(status.st_size - at));
    std::vector<guchar> chunk(kFileChunk);
    while (!load.Whole()) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file);
        if (got == 0)
            break;
        if (!load.Append(chunk.data(), static_cast<guint>(got), error))
            return nullptr;
    }
    if (!load.Finish(error))
        return nullptr;
    // Finished with no size asked for, so Start made the picture.
    return GDK_PIXBUF(g_object_ref(load.Picture()));
}

// The signature made from the one recognition rule (tqx::PixbufPatterns, TextureSignature.h), made
// once and kept as long as the module is loaded; gdk-pixbuf keeps pointers into it.
GdkPixbufModulePattern* Signature()
{
    static const std::vector<tqx::TPixbufPattern> patterns = tqx::PixbufPatterns();
    static std::vector<GdkPixbufModulePattern> signature = [] {
        std::vector<GdkPixbufModulePattern> made;
        for (const tqx::TPixbufPattern& pattern : patterns)
            made.push_back({const_cast<char*>(pattern.Prefix.c_str()), const_cast<char*>(pattern.Mask.c_str()),
                            pattern.Relevance});
        made.push_back({nullptr, nullptr, 0});
        return made;
    }();
    return signature.data();
}

const gchar* mimeTypes[] = {"image/x-tqx", nullptr};
const gchar* extensions[] = {"tqx", nullptr};

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    module->load = LoadFile;
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    info->name = const_cast<gchar*>("tqx");
    info->signature = Signature();
    info->description = const_cast<gchar*>("TQX game texture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // extern "C"
