#include "IniFile.h"

#include <charconv>
#include <fstream>
#include <system_error>

#include "AtomicFile.h"

namespace tqx {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kSpaces = " \t";

#ifdef _WIN32
constexpr std::string_view kNativeLineEnd = "\r\n";
#else
constexpr std::string_view kNativeLineEnd = "\n";
#endif

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kSpaces);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kSpaces);
    return s.substr(first, last - first + 1);
}

// A section or key name that reads back as itself from its own line.
bool CanHoldName(std::string_view name, std::string_view forbidden)
{
    if (name.empty() || !TMemIniFile::CanHoldValue(name) || Trim(name) != name)
        return false;
    return name.find_first_of(forbidden) == std::string_view::npos;
}

} // namespace

TMemIniFile::TMemIniFile(fs::path fileName) : fileName_(std::move(fileName))
{
    std::string text;
    std::error_code ec;
    if (fs::is_regular_file(fileName_, ec)) {
        // At most one byte more than a settings file may have, to tell that it has more.
        std::ifstream in(fileName_, std::ios::binary);
        if (in) {
            text.resize(kMaxFileSize + 1);
            in.read(text.data(), std::streamsize(text.size()));
            text.resize(std::size_t(in.gcount()));
        }
        if (!in.is_open() || in.bad())
            notRead_ = "it cannot be read";
        else if (text.size() > kMaxFileSize)
            notRead_ = "it is larger than a settings file can be (" + std::to_string(kMaxFileSize >> 20) + " MiB)";
        if (!notRead_.empty())
            text.clear();
    }
    Parse(text);
}

TMemIniFile TMemIniFile::FromText(fs::path fileName, std::string_view text)
{
    TMemIniFile ini;
    ini.fileName_ = std::move(fileName);
    ini.Parse(text);
    return ini;
}

void TMemIniFile::Parse(std::string_view text)
{
    sections_.assign(1, Section{});
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        prefix_ = kByteOrderMark;
        text.remove_prefix(kByteOrderMark.size());
    }
    const auto firstBreak = text.find('\n');
    lineEnd_ = firstBreak == std::string_view::npos
                   ? std::string(kNativeLineEnd)
                   : (firstBreak > 0 && text[firstBreak - 1] == '\r' ? "\r\n" : "\n");
    endsWithNewline_ = false;

    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        std::string lineEnd = end == std::string_view::npos ? "" : "\n";
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
            lineEnd.insert(0, 1, '\r');
        }

        const std::string_view trimmed = Trim(raw);
        if (!trimmed.empty() && trimmed.front() == '[' && trimmed.find(']') != std::string_view::npos) {
            Section section;
            section.name = Trim(trimmed.substr(1, trimmed.find(']') - 1));
            section.header = Line{std::string(raw), 0, false, std::move(lineEnd)};
            sections_.push_back(std::move(section));
            continue;
        }
        Line line{std::string(raw), 0, false, std::move(lineEnd)};
        const auto equals = raw.find('=');
        if (equals != std::string_view::npos && !trimmed.empty() && trimmed.front() != ';' &&
            !Trim(raw.substr(0, equals)).empty()) {
            line.isKey = true;
            line.keyLength = equals;
        }
        sections_.back().lines.push_back(std::move(line));
    }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const
{
    for (const auto& section : sections_)
        if (section.header && SameName(section.name, name))
            return &section;
    return nullptr;
}

TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name)
{
    return const_cast<Section*>(static_cast<const TMemIniFile*>(this)->FindSection(name));
}

const TMemIniFile::Line* TMemIniFile::FindKey(const Section& section, std::string_view key)
{
    for (const auto& line : section.lines)
        if (line.isKey && SameName(Trim(std::string_view(line.text).substr(0, line.keyLength)), key))
            return &line;
    return nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const Section* s = FindSection(section);
    return s && FindKey(*s, key);
}

