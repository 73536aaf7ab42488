#include "StreamSource.h"

#include <limits>

#include "FileError.h"

namespace tqx {

StreamSource::StreamSource(IStream* stream) : stream_(stream)
{
    stream_->AddRef();
    STATSTG stat{};
    if (SUCCEEDED(stream_->Stat(&stat, STATFLAG_NONAME)))
        size_ = stat.cbSize.QuadPart;
}

StreamSource::~StreamSource()
{
    stream_->Release();
}

void StreamSource::ReadAt(std::uint64_t offset, void* dst, std::size_t count)
{
    if (size_ && (offset > *size_ || count > *size_ - offset))
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<LONGLONG>::max()))
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (FAILED(stream_->Seek(to, STREAM_SEEK_SET, nullptr)))
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    auto* out = static_cast<std::uint8_t*>(dst);
    while (count > 0) {
        // Read takes a ULONG: large requests go in pieces.
        const ULONG want = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        ULONG got = 0;
        const HRESULT hr = stream_->Read(out, want, &got);
        if (FAILED(hr) || got == 0 || got > want)
            throw FileError(ErrorCode::StreamRead, kStreamReadError);
        out += got;
        count -= got;
    }
}

} // namespace tqx
