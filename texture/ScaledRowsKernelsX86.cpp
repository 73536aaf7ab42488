// Vector forms of the field sums for x86, each compiled for its own instruction set through a
// target attribute; the writer calls one only after checking that the processor has it. One load of
// the words serves all three channels: each field is a shift and a mask of the 16-bit lanes, added
// into its plane's 16-bit sums.

#include "ScaledRowsKernels.h"

#ifdef TQX_HAVE_X86_FIELD_SUMS

#include <immintrin.h>

namespace tqx::detail {

namespace {

// The words past the last whole vector, by the portable rule.
void AddTail(const FieldShift fields[3], const std::uint16_t* words, std::size_t from, std::size_t count,
             std::uint16_t* planes)
{
    for (std::size_t c = 0; c < 3; ++c) {
        std::uint16_t* plane = planes + c * count;
        for (std::size_t x = from; x < count; ++x)
            plane[x] = static_cast<std::uint16_t>(plane[x] + ((unsigned(words[x]) >> fields[c].lo) & fields[c].mask));
    }
}

} // namespace

__attribute__((target("sse2"))) void AddFieldsSse2(const FieldShift fields[3], const std::uint16_t* words,
                                                   std::size_t count, std::uint16_t* planes)
{
    __m128i shift[3], mask[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = _mm_cvtsi32_si128(static_cast<int>(fields[c].lo));
        mask[c] = _mm_set1_epi16(static_cast<short>(fields[c].mask));
    }
    std::uint16_t* p0 = planes;
    std::uint16_t* p1 = planes + count;
    std::uint16_t* p2 = planes + 2 * count;
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + x));
        const __m128i f0 = _mm_and_si128(_mm_srl_epi16(w, shift[0]), mask[0]);
        const __m128i f1 = _mm_and_si128(_mm_srl_epi16(w, shift[1]), mask[1]);
        const __m128i f2 = _mm_and_si128(_mm_srl_epi16(w, shift[2]), mask[2]);
        auto* s0 = reinterpret_cast<__m128i*>(p0 + x);
        auto* s1 = reinterpret_cast<__m128i*>(p1 + x);
        auto* s2 = reinterpret_cast<__m128i*>(p2 + x);
        _mm_storeu_si128(s0, _mm_add_epi16(_mm_loadu_si128(s0), f0));
        _mm_storeu_si128(s1, _mm_add_epi16(_mm_loadu_si128(s1), f1));
        _mm_storeu_si128(s2, _mm_add_epi16(_mm_loadu_si128(s2), f2));
    }
    AddTail(fields, words, x, count, planes);
}

#ifdef TQX_HAVE_WIDE_X86_FIELD_SUMS

__attribute__((target("avx2"))) void AddFieldsAvx2(const FieldShift fields[3], const std::uint16_t* words,
                                                   std::size_t count, std::uint16_t* planes)
{
    __m128i shift[3];
    __m256i mask[3];
    for (int c = 0; c < 3; ++c) {
        shift[c] = _mm_cvtsi32_si128(static_cast<int>(fields[c].lo));
        mask[c] = _mm256_set1_epi16(static_cast<short>(fields[c].mask));
    }
    std::uint16_t* p0 = planes;
    std::uint16_t* p1 = planes + count;
    std::uint16_t* p2 = planes + 2 * count;
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + x));
        const __m256i f0 = _mm256_and_si256(_mm256_srl_epi16(w, shift[0]), mask[0]);
        const __m256i f1 = _mm256_and_si256(_mm256_srl_epi16(w, shift[1]), mask[1]);
        const __m256i f2 = _mm256_and_si256(_mm256_srl_epi16(w, shift[2]), mask[2]);
        auto* s0 = reinterpret_cast<__m256i*>(p0 + x);
        auto* s1 = reinterpret_cast<__m256i*>(p1 + x);
        auto* s2 = reinterpret_cast<__m256i*>(p2 + x);
        _mm256_storeu_si256(s0, _mm256_add_epi16(_mm256_loadu_si256(s0), f0));
        _mm256_storeu_si256(s1, _mm256_add_epi16(_mm256_loadu_si256(s1), f1));
        _mm256_storeu_si256(s2, _mm256_add_epi16(_mm256_loadu_si256(s2), f2));
    }
    AddTail(fields, words, x, count, planes);
}

#endif

} // namespace tqx::detail

#endif
