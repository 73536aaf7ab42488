// Vector forms of encoding opaque blue-green-red pixels into words, for x86. Each function is
// compiled for its own instruction set through a target attribute; PixelEncoder calls one only
// after checking that the processor has it.
//
// Both spread four 3-byte pixels into four 32-bit lanes (blue in the low byte, the top byte zero)
// with one byte shuffle, take each colour field as (lane >> shift) & mask, or in the opaque alpha
// and narrow the lanes to words.

#include "EncodeKernels.h"

#ifdef TQX_HAVE_X86_KERNELS

#include <immintrin.h>

namespace tqx::detail {

namespace {

// The loops load 16 bytes at pixels 0, 4, 8 and 12 of each step of 16 pixels, so the last load
// ends 4 bytes past the step's 48: a step runs only with 18 pixels (54 bytes) left.
constexpr std::size_t kStepPixels = 16;
constexpr std::size_t kPixelsReadPerStep = 18;

struct Ssse3Fields {
    __m128i s0, s1, s2, m0, m1, m2, opaque;
};

// Four pixels from `p` into four words in the low 8 bytes.
__attribute__((target("ssse3"))) inline __m128i Four(const Ssse3Fields& c, const std::uint8_t* p)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i low16 = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
    const __m128i w = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srl_epi32(v, c.s0), c.m0),
                                                _mm_and_si128(_mm_srl_epi32(v, c.s1), c.m1)),
                                   _mm_or_si128(_mm_and_si128(_mm_srl_epi32(v, c.s2), c.m2), c.opaque));
    return _mm_shuffle_epi8(w, low16);
}

} // namespace

__attribute__((target("ssse3"))) void EncodeBgrSsse3(const EncodeFields& f, const std::uint8_t* src,
                                                     std::size_t count, std::uint16_t* dst)
{
    const Ssse3Fields c{_mm_cvtsi32_si128(int(f.shift[0])), _mm_cvtsi32_si128(int(f.shift[1])),
                        _mm_cvtsi32_si128(int(f.shift[2])), _mm_set1_epi32(int(f.mask[0])),
                        _mm_set1_epi32(int(f.mask[1])),     _mm_set1_epi32(int(f.mask[2])),
                        _mm_set1_epi32(int(f.opaque))};
    std::size_t i = 0;
    for (; i + kPixelsReadPerStep <= count; i += kStepPixels, src += 3 * kStepPixels) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi64(Four(c, src), Four(c, src + 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 8),
                         _mm_unpacklo_epi64(Four(c, src + 24), Four(c, src + 36)));
    }
    EncodeBgrPortable(f, src, count - i, dst + i);
}

#ifdef TQX_HAVE_WIDE_X86_KERNELS

namespace {

struct Avx2Fields {
    __m128i s0, s1, s2;
    __m256i m0, m1, m2, opaque;
};

// Eight pixels into eight 32-bit lanes: four from `p` in the low half, four from p + 12 in the
// high half.
__attribute__((target("avx2"))) inline __m256i Eight(const Avx2Fields& c, const std::uint8_t* p)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, //
                                            0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
    const __m256i v = _mm256_shuffle_epi8(bytes, spread);
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srl_epi32(v, c.s0), c.m0),
                                           _mm256_and_si256(_mm256_srl_epi32(v, c.s1), c.m1)),
                           _mm256_or_si256(_mm256_and_si256(_mm256_srl_epi32(v, c.s2), c.m2), c.opaque));
}

} // namespace

__attribute__((target("avx2"))) void EncodeBgrAvx2(const EncodeFields& f, const std::uint8_t* src,
                                                   std::size_t count, std::uint16_t* dst)
{
    const Avx2Fields c{_mm_cvtsi32_si128(int(f.shift[0])),  _mm_cvtsi32_si128(int(f.shift[1])),
                       _mm_cvtsi32_si128(int(f.shift[2])),  _mm256_set1_epi32(int(f.mask[0])),
                       _mm256_set1_epi32(int(f.mask[1])),   _mm256_set1_epi32(int(f.mask[2])),
                       _mm256_set1_epi32(int(f.opaque))};
    std::size_t i = 0;
    for (; i + kPixelsReadPerStep <= count; i += kStepPixels, src += 3 * kStepPixels) {
        // Every lane holds at most 0xFFFF, so the saturating pack is exact; it interleaves the
        // halves (pixels 0-3, 8-11 | 4-7, 12-15), which the permute puts back in order.
        const __m256i words = _mm256_packus_epi32(Eight(c, src), Eight(c, src + 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_permute4x64_epi64(words, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    EncodeBgrPortable(f, src, count - i, dst + i);
}

#endif

} // namespace tqx::detail

#endif
