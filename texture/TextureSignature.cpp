#include "TextureSignature.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <stdexcept>

#include "TextureLayout.h"

namespace tqx {

namespace {

std::uint32_t LoadU32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

bool Passes(const TWordTest& test, const std::uint8_t* bytes, std::size_t size)
{
    if (size < 4 || test.Offset > size - 4)
        return false;
    const std::uint32_t word = LoadU32(bytes + test.Offset) & test.Mask;
    return word >= test.Min && word <= test.Max;
}

// A range of a whole word, as the data holds them: one value; a count (small); or "not 0".
bool IsValue(const TWordTest& test) { return test.Min == test.Max; }
bool IsCount(const TWordTest& test) { return test.Mask == signature::kWord && test.Max <= 0xFF; }
bool IsNotZero(const TWordTest& test)
{
    return test.Mask == signature::kWord && test.Min == 1 && test.Max == signature::kWord;
}

[[noreturn]] void Unstatable(const TWordTest& test)
{
    throw std::logic_error("the word test at offset " + std::to_string(test.Offset) +
                           " has no form in a pattern language");
}

std::uint32_t EndOf(const std::vector<TWordTest>& words)
{
    std::uint32_t end = 0;
    for (const TWordTest& test : words)
        end = std::max(end, test.Offset + 4);
    return end;
}

std::uint32_t BigEndian(std::uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

std::string Hex(std::uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", v);
    return text;
}

} // namespace

std::optional<std::uint64_t> SignatureDescriptorOffset(const std::uint8_t* head, std::size_t size)
{
    for (const TSignatureShape& shape : kSignatureShapes) {
        if (!std::all_of(shape.Head.begin(), shape.Head.end(),
                         [&](const TWordTest& test) { return Passes(test, head, size); }))
            continue;
        if (shape.DescriptorOffset)
            return *shape.DescriptorOffset;
        // Both sides passed their mask, so the product is below 2^32.
        const std::uint64_t pixels = std::uint64_t{LoadU32(head + 4)} * LoadU32(head + 8);
        return kHeadSize + pixels + kExtraBlockPadding;
    }
    return std::nullopt;
}

bool LooksLikeTexture(const std::uint8_t* head, std::size_t size, const std::uint8_t* descriptor)
{
    return SignatureDescriptorOffset(head, size) && PlausibleChannels(ParseChannelBits(descriptor));
}

bool LooksLikeTexture(const std::uint8_t* bytes, std::size_t size)
{
    const std::optional<std::uint64_t> offset = SignatureDescriptorOffset(bytes, size);
    if (!offset || *offset > size || size - *offset < kChannelBitsSize)
        return false;
    return LooksLikeTexture(bytes, size, bytes + *offset);
}

std::vector<std::vector<TWordTest>> SignatureAlternatives()
{
    std::vector<std::vector<TWordTest>> alternatives;
    for (const TSignatureShape& shape : kSignatureShapes) {
        const std::vector<TWordTest> head(shape.Head.begin(), shape.Head.end());
        if (!shape.DescriptorOffset) {
            alternatives.push_back(head);
            continue;
        }
        // Red, green, blue, alpha; one of the colours with at least one bit.
        for (std::uint32_t colour = 0; colour < 3; ++colour) {
            std::vector<TWordTest> words = head;
            for (std::uint32_t count = 0; count < 4; ++count)
                words.push_back({*shape.DescriptorOffset + 4 * count, signature::kWord, count == colour ? 1u : 0u,
                                 signature::kMaxCount});
            alternatives.push_back(std::move(words));
        }
    }
    return alternatives;
}

std::vector<TBytePattern> SignatureBytePatterns()
{
    struct Masked {
        std::uint32_t Mask, Value;
    };
    std::vector<TBytePattern> patterns;
    for (const std::vector<TWordTest>& words : SignatureAlternatives()) {
        const std::uint32_t end = EndOf(words);
        std::vector<TBytePattern> made{{std::vector<std::uint8_t>(end), std::vector<std::uint8_t>(end)}};
        for (const TWordTest& test : words) {
            std::vector<Masked> forms;
            if (IsValue(test)) {
                forms.push_back({test.Mask, test.Min & test.Mask});
            } else if (IsNotZero(test)) {
                forms.push_back({signature::kWord, 1});
            } else if (IsCount(test)) {
                const std::uint32_t low = std::bit_ceil(test.Max + 1) - 1; // 16: 0..31
                if (test.Min == 0)
                    forms.push_back({~low, 0});
                else
                    for (std::uint32_t bit = 1; bit <= low; bit <<= 1)
                        forms.push_back({~low | bit, bit});
            } else {
                Unstatable(test);
            }
            std::vector<TBytePattern> next;
            for (const TBytePattern& pattern : made)
                for (const Masked& form : forms) {
                    TBytePattern one = pattern;
                    for (std::uint32_t i = 0; i < 4; ++i) {
                        one.Mask[test.Offset + i] = static_cast<std::uint8_t>(form.Mask >> (8 * i));
                        one.Pattern[test.Offset + i] = static_cast<std::uint8_t>(form.Value >> (8 * i));
                    }
                    next.push_back(std::move(one));
                }
            made = std::move(next);
        }
        patterns.insert(patterns.end(), made.begin(), made.end());
    }
    return patterns;
}

std::string GimpMagic()
{
    std::string magic;
    for (const std::vector<TWordTest>& words : SignatureAlternatives()) {
        std::vector<std::string> triples;
        for (const TWordTest& test : words) {
            const std::string at = std::to_string(test.Offset);
            if (IsValue(test)) {
                const std::string type =
                    test.Mask == signature::kWord ? "long" : "long&" + Hex(BigEndian(test.Mask));
                triples.push_back(at + "," + type + "," + Hex(BigEndian(test.Min & test.Mask)));
            } else if (IsNotZero(test)) {
                triples.push_back(at + ",long,>0");
            } else if (IsCount(test)) {
                // The three high bytes zero, then the low byte's range.
                triples.push_back(at + ",long&0x00ffffff,0");
                if (test.Min > 0)
                    triples.push_back(at + ",byte,>" + std::to_string(test.Min - 1));
                triples.push_back(at + ",byte,<" + std::to_string(test.Max + 1));
            } else {
                Unstatable(test);
            }
        }
        for (std::size_t i = 0; i < triples.size(); ++i) {
            std::string triple = triples[i];
            if (i + 1 < triples.size())
                triple.insert(triple.find(','), "&");
            magic += (magic.empty() ? "" : ",") + triple;
        }
    }
    return magic;
}

std::vector<TPixbufPattern> PixbufPatterns()
{
    std::vector<TPixbufPattern> patterns;
    for (const std::vector<TWordTest>& words : SignatureAlternatives()) {
        const std::uint32_t end = EndOf(words);
        TPixbufPattern pattern{std::string(end, 'x'), std::string(end, 'x'), 0};
        auto set = [&](std::uint32_t at, char mask, char prefix) {
            pattern.Mask[at] = mask;
            pattern.Prefix[at] = prefix;
        };
        for (const TWordTest& test : words) {
            // A flag that is not 0 as 1, as for the byte patterns.
            const bool notZero = IsNotZero(test);
            if (IsValue(test) || notZero) {
                const std::uint32_t value = notZero ? 1 : test.Min & test.Mask;
                const std::uint32_t mask = notZero ? signature::kWord : test.Mask;
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const auto byte = static_cast<char>(value >> (8 * i));
                    if ((mask >> (8 * i) & 0xFF) != 0xFF)
                        continue; // a byte only partly tested: anything
                    if (byte == 0)
                        set(test.Offset + i, 'z', 'z');
                    else
                        set(test.Offset + i, ' ', byte);
                }
            } else if (IsCount(test)) {
                if (test.Min > 0)
                    set(test.Offset, 'n', 'n');
                for (std::uint32_t i = 1; i < 4; ++i)
                    set(test.Offset + i, 'z', 'z');
            } else {
                Unstatable(test);
            }
        }
        // A pattern that reaches the descriptor says much more than one of the head alone.
        pattern.Relevance = end > kHeadSize ? 60 : 20;
        patterns.push_back(std::move(pattern));
    }
    return patterns;
}

} // namespace tqx
