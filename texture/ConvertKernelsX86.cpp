// Vector forms of the exact-layout conversion for x86. Each function is compiled for its own
// instruction set through a target attribute, so the rest of the program stays portable; the
// converter calls one of them only after checking that the processor has it.
//
// All of them work on 16-bit lanes, one pixel word each:
//   blue  = (word << blue shift) & 0x00FF
//   green = (word << (8 - green shift)) & (green mask << 8)   the green byte, already in the high half
//   red   = (word >> red shift) & red mask
// blue | green is then the first two output bytes of each pixel and red the third; the remaining
// work is interleaving them into 3-byte pixels.

#include "ConvertKernels.h"

#ifdef TQX_HAVE_X86_KERNELS

#include <immintrin.h>

#include <algorithm>

namespace tqx::detail {

namespace {

// Byte k of 96 output bytes (32 pixels) comes from pixel k / 3: its blue and green bytes are bytes
// 2i and 2i + 1 of the blue-green words, its red byte is byte 2i of the red words, which a two-table
// byte permute addresses as 64 + 2i.
struct InterleaveIndex {
    alignas(64) unsigned char bytes[128];
};

constexpr InterleaveIndex MakeInterleaveIndex()
{
    InterleaveIndex index{};
    for (int k = 0; k < 96; ++k) {
        const int pixel = k / 3;
        const int channel = k % 3;
        index.bytes[k] = static_cast<unsigned char>(channel == 2 ? 64 + 2 * pixel : 2 * pixel + channel);
    }
    return index;
}

constexpr InterleaveIndex kInterleave = MakeInterleaveIndex();

} // namespace

// ---- SSSE3: 16 pixels, 32 bytes in, 48 bytes out per step -----------------------------------------

namespace {

struct Ssse3Consts {
    __m128i blueShift, greenShift, redShift, lowByte, greenMask, redMask, pack;
};

__attribute__((target("ssse3"))) inline Ssse3Consts MakeSsse3(const ExactShifts& s)
{
    return {_mm_cvtsi32_si128(static_cast<int>(s.blue)), _mm_cvtsi32_si128(static_cast<int>(8 - s.green)),
            _mm_cvtsi32_si128(static_cast<int>(s.red)), _mm_set1_epi16(0x00FF),
            _mm_set1_epi16(static_cast<short>(s.greenMask << 8)), _mm_set1_epi16(s.redMask),
            // Four blue-green-red-zero pixels into 12 bytes, the top four bytes zero.
            _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)};
}

// Eight words into two groups of four pixels, 12 bytes each at the bottom of `lo` and `hi`.
__attribute__((target("ssse3"))) inline void Eight(const Ssse3Consts& c, __m128i v, __m128i& lo, __m128i& hi)
{
    const __m128i blue = _mm_and_si128(_mm_sll_epi16(v, c.blueShift), c.lowByte);
    const __m128i green = _mm_and_si128(_mm_sll_epi16(v, c.greenShift), c.greenMask);
    const __m128i red = _mm_and_si128(_mm_srl_epi16(v, c.redShift), c.redMask);
    const __m128i blueGreen = _mm_or_si128(blue, green);
    lo = _mm_shuffle_epi8(_mm_unpacklo_epi16(blueGreen, red), c.pack);
    hi = _mm_shuffle_epi8(_mm_unpackhi_epi16(blueGreen, red), c.pack);
}

} // namespace

__attribute__((target("ssse3"))) void ConvertSsse3(const ExactShifts& s, const std::uint16_t* words,
                                                   std::size_t count, std::uint8_t* dst)
{
    const Ssse3Consts c = MakeSsse3(s);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16, dst += 48) {
        __m128i x0, x1, x2, x3;
        Eight(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i)), x0, x1);
        Eight(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 8)), x2, x3);
        // Four 12-byte groups make three 16-byte stores.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_or_si128(x0, _mm_slli_si128(x1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16),
                         _mm_or_si128(_mm_srli_si128(x1, 4), _mm_slli_si128(x2, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 32),
                         _mm_or_si128(_mm_srli_si128(x2, 8), _mm_slli_si128(x3, 4)));
    }
    ConvertScalar(s, words + i, count - i, dst);
}

// ---- AVX2: 32 pixels, 64 bytes in, 96 bytes out per step ------------------------------------------

#ifdef TQX_HAVE_WIDE_X86_KERNELS

