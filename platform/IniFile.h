#pragma once

// An INI file held in memory, read in full when opened and written back in full on UpdateFile(),
// with the rules Windows programs expect of their settings files:
// - section and key names compare without regard to ASCII letter case;
// - a value is everything after the first '=' of its line, verbatim (no trimming, no quotes, no
//   escapes), so "LastDir=C:\Games\T" reads back as C:\Games\T;
// - booleans are written as "1" and "0" and read as integers;
// - every line the program does not change (other sections and keys, comments, blank lines, line
//   endings) is written back as it was read, byte for byte.
// No Qt: the same code builds for Windows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tqx {

// A settings file that could not be written; what() names the file and the reason.
class IniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMemIniFile {
public:
    // A settings file holds a few lines. A larger file is not one: it is not read (its lines would
    // take many times its size in memory) and never written over.
    static constexpr std::size_t kMaxFileSize = std::size_t(1) << 20;

    // Reads `fileName` if it exists and can be read; otherwise starts empty (first run). A file that
    // exists but cannot be read, or is larger than kMaxFileSize, also gives an empty file, and
    // UpdateFile() then leaves it alone.
    explicit TMemIniFile(std::filesystem::path fileName);

    // Parses `text` as the file's content; UpdateFile() writes to `fileName`.
    static TMemIniFile FromText(std::filesystem::path fileName, std::string_view text);

    const std::filesystem::path& FileName() const { return fileName_; }

    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // An optional sign and decimal digits, or hexadecimal after "0x" or "$"; anything else (a word,
    // an empty value, a number out of range) gives the default.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t defaultValue) const;
    // Non-zero is true; a value that is not an integer gives the default.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

    bool ValueExists(std::string_view section, std::string_view key) const;

    // The section names, each once (as first written), in file order.
    std::vector<std::string> ReadSections() const;
    // The key names of `section` that ReadString can reach, each once (as first written), in order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Sets the value of the first line of `key` in `section`, adding the key (and the section) when
    // missing. A value, key or section name that one line cannot hold faithfully (a line break, a
    // NUL; for names also '=' and brackets or a leading ';') is not stored: the previous value stays
    // and the call returns false.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    bool WriteBool(std::string_view section, std::string_view key, bool value); // "1" or "0"

    // The whole file as it would be written.
    std::string Text() const;

    // Writes Text() through tqx::AtomicFile: a temporary file in the target's folder, flushed to the
    // disk and renamed over the target, so a failure leaves the previous file intact. The file keeps
    // its permissions; a symbolic link keeps pointing to it. Throws IniFileError "Cannot write file
    // <path>: <reason>", also when the file was there but not read.
    void UpdateFile() const;

    // Whether `text` can stand as a value on one line and read back unchanged.
    static bool CanHoldValue(std::string_view text);

private:
    struct Line {
        std::string text;          // the line as read or as it will be written, without line ending
        std::size_t keyLength = 0; // for key lines: length of the text before '='
        bool isKey = false;
        std::string end;           // the line ending as read ("\r\n", "\n", a lone "\r" or none at the end)
    };
    struct Section {
        std::string name;          // as written in the header; empty for lines before any header
        std::optional<Line> header;
        std::vector<Line> lines;
    };

    TMemIniFile() = default;
    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    static const Line* FindKey(const Section& section, std::string_view key);

    std::filesystem::path fileName_;
    std::vector<Section> sections_;
    std::string lineEnd_;
    std::string prefix_;           // a byte-order mark, kept as it was
    std::string notRead_;          // why an existing file was not read; "" when it was (or was not there)
    bool endsWithNewline_ = false; // the file is to end with a line break (set once a key is written)
};

} // namespace tqx
