#include "Inflater.h"

// Only builds that read PNG files (TQX_HAVE_PNG) have zlib.
#ifdef TQX_HAVE_PNG

#include <algorithm>
#include <limits>
#include <new>

#ifdef TQX_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#include <zlib.h>

namespace tqx {

namespace {

// Both libraries count bytes in 32 bits; longer pieces are handed over in parts.
constexpr std::size_t kMaxPiece = std::numeric_limits<std::uint32_t>::max() / 2;

} // namespace

#ifdef TQX_HAVE_ISAL

struct Inflater::State {
    inflate_state s;
    const std::uint8_t* in = nullptr;
    std::size_t inLeft = 0; // of `in`, not yet given to ISA-L
};

Inflater::Inflater() : state_(std::make_unique<State>())
{
    isal_inflate_init(&state_->s);
    state_->s.crc_flag = ISAL_ZLIB; // header and Adler-32 checked by ISA-L
}

Inflater::~Inflater() = default;

void Inflater::SetInput(const std::uint8_t* data, std::size_t size)
{
    state_->in = data;
    state_->inLeft = size;
    state_->s.avail_in = 0;
    wantsInput_ = false;
}

Inflater::Status Inflater::Inflate(std::uint8_t* out, std::size_t size, std::size_t& produced)
{
    State& st = *state_;
    inflate_state& s = st.s;
    produced = 0;
    for (;;) {
        if (s.block_state == ISAL_BLOCK_FINISH)
            return Status::End;
        if (s.avail_in == 0 && st.inLeft > 0) {
            const std::size_t piece = std::min(st.inLeft, kMaxPiece);
            s.next_in = const_cast<std::uint8_t*>(st.in);
            s.avail_in = static_cast<std::uint32_t>(piece);
            st.in += piece;
            st.inLeft -= piece;
        }
        const std::size_t room = std::min(size - produced, kMaxPiece);
        s.next_out = out + produced;
        s.avail_out = static_cast<std::uint32_t>(room);
        const std::uint32_t inBefore = s.avail_in;
        const int rc = isal_inflate(&s);
        const std::size_t wrote = room - s.avail_out;
        produced += wrote;
        switch (rc) {
        case ISAL_DECOMP_OK:
        case ISAL_END_INPUT:
        case ISAL_OUT_OVERFLOW:
            break;
        case ISAL_NEED_DICT:
            problem_ = "the compressed data needs a preset dictionary";
            return Status::Damaged;
        case ISAL_INVALID_WRAPPER:
        case ISAL_UNSUPPORTED_METHOD:
            problem_ = "incorrect header of the compressed data";
            return Status::Damaged;
        case ISAL_INCORRECT_CHECKSUM:
            problem_ = "incorrect data check";
            return Status::Damaged;
        default:
            problem_ = "invalid compressed data";
            return Status::Damaged;
        }
        if (s.block_state == ISAL_BLOCK_FINISH)
            return Status::End;
        if (produced == size)
            return Status::More;
        if (wrote == 0 && s.avail_in == inBefore) {
            // No progress with room left: everything given has been taken and written out, or, with
            // input still there, a stream ISA-L cannot go on with.
            if (s.avail_in > 0 || st.inLeft > 0) {
                problem_ = "invalid compressed data";
                return Status::Damaged;
            }
            wantsInput_ = true;
            return Status::More;
        }
    }
}

const char* Inflater::Library()
{
    return "ISA-L";
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    return crc32_gzip_refl(crc, data, size);
}

#else

struct Inflater::State {
    z_stream z{};
    bool ready = false;
    bool ended = false;
    const std::uint8_t* in = nullptr;
    std::size_t inLeft = 0;
};

Inflater::Inflater() : state_(std::make_unique<State>())
{
    if (inflateInit(&state_->z) != Z_OK)
        throw std::bad_alloc();
    state_->ready = true;
}

Inflater::~Inflater()
{
    if (state_->ready)
        inflateEnd(&state_->z);
}

void Inflater::SetInput(const std::uint8_t* data, std::size_t size)
{
    state_->in = data;
    state_->inLeft = size;
    state_->z.avail_in = 0;
    wantsInput_ = false;
}

Inflater::Status Inflater::Inflate(std::uint8_t* out, std::size_t size, std::size_t& produced)
{
    State& st = *state_;
    z_stream& z = st.z;
    produced = 0;
    while (!st.ended) {
        if (z.avail_in == 0 && st.inLeft > 0) {
            const std::size_t piece = std::min(st.inLeft, kMaxPiece);
            z.next_in = const_cast<Bytef*>(st.in);
            z.avail_in = static_cast<uInt>(piece);
            st.in += piece;
            st.inLeft -= piece;
        }
        const std::size_t room = std::min(size - produced, kMaxPiece);
        if (room == 0)
            return Status::More;
        z.next_out = out + produced;
        z.avail_out = static_cast<uInt>(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        produced += room - z.avail_out;
        if (rc == Z_STREAM_END) {
            st.ended = true;
        } else if (rc == Z_NEED_DICT) {
            problem_ = "the compressed data needs a preset dictionary";
            return Status::Damaged;
        } else if (rc == Z_DATA_ERROR) {
            problem_ = z.msg ? z.msg : "invalid compressed data";
            return Status::Damaged;
        } else if (rc == Z_BUF_ERROR) {
            // No progress with room left: everything given has been taken and written out (zlib
            // makes progress whenever it has input and room).
            wantsInput_ = true;
            return Status::More;
        } else if (rc == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (rc != Z_OK) {
            problem_ = "invalid compressed data";
            return Status::Damaged;
        }
    }
    return Status::End;
}

const char* Inflater::Library()
{
    return "zlib";
}

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, kMaxPiece);
        crc = static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(piece)));
        data += piece;
        size -= piece;
    }
    return crc;
}

#endif

} // namespace tqx

#endif // TQX_HAVE_PNG
