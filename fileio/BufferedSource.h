#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ByteSource.h"

namespace tqx {

// The bytes of a stream, kept from its start for a reader that asks for them at offsets. They come
// pushed in pieces of any size (Append: gdk-pixbuf's incremental loader) or pulled as they are asked
// for (a `pull` function: a pipe, a network reply), and never more of them are kept than the limit,
// which a reader lowers to the length its header implies as soon as it knows it (SetLimit, as
// TextureReader does once it has parsed the head): bytes past the limit are dropped, and a pulled
// stream is not read past it.
class BufferedSource final : public ByteSource {
public:
    // Reads up to `count` bytes into `dst` and returns how many; 0 at the end of the stream.
    using Pull = std::function<std::size_t(void* dst, std::size_t count)>;

    // `limit`: the most bytes ever kept.
    explicit BufferedSource(std::uint64_t limit, Pull pull = {});

    // Keeps the bytes that still fit below the limit; returns how many of `count` it kept.
    std::size_t Append(const void* data, std::size_t count);
    // No more bytes will come (a pushed stream's end); a pulled stream finds its own.
    void Finish() { ended_ = true; }

    // Lowers the limit (never raises it); bytes already kept beyond it are dropped.
    void SetLimit(std::uint64_t limit) override;
    std::uint64_t Limit() const { return limit_; }

    // Bytes kept so far.
    std::uint64_t Held() const { return bytes_.size(); }
    // Whether the stream has ended or the limit is reached: no more bytes will be kept.
    bool Complete() const { return ended_ || bytes_.size() >= limit_; }

    // Known once Complete(): the bytes held.
    std::optional<std::uint64_t> KnownSize() const override;
    // Pulls what is missing, when there is a pull function; throws "Stream read error" for bytes the
    // stream does not have (yet, for a pushed one) or that lie past the limit.
    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override;

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t limit_;
    Pull pull_;
    bool ended_ = false;
};

} // namespace tqx
