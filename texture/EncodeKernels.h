#pragma once

// The loops behind PixelEncoder::EncodeRow for opaque 3-byte blue-green-red pixels: a portable one
// and vector ones for x86, picked at run time from what the processor offers. Exposed for the
// tests, which run each loop the processor can execute.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConvertKernels.h"
#include "TextureFormat.h"

namespace tqx::detail {

// Each colour channel's share of the pixel word, from the pixel held as one little-endian 32-bit
// value (blue in the low byte): (value >> shift) & mask. `opaque` is the alpha field all ones.
struct EncodeFields {
    unsigned shift[3]; // blue, green, red
    std::uint32_t mask[3];
    std::uint32_t opaque;
};

// The fields of a layout as ParseLayout accepts it.
EncodeFields EncodeFieldsOf(const TChannelBits& bits);

using EncodeBgrLoop = void (*)(const EncodeFields& f, const std::uint8_t* src, std::size_t count,
                               std::uint16_t* dst);

struct EncodeKernel {
    const char* name;
    EncodeBgrLoop run;
};

void EncodeBgrPortable(const EncodeFields& f, const std::uint8_t* src, std::size_t count, std::uint16_t* dst);
#ifdef TQX_HAVE_X86_KERNELS
void EncodeBgrSsse3(const EncodeFields& f, const std::uint8_t* src, std::size_t count, std::uint16_t* dst);
#ifdef TQX_HAVE_WIDE_X86_KERNELS
void EncodeBgrAvx2(const EncodeFields& f, const std::uint8_t* src, std::size_t count, std::uint16_t* dst);
#endif
#endif

// The loops this processor can run, the portable one first, fastest last.
std::vector<EncodeKernel> AvailableEncodeKernels();

} // namespace tqx::detail
