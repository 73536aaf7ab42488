#pragma once

// The loops behind PixelConverter::ConvertRow. Exposed for the tests and benchmarks, which run each
// loop the processor can execute; the rest of the program only uses PixelConverter.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "PixelConvert.h"
#include "TextureFormat.h"

namespace tqx::detail {

// Plain is the rule written out once per pixel with the converter's clamped shifts; it is the only
// loop used for counts outside the exact range. The others assume the exact range and are picked
// at run time from what the processor offers.
enum class Kernel : int {
    Plain,
    Scalar, // eight pixels per step in 64-bit words, any processor
    Ssse3,  // x86: 16 pixels per step
    Avx2,   // x86: 32 pixels per step, 256-bit
    Avx512, // x86 with AVX-512 BW and VBMI: 64 pixels per step, masked head and tail
};

// "plain", "scalar", "ssse3", "avx2", "avx512".
const char* KernelName(Kernel kernel);

// Whether this processor can run the kernel.
bool CanRun(Kernel kernel);

// The kernels this processor can run, Plain first, fastest last.
std::vector<Kernel> AvailableKernels();

// The fastest kernel this processor can run.
Kernel BestKernel();

// True when every count lies in 0..8, GreenBits + BlueBits >= 8 and the three colour counts add up
// to 8..16. Then every shift lies in 0..8, so the blue byte is the low byte of the word shifted left,
// and green and red are the word shifted right, each kept to 8 bits and masked.
bool IsExactLayout(const TChannelBits& bits);

// Converts with the given kernel instead of the one the converter chose. A converter whose counts lie
// outside the exact range always uses Plain. Throws std::invalid_argument for a kernel this
// processor cannot run.
void ConvertRowWith(Kernel kernel, const PixelConverter& converter, const std::uint16_t* words,
                    std::size_t count, std::uint8_t* dst);

// Shifts and masks of an exact layout: blue moves left, green and red move right, all by 0..8.
struct ExactShifts {
    unsigned blue;
    unsigned green;
    unsigned red;
    std::uint8_t greenMask;
    std::uint8_t redMask;
};

void ConvertScalar(const ExactShifts& s, const std::uint16_t* words, std::size_t count, std::uint8_t* dst);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TQX_HAVE_X86_KERNELS 1
void ConvertSsse3(const ExactShifts& s, const std::uint16_t* words, std::size_t count, std::uint8_t* dst);
// gcc for Windows (mingw-w64) cannot keep 32- and 64-byte values on the stack aligned, so there only
// the 128-bit loop is built.
#if !(defined(_WIN32) && !defined(__clang__))
#define TQX_HAVE_WIDE_X86_KERNELS 1
void ConvertAvx2(const ExactShifts& s, const std::uint16_t* words, std::size_t count, std::uint8_t* dst);
void ConvertAvx512(const ExactShifts& s, const std::uint16_t* words, std::size_t count, std::uint8_t* dst);
#endif
#endif

} // namespace tqx::detail