namespace {

struct Avx2Consts {
    __m128i blueShift, greenShift, redShift;
    __m256i lowByte, greenMask, redMask, pack;
};

__attribute__((target("avx2"))) inline Avx2Consts MakeAvx2(const ExactShifts& s)
{
    return {_mm_cvtsi32_si128(static_cast<int>(s.blue)), _mm_cvtsi32_si128(static_cast<int>(8 - s.green)),
            _mm_cvtsi32_si128(static_cast<int>(s.red)), _mm256_set1_epi16(0x00FF),
            _mm256_set1_epi16(static_cast<short>(s.greenMask << 8)), _mm256_set1_epi16(s.redMask),
            _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                             0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)};
}

// Sixteen words into pixels 0-3 | 4-7 (`lo`) and 8-11 | 12-15 (`hi`), 12 bytes in dwords 0-2 and
// 4-6 of each.
__attribute__((target("avx2"))) inline void Sixteen(const Avx2Consts& c, __m256i v, __m256i& lo, __m256i& hi)
{
    // Word groups 0 2 1 3, so that the in-lane unpacks below give pixels in order.
    v = _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i blue = _mm256_and_si256(_mm256_sll_epi16(v, c.blueShift), c.lowByte);
    const __m256i green = _mm256_and_si256(_mm256_sll_epi16(v, c.greenShift), c.greenMask);
    const __m256i red = _mm256_and_si256(_mm256_srl_epi16(v, c.redShift), c.redMask);
    const __m256i blueGreen = _mm256_or_si256(blue, green);
    lo = _mm256_shuffle_epi8(_mm256_unpacklo_epi16(blueGreen, red), c.pack);
    hi = _mm256_shuffle_epi8(_mm256_unpackhi_epi16(blueGreen, red), c.pack);
}

} // namespace

__attribute__((target("avx2"))) void ConvertAvx2(const ExactShifts& s, const std::uint16_t* words,
                                                 std::size_t count, std::uint8_t* dst)
{
    const Avx2Consts c = MakeAvx2(s);
    // The 24 data dwords of x0..x3 (dwords 0-2 and 4-6 of each) gathered into three stores.
    const __m256i out0a = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    const __m256i out0b = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i out1a = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);
    const __m256i out1b = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i out2a = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0);
    const __m256i out2b = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32, dst += 96) {
        __m256i x0, x1, x2, x3;
        Sixteen(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i)), x0, x1);
        Sixteen(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + i + 16)), x2, x3);
        const __m256i o0 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x0, out0a),
                                              _mm256_permutevar8x32_epi32(x1, out0b), 0xC0);
        const __m256i o1 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x1, out1a),
                                              _mm256_permutevar8x32_epi32(x2, out1b), 0xF0);
        const __m256i o2 = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(x2, out2a),
                                              _mm256_permutevar8x32_epi32(x3, out2b), 0xFC);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), o0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), o1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 64), o2);
    }
    ConvertScalar(s, words + i, count - i, dst);
}

// ---- AVX-512 BW + VBMI: 64 pixels, 128 bytes in, 192 bytes out per step --------------------------
//
// The output is first brought to a 64-byte boundary, so that every store of the main loop fills one
// whole cache line; the head and the tail use masked loads and stores, which touch only the words
// and bytes that are there.

#define TQX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

