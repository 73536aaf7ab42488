// The gdk-pixbuf loader of .tqx textures (libpixbufloader-tqx.so), through which GTK programs and
// everything else built on gdk-pixbuf open textures.
//
// gdk-pixbuf hands a loader the file in pieces of any size (load_increment), or the open file
// (load, which reads it in pieces itself). The first bytes are kept until the head and the channel
// descriptor are in; the head says how long the texture is, and nothing past that length is kept or
// read. The pixel words then go, as they come, to a worker thread that makes the picture with
// tqx::ReadScaledRows through a window of the stream that forgets what it has passed, so memory
// does not grow with the texture and nothing is written anywhere. The picture is at the size the
// caller asked for when that is smaller (only the rows it needs are converted), with alpha where the
// layout has alpha bits.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "ScaledRows.h"
#include "TextureError.h"
#include "TextureFormat.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace {

// Pixel bytes that arrived and the worker has not yet passed: at least a few of the longest rows
// (65535 words), so that the worker never waits for bytes the window has no room for.
constexpr std::size_t kWindowBytes = 1024 * 1024;
// Bytes after the texture are ignored, as the reader ignores them in a file. An incremental load can
// only be stopped by failing, though, so a stream that goes on (a device, a FIFO) is refused once
// this much has followed the texture.
constexpr std::uint64_t kTrailingBytes = 1024 * 1024;
// Bytes read at a time from an open file.
constexpr std::size_t kFileChunk = 64 * 1024;

// The pixel block of a texture on its way from the caller's thread (Push) to the worker's reader
// (ReadAt), through a bounded window: the worker reads forward only, and what it has passed or
// skipped is dropped. The head and the channel descriptor, kept by the load, are served from copies.
class PixelStream final : public tqx::ByteSource {
public:
    PixelStream(const tqx::TTextureHead& head, const std::array<std::uint8_t, tqx::kHeadSize>& headBytes,
                const std::array<std::uint8_t, tqx::kChannelBitsSize>& descriptor)
        : head_(head), headBytes_(headBytes), descriptor_(descriptor), base_(head.PixelOffset)
    {
    }

    std::optional<std::uint64_t> KnownSize() const override { return head_.Length; }

    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
    {
        auto* out = static_cast<std::uint8_t*>(dst);
        if (offset + count <= tqx::kHeadSize) {
            std::memcpy(out, headBytes_.data() + offset, count);
            return;
        }
        if (offset >= head_.DescriptorOffset && offset + count <= head_.DescriptorOffset + tqx::kChannelBitsSize) {
            std::memcpy(out, descriptor_.data() + (offset - head_.DescriptorOffset), count);
            return;
        }
        std::unique_lock lock(mutex_);
        if (offset < base_ || count > kWindowBytes)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        for (;;) {
            Drop(offset);
            if (base_ + bytes_.size() >= offset + count || ended_ || cancelled_)
                break;
            changed_.notify_all();
            changed_.wait(lock);
        }
        if (cancelled_ || base_ + bytes_.size() < offset + count)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        std::memcpy(out, bytes_.data(), count);
        Drop(offset + count);
        changed_.notify_all();
    }

    // Pixel bytes in stream order; waits while the window is full and the worker still reads.
    void Push(const std::uint8_t* data, std::size_t count)
    {
        std::unique_lock lock(mutex_);
        while (count > 0) {
            changed_.wait(lock, [&] { return bytes_.size() < kWindowBytes || done_ || cancelled_; });
            if (done_ || cancelled_)
                return;
            const std::size_t n = std::min(count, kWindowBytes - bytes_.size());
            bytes_.insert(bytes_.end(), data, data + n);
            data += n;
            count -= n;
            changed_.notify_all();
        }
    }

    // No more bytes will come.
    void End() { Set(ended_); }
    // The worker will read no more (it has its picture, or failed).
    void Done() { Set(done_); }
    // The load is given up: a waiting worker fails.
    void Cancel() { Set(cancelled_); }

private:
    // Forgets the bytes before `offset` (called with the lock held).
    void Drop(std::uint64_t offset)
    {
        if (offset <= base_)
            return;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(offset - base_, bytes_.size()));
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(n));
        base_ += n;
        if (bytes_.empty())
            base_ = std::max(base_, offset);
    }

    void Set(bool& flag)
    {
        const std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

    const tqx::TTextureHead head_;
    const std::array<std::uint8_t, tqx::kHeadSize> headBytes_;
    const std::array<std::uint8_t, tqx::kChannelBitsSize> descriptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint8_t> bytes_; // stream bytes [base_, base_ + size)
    std::uint64_t base_;
    bool ended_ = false;
    bool done_ = false;
    bool cancelled_ = false;
};

