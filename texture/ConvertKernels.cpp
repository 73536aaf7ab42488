/*
 * Names the conversion kernels, reports which ones the running processor can execute through GCC's
 * CPU feature builtins, and lists the runnable ones in enum order, so the last entry is taken as
 * the fastest. It also holds the portable exact-layout loop, which turns each 16-bit word into
 * three bytes: blue, green, red. On little-endian hosts eight pixels at a time are packed into
 * three 64-bit stores. The remainder, or every pixel on other hosts, is written byte by byte.
 */
#include "ConvertKernels.h"

#include <bit>
#include <cstring>

namespace tqx::detail {

const char* KernelName(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Plain:
        return "plain";
    case Kernel::Scalar:
        return "scalar";
    case Kernel::Ssse3:
        return "ssse3";
    case Kernel::Avx2:
        return "avx2";
    case Kernel::Avx512:
        return "avx512";
    }
    // Reached only for a value outside the enumerators.
    return "unknown";
}

bool CanRun(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Plain:
    case Kernel::Scalar:
        return true;
#ifdef TQX_HAVE_X86_KERNELS
    // The checks include the operating system's support for the wider registers.
    case Kernel::Ssse3:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
#ifdef TQX_HAVE_WIDE_X86_KERNELS
    case Kernel::Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case Kernel::Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
#endif
#endif
    // Without the x86 macros, the vector kernels land here and report false.
    default:
        break;
    }
    return false;
}

std::vector<Kernel> AvailableKernels()
{
    std::vector<Kernel> kernels;
    for (Kernel k : {Kernel::Plain, Kernel::Scalar, Kernel::Ssse3, Kernel::Avx2, Kernel::Avx512})
        if (CanRun(k))
            kernels.push_back(k);
    return kernels;
}

Kernel BestKernel()
{
    // Plain and Scalar always pass CanRun, so the list is never empty and back() is defined.
    return AvailableKernels().back();
}

namespace {

inline std::uint64_t Pixel(const ExactShifts& s, std::uint32_t p)
{
    const std::uint32_t blue = (p << s.blue) & 0xFFu;
    const std::uint32_t green = (p >> s.green) & s.greenMask;
    const std::uint32_t red = (p >> s.red) & s.redMask;
    // The pixel's 24 bits are blue in bits 0-7, green in 8-15 and red in 16-23.
    return blue | green << 8 | red << 16;
}

inline void Store64(std::uint8_t* dst, std::uint64_t v)
{
    std::memcpy(dst, &v, sizeof v);
}

} // namespace

void ConvertScalar(const ExactShifts& s, const std::uint16_t* words, std::size_t count, std::uint8_t* dst)
{
    std::size_t i = 0;
    // Store64 writes native byte order, so bit position equals output byte order only on
    // little-endian hosts.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight pixels make 24 bytes, three 64-bit stores.
        for (; i + 8 <= count; i += 8, dst += 24) {
            const std::uint16_t* w = words + i;
            const std::uint64_t v0 = Pixel(s, w[0]), v1 = Pixel(s, w[1]), v2 = Pixel(s, w[2]),
                                v3 = Pixel(s, w[3]), v4 = Pixel(s, w[4]), v5 = Pixel(s, w[5]),
                                v6 = Pixel(s, w[6]), v7 = Pixel(s, w[7]);
            // Pixel k starts at bit 24k. Pixel 2 starts at bit 48 and overflows this word, so its
            // red continues in the next store via v2 >> 16.
            Store64(dst, v0 | v1 << 24 | v2 << 48);
            Store64(dst + 8, v2 >> 16 | v3 << 8 | v4 << 32 | v5 << 56);
            Store64(dst + 16, v5 >> 8 | v6 << 16 | v7 << 40);
        }
    }
    for (; i < count; ++i, dst += 3) {
        const std::uint64_t v = Pixel(s, words[i]);
        dst[0] = static_cast<std::uint8_t>(v);
        dst[1] = static_cast<std::uint8_t>(v >> 8);
        dst[2] = static_cast<std::uint8_t>(v >> 16);
    }
}

} // namespace tqx::detail