namespace {

// Byte tables for the two-source byte permute. Sixty-four pixels are held as blue-green words
// bg0 (pixels 0-31), bg1 (32-63), bgMid (16-47) and one register of red bytes (pixels 0-63). Output
// byte k belongs to pixel p = k / 3: blue and green come from its word in the blue-green register
// (table entries 0-63), red from byte p of the red register (entries 64-127).
struct Avx512Tables {
    alignas(64) unsigned char redBytes[64]; // even bytes of two red-word registers
    alignas(64) unsigned char out[3][64];   // the three 64-byte stores
};

constexpr Avx512Tables MakeAvx512Tables()
{
    Avx512Tables t{};
    for (int j = 0; j < 64; ++j)
        t.redBytes[j] = static_cast<unsigned char>(j < 32 ? 2 * j : 64 + 2 * (j - 32));
    const int firstPixel[3] = {0, 16, 32}; // of bg0, bgMid, bg1
    for (int store = 0; store < 3; ++store)
        for (int j = 0; j < 64; ++j) {
            const int k = 64 * store + j;
            const int pixel = k / 3;
            const int channel = k % 3;
            t.out[store][j] = static_cast<unsigned char>(
                channel == 2 ? 64 + pixel : 2 * (pixel - firstPixel[store]) + channel);
        }
    return t;
}

constexpr Avx512Tables kAvx512Tables = MakeAvx512Tables();

struct Avx512Consts {
    __m128i blueShift, greenShift, redShift;
    __m512i lowByte, greenMask, redMask, index0, index1, redBytes, out0, out1, out2;
};

TQX_AVX512 inline Avx512Consts MakeAvx512(const ExactShifts& s)
{
    return {_mm_cvtsi32_si128(static_cast<int>(s.blue)),
            _mm_cvtsi32_si128(static_cast<int>(8 - s.green)),
            _mm_cvtsi32_si128(static_cast<int>(s.red)),
            _mm512_set1_epi16(0x00FF),
            _mm512_set1_epi16(static_cast<short>(s.greenMask << 8)),
            _mm512_set1_epi16(s.redMask),
            _mm512_load_si512(kInterleave.bytes),
            _mm512_load_si512(kInterleave.bytes + 64),
            _mm512_load_si512(kAvx512Tables.redBytes),
            _mm512_load_si512(kAvx512Tables.out[0]),
            _mm512_load_si512(kAvx512Tables.out[1]),
            _mm512_load_si512(kAvx512Tables.out[2])};
}

// 32 words into blue-green words and red words.
TQX_AVX512 inline void Channels(const Avx512Consts& c, __m512i v, __m512i& blueGreen, __m512i& red)
{
    const __m512i blue = _mm512_and_si512(_mm512_sll_epi16(v, c.blueShift), c.lowByte);
    const __m512i green = _mm512_and_si512(_mm512_sll_epi16(v, c.greenShift), c.greenMask);
    red = _mm512_and_si512(_mm512_srl_epi16(v, c.redShift), c.redMask);
    blueGreen = _mm512_or_si512(blue, green);
}

// Up to 32 words, masked: `count` words from `words` into 3 * count bytes at `dst`.
TQX_AVX512 inline void Masked(const Avx512Consts& c, const std::uint16_t* words, unsigned count,
                              std::uint8_t* dst)
{
    __m512i blueGreen, red;
    Channels(c, _mm512_maskz_loadu_epi16(static_cast<__mmask32>((std::uint64_t{1} << count) - 1), words),
             blueGreen, red);
    const unsigned bytes = 3 * count; // 0..96
    const __mmask64 first = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
    _mm512_mask_storeu_epi8(dst, first, _mm512_permutex2var_epi8(blueGreen, c.index0, red));
    if (bytes > 64)
        _mm512_mask_storeu_epi8(dst + 64, (__mmask64{1} << (bytes - 64)) - 1,
                                _mm512_permutex2var_epi8(blueGreen, c.index1, red));
}

} // namespace

TQX_AVX512 void ConvertAvx512(const ExactShifts& s, const std::uint16_t* words, std::size_t count,
                              std::uint8_t* dst)
{
    const Avx512Consts c = MakeAvx512(s);
    // 3 * 43 = 129 = 1 (mod 64), so `head` pixels move dst to the next multiple of 64.
    const auto misaligned = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(dst) & 63);
    std::size_t head = std::min<std::size_t>(count, ((64 - misaligned) * 43) & 63);
    for (std::size_t i = 0; i < head;) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(32, head - i));
        Masked(c, words + i, n, dst + 3 * i);
        i += n;
    }
    words += head;
    dst += 3 * head;
    count -= head;

    std::size_t i = 0;
    for (; i + 64 <= count; i += 64, dst += 192) {
        __m512i bg0, red0, bg1, red1;
        Channels(c, _mm512_loadu_si512(words + i), bg0, red0);
        Channels(c, _mm512_loadu_si512(words + i + 32), bg1, red1);
        const __m512i red = _mm512_permutex2var_epi8(red0, c.redBytes, red1);
        // (The masked form, as gcc 12 warns about the plain one's undefined pass-through value.)
        const __m512i bgMid = _mm512_maskz_alignr_epi32(0xFFFF, bg1, bg0, 8);
        _mm512_store_si512(dst, _mm512_permutex2var_epi8(bg0, c.out0, red));
        _mm512_store_si512(dst + 64, _mm512_permutex2var_epi8(bgMid, c.out1, red));
        _mm512_store_si512(dst + 128, _mm512_permutex2var_epi8(bg1, c.out2, red));
    }
    while (i < count) {
        const auto n = static_cast<unsigned>(std::min<std::size_t>(32, count - i));
        Masked(c, words + i, n, dst);
        i += n;
        dst += 3 * n;
    }
}

#undef TQX_AVX512

#endif

} // namespace tqx::detail

#endif
