#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tqx {

// Where a reader takes its bytes from: a file (BinaryFile), a device of a program that hands us
// one (the Qt plugin's), or a bounded buffer of what arrives in pieces (BufferedSource). Readers ask
// only for what the file's own headers say is there, so a source never has to hold more than that.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    // The number of bytes there are, when that is known before reading (a file, a seekable device);
    // nothing for a stream, whose end is found by reading.
    virtual std::optional<std::uint64_t> KnownSize() const = 0;

    // Reads exactly `count` bytes at `offset` into `dst`; throws FileError "Stream read error"
    // if the source ends before them.
    virtual void ReadAt(std::uint64_t offset, void* dst, std::size_t count) = 0;

    // The reader's word that it asks for no byte at or past `limit` (the length its header implies),
    // given as soon as it knows it. A source that keeps what it reads (BufferedSource) keeps no more
    // than that and reads no further; one that keeps nothing (a file, a seekable device) has no use
    // for it.
    virtual void SetLimit(std::uint64_t /*limit*/) {}
};

} // namespace tqx
