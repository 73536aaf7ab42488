#include "QuotedName.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "FileError.h"

namespace tqxconv {

namespace {

// The length of the printable character in valid UTF-8 at name[i] (a byte of 0x80 or more), or 0:
// a byte that starts no valid sequence, a C1 control or a line or paragraph separator.
std::size_t PrintableUtf8(std::string_view name, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(name[k]); };
    const unsigned lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0; // below it the sequence is overlong
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (name.size() - i < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    if (code <= 0x9F || code == 0x2028 || code == 0x2029)
        return 0;
    return length;
}

// The bytes of the printable character at name[i], or 0 for a byte that must be escaped.
std::size_t PrintableAt(std::string_view name, std::size_t i)
{
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x80)
        return PrintableUtf8(name, i);
    return c >= 0x20 && c != 0x7F ? 1 : 0;
}

// A byte as it is written inside $'...': a letter escape where there is one, else three octal digits.
std::string Escaped(unsigned char c)
{
    switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    default: break;
    }
    return {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
}

} // namespace

std::string QuotedName(std::string_view name)
{
    constexpr std::string_view kShellSpecial = "!\"$&()*;<=>?[\\^`|";
    bool quote = name.empty();
    bool singleQuote = false;
    bool doubleQuotable = true; // no character in it means anything else inside double quotes
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableAt(name, i);
        const char c = name[i];
        if (length == 0) {
            quote = true;
            doubleQuotable = false;
        } else if (c == '\'') {
            quote = singleQuote = true;
        } else if (c == ' ') {
            quote = true;
        } else if (c == '#' || c == '~') {
            quote = quote || i == 0; // special only where a word starts
        } else if (c == '{' || c == '}') {
            quote = quote || name.size() == 1;
        } else if (kShellSpecial.find(c) != std::string_view::npos) {
            quote = true;
            doubleQuotable = false;
        }
        i += std::max<std::size_t>(length, 1);
    }
    if (!quote)
        return std::string(name);
    if (singleQuote && doubleQuotable)
        return "\"" + std::string(name) + "\"";

    std::string out = "'";
    bool escaping = false; // inside a $'...' run
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = PrintableAt(name, i);
        if (length == 0) {
            if (!escaping)
                out += "'$'";
            escaping = true;
            out += Escaped(static_cast<unsigned char>(name[i]));
            ++i;
            continue;
        }
        if (name[i] == '\'') {
            out += "'\\''"; // ends the quoted run, $'...' or '...', and opens a plain one
        } else {
            if (escaping)
                out += "''";
            out.append(name.substr(i, length));
        }
        escaping = false;
        i += length;
    }
    return out + "'";
}

std::string QuotedPath(const std::filesystem::path& path)
{
    return QuotedName(tqx::PathText(path));
}

std::string QuotePathsIn(const std::string& message, const std::vector<std::filesystem::path>& paths)
{
    std::vector<std::pair<std::string, std::string>> names; // as they stand, quoted
    for (const std::filesystem::path& path : paths) {
        std::string text = tqx::PathText(path);
        std::string quoted = QuotedName(text);
        if (!text.empty() && quoted != text)
            names.emplace_back(std::move(text), std::move(quoted));
    }
    if (names.empty())
        return message;
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    const auto endsWord = [&](std::size_t end) {
        return end == message.size() || message[end] == ' ' || message[end] == ':' || message[end] == ';' ||
               message[end] == '\n';
    };
    std::string out;
    for (std::size_t i = 0; i < message.size();) {
        const bool startsWord = i == 0 || message[i - 1] == ' ' || message[i - 1] == '\n';
        const auto found = !startsWord ? names.end() : std::find_if(names.begin(), names.end(), [&](const auto& n) {
            return message.compare(i, n.first.size(), n.first) == 0 && endsWord(i + n.first.size());
        });
        if (found != names.end()) {
            out += found->second;
            i += found->first.size();
        } else {
            out += message[i++];
        }
    }
    return out;
}

} // namespace tqxconv