std::vector<std::string> TMemIniFile::ReadSections() const
{
    std::vector<std::string> names;
    for (const auto& section : sections_)
        if (section.header && FindSection(section.name) == &section)
            names.push_back(section.name);
    return names;
}

std::vector<std::string> TMemIniFile::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (const Section* s = FindSection(section))
        for (const auto& line : s->lines)
            if (line.isKey) {
                const std::string_view key = Trim(std::string_view(line.text).substr(0, line.keyLength));
                if (FindKey(*s, key) == &line)
                    keys.emplace_back(key);
            }
    return keys;
}

std::string TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                    const std::string& defaultValue) const
{
    const Section* s = FindSection(section);
    const Line* line = s ? FindKey(*s, key) : nullptr;
    return line ? line->text.substr(line->keyLength + 1) : defaultValue;
}

std::int32_t TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                                      std::int32_t defaultValue) const
{
    const std::string text = ReadString(section, key, {});
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty())
        return defaultValue;
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (error != std::errc() || end != s.data() + s.size() || magnitude < 0)
        return defaultValue;
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX)
        return defaultValue;
    return static_cast<std::int32_t>(value);
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TMemIniFile::CanHoldValue(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool TMemIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!CanHoldValue(value) || !CanHoldName(key, "=") || key.front() == '[' || key.front() == ';' ||
        !CanHoldName(section, "[]"))
        return false;

    Section* s = FindSection(section);
    if (!s) {
        Section& last = sections_.back();
        const bool fileHasText = sections_.size() > 1 || !last.lines.empty();
        if (fileHasText && (last.lines.empty() ? last.header.has_value() : !Trim(last.lines.back().text).empty()))
            last.lines.push_back(Line{});
        Section added;
        added.name = section;
        added.header = Line{"[" + std::string(section) + "]", 0, false, {}};
        sections_.push_back(std::move(added));
        s = &sections_.back();
    }
    if (const Line* found = FindKey(*s, key)) {
        Line& line = const_cast<Line&>(*found);
        line.text = line.text.substr(0, line.keyLength + 1) + std::string(value);
    } else {
        // After the section's last key, so blank lines and comments that close it stay in place.
        // In a section without keys: after the comments that open it.
        auto at = s->lines.begin();
        while (at != s->lines.end() && !Trim(at->text).empty() && Trim(at->text).front() == ';')
            ++at;
        for (auto it = s->lines.begin(); it != s->lines.end(); ++it)
            if (it->isKey)
                at = it + 1;
        s->lines.insert(at, Line{std::string(key) + "=" + std::string(value), key.size(), true, {}});
    }
    endsWithNewline_ = true;
    return true;
}

bool TMemIniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value)
{
    return WriteString(section, key, std::to_string(value));
}

bool TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    return WriteString(section, key, value ? "1" : "0");
}

std::string TMemIniFile::Text() const
{
    std::vector<const Line*> lines;
    for (const auto& section : sections_) {
        if (section.header)
            lines.push_back(&*section.header);
        for (const auto& line : section.lines)
            lines.push_back(&line);
    }
    std::string text = prefix_;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = *lines[i];
        text += line.text;
        if (line.end.find('\n') != std::string::npos || (i + 1 == lines.size() && !endsWithNewline_))
            text += line.end; // as read
        else if (line.end == "\r")
            text += "\r\n";   // a last line that ended in a lone CR, now followed by more
        else
            text += lineEnd_;
    }
    return text;
}

void TMemIniFile::UpdateFile() const
{
    if (!notRead_.empty())
        throw IniFileError("Cannot write file " + PathText(fileName_) + ": " + notRead_ +
                           ", so it is left as it is");
    // The settings are flushed to the disk before the rename; a link to the file stays a link.
    const std::string text = Text();
    try {
        AtomicFile file(fileName_, {.flushToDisk = true});
        file.Write(text.data(), text.size());
        file.Commit();
    } catch (const AtomicFileError& e) {
        throw IniFileError("Cannot write file " + PathText(e.Target()) + ": " + e.Reason().message());
    }
}

} // namespace tqx
