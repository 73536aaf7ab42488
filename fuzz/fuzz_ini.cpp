// Fuzz target: the settings file (TMemIniFile). The input is parsed and written out, which must give
// the input back byte for byte, and parsed again, which must give the same sections, keys and
// values. Then one key is set, its section, name and value taken from the input's tail
// ("text \0 section \0 key \0 value"), and the file must read back with exactly that change.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "IniFile.h"

namespace {

using tqx::TMemIniFile;

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
    bool operator==(const Section&) const = default;
};
using Snapshot = std::vector<Section>;

Snapshot Take(const TMemIniFile& ini)
{
    Snapshot snapshot;
    for (const auto& name : ini.ReadSections()) {
        Section section{name, {}};
        for (const auto& key : ini.ReadSection(name)) {
            if (!ini.ValueExists(name, key))
                __builtin_trap(); // a listed key that cannot be read
            section.keys.emplace_back(key, ini.ReadString(name, key, {}));
        }
        snapshot.push_back(std::move(section));
    }
    return snapshot;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// `before` with `key` = `value` in `section`: a new key at the end of its section, a new section at
// the end of the file.
Snapshot WithValue(Snapshot before, const std::string& section, const std::string& key, const std::string& value)
{
    for (auto& s : before) {
        if (!SameName(s.name, section))
            continue;
        for (auto& [k, v] : s.keys)
            if (SameName(k, key)) {
                v = value;
                return before;
            }
        s.keys.emplace_back(key, value);
        return before;
    }
    before.push_back(Section{section, {{key, value}}});
    return before;
}

[[noreturn]] void Fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "fuzz_ini: %s\nwritten text (%zu bytes):\n%s\n", what, text.size(), text.c_str());
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);

    // The tail's three fields, if the input has them.
    std::vector<std::string> fields;
    while (fields.size() < 3) {
        const auto nul = input.rfind('\0');
        if (nul == std::string_view::npos)
            break;
        fields.insert(fields.begin(), std::string(input.substr(nul + 1)));
        input = input.substr(0, nul);
    }

    const TMemIniFile first = TMemIniFile::FromText("fuzz.ini", input);
    const Snapshot read = Take(first);
    const std::string text = first.Text();
    if (text != input)
        Fail("an unchanged file is not written back as it was read", text);
    TMemIniFile second = TMemIniFile::FromText("fuzz.ini", text);
    if (Take(second) != read)
        Fail("the written file reads back differently", text);
    if (second.Text() != text)
        Fail("writing twice is not stable", second.Text());

    if (fields.size() == 3) {
        const auto& [section, key, value] = std::tie(fields[0], fields[1], fields[2]);
        if (second.WriteString(section, key, value)) {
            const std::string changed = second.Text();
            const TMemIniFile third = TMemIniFile::FromText("fuzz.ini", changed);
            if (third.ReadString(section, key, "\x01") != value)
                Fail("a written value does not read back", changed);
            if (Take(third) != WithValue(read, section, key, value))
                Fail("setting one value changed others", changed);
        } else if (Take(second) != read) {
            Fail("a refused value changed the file", second.Text());
        }
    }
    return 0;
}
