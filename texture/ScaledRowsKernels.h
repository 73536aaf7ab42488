#pragma once

// The loops that add a row of words into the column sums of a smaller picture (ScaledRowWriter),
// for layouts whose colour bytes are bit fields of the word. Exposed for the tests and benchmarks,
// which run each loop the processor can execute; the writer uses BestFieldSumKernel.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqx::detail {

enum class FieldSumKernel : int {
    Portable, // plain loops, any processor
    Sse2,     // x86: 8 words per step
    Avx2,     // x86: 16 words per step, 256-bit
};

// "portable", "sse2", "avx2".
const char* FieldSumKernelName(FieldSumKernel kernel);

// Whether this processor can run the kernel.
bool CanRun(FieldSumKernel kernel);

// The kernels this processor can run, Portable first, fastest last.
std::vector<FieldSumKernel> AvailableFieldSumKernels();

// The fastest kernel this processor can run.
FieldSumKernel BestFieldSumKernel();

// One channel's field: (word >> lo) & mask, lo 0..15 and mask at most 0xFF.
struct FieldShift {
    unsigned lo = 0;
    unsigned mask = 0;
};

// planes[c * count + x] += (words[x] >> fields[c].lo) & fields[c].mask for the three channels c
// and every x below count, in 16 bits (wrapping: the caller moves the sums on before they can).
// Throws std::invalid_argument for a kernel this processor cannot run.
void AddFieldsWith(FieldSumKernel kernel, const FieldShift fields[3], const std::uint16_t* words,
                   std::size_t count, std::uint16_t* planes);

void AddFieldsPortable(const FieldShift fields[3], const std::uint16_t* words, std::size_t count,
                       std::uint16_t* planes);
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TQX_HAVE_X86_FIELD_SUMS 1
void AddFieldsSse2(const FieldShift fields[3], const std::uint16_t* words, std::size_t count,
                   std::uint16_t* planes);
// As for the converter's loops: gcc for Windows cannot keep 32-byte values aligned on the stack.
#if !(defined(_WIN32) && !defined(__clang__))
#define TQX_HAVE_WIDE_X86_FIELD_SUMS 1
void AddFieldsAvx2(const FieldShift fields[3], const std::uint16_t* words, std::size_t count,
                   std::uint16_t* planes);
#endif
#endif

} // namespace tqx::detail
