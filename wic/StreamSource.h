#pragma once

// The bytes of a COM IStream as a ByteSource: each read a Seek to its offset and Reads until the
// bytes are there, so nothing of the stream is held here.

#include <windows.h>
#include <objidl.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "ByteSource.h"

namespace tqx {

class StreamSource final : public ByteSource {
public:
    // Holds a reference to `stream` until destroyed; asks the stream for its length once.
    explicit StreamSource(IStream* stream);
    ~StreamSource() override;
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    std::optional<std::uint64_t> KnownSize() const override { return size_; }
    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override;

private:
    IStream* stream_;
    std::optional<std::uint64_t> size_;
};

} // namespace tqx
