#include "EncodeKernels.h"

#include <bit>
#include <cstring>

namespace tqx::detail {

namespace {

inline std::uint16_t Pack(const EncodeFields& f, std::uint32_t v)
{
    return static_cast<std::uint16_t>((v >> f.shift[0] & f.mask[0]) | (v >> f.shift[1] & f.mask[1]) |
                                      (v >> f.shift[2] & f.mask[2]) | f.opaque);
}

// A colour channel's field: the top `bits` bits of the byte at bit `byteAt`, moved to bit `wordAt`.
// They sit at byteAt + 8 - bits .. byteAt + 7, so the move is a right shift for every layout
// ParseLayout accepts (the counts add up to 16, each at most 8).
void SetField(EncodeFields& f, int channel, unsigned byteAt, unsigned bits, unsigned wordAt)
{
    f.shift[channel] = byteAt + 8 - bits - wordAt;
    f.mask[channel] = ((1u << bits) - 1) << wordAt;
}

} // namespace

EncodeFields EncodeFieldsOf(const TChannelBits& bits)
{
    const auto blue = unsigned(bits.BlueBits), green = unsigned(bits.GreenBits), red = unsigned(bits.RedBits),
               alpha = unsigned(bits.AlphaBits);
    EncodeFields f{};
    SetField(f, 0, 0, blue, 0);
    SetField(f, 1, 8, green, blue);
    SetField(f, 2, 16, red, blue + green);
    f.opaque = ((1u << alpha) - 1) << (blue + green + red);
    return f;
}

void EncodeBgrPortable(const EncodeFields& f, const std::uint8_t* src, std::size_t count, std::uint16_t* dst)
{
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3. No field reads the
        // byte above a pixel's red.
        for (; i + 4 <= count; i += 4, src += 12) {
            std::uint32_t w[3];
            std::memcpy(w, src, sizeof w);
            dst[i] = Pack(f, w[0]);
            dst[i + 1] = Pack(f, w[0] >> 24 | w[1] << 8);
            dst[i + 2] = Pack(f, w[1] >> 16 | w[2] << 16);
            dst[i + 3] = Pack(f, w[2] >> 8);
        }
    }
    for (; i < count; ++i, src += 3)
        dst[i] = Pack(f, std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 | std::uint32_t{src[2]} << 16);
}

std::vector<EncodeKernel> AvailableEncodeKernels()
{
    std::vector<EncodeKernel> kernels{{"portable", EncodeBgrPortable}};
#ifdef TQX_HAVE_X86_KERNELS
    if (CanRun(Kernel::Ssse3))
        kernels.push_back({"ssse3", EncodeBgrSsse3});
#ifdef TQX_HAVE_WIDE_X86_KERNELS
    if (CanRun(Kernel::Avx2))
        kernels.push_back({"avx2", EncodeBgrAvx2});
#endif
#endif
    return kernels;
}

} // namespace tqx::detail
