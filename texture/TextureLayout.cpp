#include "TextureLayout.h"

#include <algorithm>
#include <charconv>

#include "FileError.h"

namespace tqx {

TChannelBits ParseLayout(const std::string& text)
{
    std::int32_t counts[4] = {-1, -1, -1, -1};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        if (i > 0) {
            ok = p < end && *p == '-';
            ++p;
        }
        if (!ok)
            break;
        const auto [next, ec] = std::from_chars(p, end, counts[i]);
        ok = ec == std::errc() && next != p && counts[i] >= 0 && counts[i] <= 8;
        p = next;
    }
    ok = ok && p == end;
    const TChannelBits bits{counts[0], counts[1], counts[2], counts[3]};
    if (!ok || bits.RedBits + bits.GreenBits + bits.BlueBits + bits.AlphaBits != 16 ||
        bits.GreenBits + bits.BlueBits < 8 || bits.RedBits + bits.GreenBits + bits.BlueBits < 8)
        throw FileError(ErrorCode::UnsupportedLayout, "Unsupported layout '" + text +
                           "': give R-G-B-A counts of 0 to 8 bits adding up to 16, such as 5-6-5-0");
    return bits;
}

std::string LayoutText(const TChannelBits& bits)
{
    return std::to_string(bits.RedBits) + '-' + std::to_string(bits.GreenBits) + '-' +
           std::to_string(bits.BlueBits) + '-' + std::to_string(bits.AlphaBits);
}

std::optional<TWordFields> WordFields(const TChannelBits& bits)
{
    auto ok = [](std::int32_t n) { return n >= 0 && n <= 16; };
    if (!ok(bits.RedBits) || !ok(bits.GreenBits) || !ok(bits.BlueBits) || !ok(bits.AlphaBits))
        return std::nullopt;
    const int colour = bits.BlueBits + bits.GreenBits + bits.RedBits;
    if (colour > 16)
        return std::nullopt;
    return TWordFields{{0, bits.BlueBits},
                       {bits.BlueBits, bits.GreenBits},
                       {bits.BlueBits + bits.GreenBits, bits.RedBits},
                       {colour, std::min<int>(bits.AlphaBits, 16 - colour)}};
}

bool PlausibleChannels(const TChannelBits& bits)
{
    if (!WordFields(bits))
        return false; // a count outside 0..16: the sums below could not even be made
    const std::int32_t colour = bits.RedBits + bits.GreenBits + bits.BlueBits;
    return colour >= 1 && colour + bits.AlphaBits <= 16;
}

} // namespace tqx
