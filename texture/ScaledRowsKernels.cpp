#include "ScaledRowsKernels.h"

#include <stdexcept>

namespace tqx::detail {

const char* FieldSumKernelName(FieldSumKernel kernel)
{
    switch (kernel) {
    case FieldSumKernel::Portable:
        return "portable";
    case FieldSumKernel::Sse2:
        return "sse2";
    case FieldSumKernel::Avx2:
        return "avx2";
    }
    return "unknown";
}

bool CanRun(FieldSumKernel kernel)
{
    switch (kernel) {
    case FieldSumKernel::Portable:
        return true;
#ifdef TQX_HAVE_X86_FIELD_SUMS
    case FieldSumKernel::Sse2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("sse2");
#ifdef TQX_HAVE_WIDE_X86_FIELD_SUMS
    case FieldSumKernel::Avx2:
        // Includes the operating system's support for the 256-bit registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
#endif
    default:
        break;
    }
    return false;
}

std::vector<FieldSumKernel> AvailableFieldSumKernels()
{
    std::vector<FieldSumKernel> kernels;
    for (FieldSumKernel k : {FieldSumKernel::Portable, FieldSumKernel::Sse2, FieldSumKernel::Avx2})
        if (CanRun(k))
            kernels.push_back(k);
    return kernels;
}

FieldSumKernel BestFieldSumKernel()
{
    return AvailableFieldSumKernels().back();
}

void AddFieldsPortable(const FieldShift fields[3], const std::uint16_t* words, std::size_t count,
                       std::uint16_t* planes)
{
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint16_t* plane = planes + c * count;
        const unsigned lo = fields[c].lo, mask = fields[c].mask;
        for (std::size_t x = 0; x < count; ++x)
            plane[x] = static_cast<std::uint16_t>(plane[x] + ((unsigned(words[x]) >> lo) & mask));
    }
}

void AddFieldsWith(FieldSumKernel kernel, const FieldShift fields[3], const std::uint16_t* words,
                   std::size_t count, std::uint16_t* planes)
{
    if (!CanRun(kernel))
        throw std::invalid_argument("this processor cannot run the field-sum kernel");
    switch (kernel) {
#ifdef TQX_HAVE_X86_FIELD_SUMS
    case FieldSumKernel::Sse2:
        AddFieldsSse2(fields, words, count, planes);
        return;
#ifdef TQX_HAVE_WIDE_X86_FIELD_SUMS
    case FieldSumKernel::Avx2:
        AddFieldsAvx2(fields, words, count, planes);
        return;
#endif
#endif
    default:
        AddFieldsPortable(fields, words, count, planes);
        return;
    }
}

} // namespace tqx::detail