bool Fail(GError** error, GdkPixbufError code, const std::string& message)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
    return false;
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
        if (stream_)
            stream_->Cancel();
        if (worker_.joinable())
            worker_.join();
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

    bool Append(const guchar* data, guint size, GError** error)
    {
        if (!failure_.empty())
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, failure_);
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
            if (stream_ != nullptr && from < to)
                stream_->Push(data + (from - start), static_cast<std::size_t>(to - from));
            if (received_ > head_->Length + kTrailingBytes)
                throw tqx::TextureError(tqx::ErrorCode::StreamRead,
                                        "More data follows the texture than any file has after it");
            return true;
        } catch (const std::exception& e) {
            failure_ = e.what();
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, failure_);
        }
    }

    bool Finish(GError** error)
    {
        if (!failure_.empty())
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, failure_);
        try {
            if (!head_) // a file shorter than a head: its checks in their order
                tqx::ParseTextureHead(headBytes_.data(), static_cast<std::size_t>(received_));
            if (!started_)
                throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        } catch (const std::exception& e) {
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, e.what());
        }
        if (!stream_) // the caller wanted the size only
            return true;
        stream_->End();
        worker_.join();
        if (!workerFailure_.empty())
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, workerFailure_);
        if (preparedFunc_ != nullptr)
            preparedFunc_(pixbuf_, nullptr, userData_);
        if (updatedFunc_ != nullptr)
            updatedFunc_(pixbuf_, 0, 0, gdk_pixbuf_get_width(pixbuf_), gdk_pixbuf_get_height(pixbuf_), userData_);
        return true;
    }

private:
    // Copies what falls in [at, at + length) of the stream from the piece of `size` bytes at `start`.
    static void Keep(std::uint64_t start, const std::uint8_t* data, std::uint64_t size, std::uint8_t* into,
                     std::uint64_t at, std::uint64_t length)
    {
        const std::uint64_t from = std::max(start, at);
        const std::uint64_t to = std::min(start + size, at + length);
        if (from < to)
            std::memcpy(into + (from - at), data + (from - start), static_cast<std::size_t>(to - from));
    }

    // The head and the descriptor are in: the size is settled and the worker starts.
    // Throws TextureError when there is no picture to make.
    void Start()
    {
        started_ = true;
        if (knownSize_ && head_->Length > *knownSize_)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        auto stream = std::make_unique<PixelStream>(*head_, headBytes_, descriptor_);
        PixelStream* window = stream.get();
        reader_ = std::make_unique<tqx::TextureReader>(std::move(stream));
        tqx::TextureReader* reader = reader_.get();
        int width = reader->Width();
        int height = reader->Height();
        if (width == 0 || height == 0)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, "The texture is empty");
        if (sizeFunc_ != nullptr) {
            sizeFunc_(&width, &height, userData_);
            if (width == 0 || height == 0) // the caller wants the size only
                return;
        }
        // A larger size is left to gdk-pixbuf, which scales what the loader made.
        if (width < 0 || height < 0 || width > reader->Width() || height > reader->Height()) {
            width = reader->Width();
            height = reader->Height();
        }
        const bool alpha = tqx::HasAlpha(reader->Channels());
        pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
        if (pixbuf_ == nullptr)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, "Not enough memory for the texture's picture");
        stream_ = window;
        worker_ = std::thread([this, reader, alpha, width, height] {
            try {
                tqx::ReadScaledRows(*reader, {width, height}, alpha ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb,
                                    gdk_pixbuf_get_pixels(pixbuf_), gdk_pixbuf_get_rowstride(pixbuf_));
            } catch (const std::exception& e) {
                workerFailure_ = e.what();
            }
            stream_->Done();
        });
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
    std::unique_ptr<tqx::TextureReader> reader_; // the worker's; it lives as long as the load
    PixelStream* stream_ = nullptr;              // the source of reader_, while there is a worker
    GdkPixbuf* pixbuf_ = nullptr;
    std::thread worker_;
    std::string workerFailure_; // read only after the worker is joined
    std::string failure_;       // the first failure of a piece, repeated to whoever asks again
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

void KeepPicture(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data)
{
    *static_cast<GdkPixbuf**>(data) = GDK_PIXBUF(g_object_ref(pixbuf));
}

// The whole file at once: read in pieces up to the texture's length and not a byte further, so a
// file that never ends (a device, a FIFO) is not read for ever.
GdkPixbuf* LoadFile(FILE* file, GError** error)
{
    GdkPixbuf* pixbuf = nullptr;
    {
        Load load(nullptr, KeepPicture, nullptr, &pixbuf);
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
    }
    if (pixbuf == nullptr)
        Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The texture has no picture");
    return pixbuf;
}

// Version 1 and version 0 headers; sides of at most 65535 leave the top two bytes of each zero.
// 'z' bytes must be zero, 'x' bytes may be anything. All-zero bytes say little, hence the low
// relevance of version 0.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("\x01zzzxxzzxxzz"), const_cast<char*>(" zzzxxzzxxzz"), 60},
    {const_cast<char*>("zzzzxxzzxxzz"), const_cast<char*>("zzzzxxzzxxzz"), 20},
    {nullptr, nullptr, 0},
};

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
    info->signature = signature;
    info->description = const_cast<gchar*>("TQX game texture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // extern "C"
