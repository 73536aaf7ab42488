#include "BufferedSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "FileError.h"

namespace tqx {

namespace {

// Bytes asked of a pulled stream at a time: a pipe's buffer.
constexpr std::size_t kPullBytes = 64 * 1024;

} // namespace

BufferedSource::BufferedSource(std::uint64_t limit, Pull pull) : limit_(limit), pull_(std::move(pull)) {}

std::size_t BufferedSource::Append(const void* data, std::size_t count)
{
    const std::uint64_t room = limit_ - std::min<std::uint64_t>(limit_, bytes_.size());
    const auto kept = static_cast<std::size_t>(std::min<std::uint64_t>(room, count));
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + kept);
    return kept;
}

void BufferedSource::SetLimit(std::uint64_t limit)
{
    if (limit >= limit_)
        return;
    limit_ = limit;
    if (bytes_.size() > limit_) {
        bytes_.resize(static_cast<std::size_t>(limit_));
        bytes_.shrink_to_fit();
    }
}

std::optional<std::uint64_t> BufferedSource::KnownSize() const
{
    if (!Complete())
        return std::nullopt;
    return bytes_.size();
}

void BufferedSource::ReadAt(std::uint64_t offset, void* dst, std::size_t count)
{
    if (offset > limit_ || count > limit_ - offset)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    const std::uint64_t end = offset + count;
    std::vector<std::uint8_t> piece;
    while (bytes_.size() < end && pull_ && !ended_) {
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kPullBytes, end - bytes_.size())));
        const std::size_t got = pull_(piece.data(), piece.size());
        if (got == 0)
            ended_ = true;
        else
            Append(piece.data(), std::min(got, piece.size()));
    }
    if (bytes_.size() < end)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    if (count > 0)
        std::memcpy(dst, bytes_.data() + offset, count);
}

} // namespace tqx
