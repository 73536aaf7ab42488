// The names tqxconv prints: quoted as `ls --quoting-style=shell-escape` shows them (the expected
// texts are what GNU ls prints in a UTF-8 locale for files of those names), also inside messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Conversion.h"
#include "QuotedName.h"

namespace {

TEST(QuotedName, QuotesAsLsDoesWithShellEscape)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a.tqx", "a.tqx"},
        {"dir/b-1_2,3%+:@]{x}.tqx", "dir/b-1_2,3%+:@]{x}.tqx"},
        {"\xC3\xA9t\xC3\xA9.tqx", "\xC3\xA9t\xC3\xA9.tqx"}, // valid UTF-8 stays readable
        {"a#", "a#"},                                       // '#' and '~' only start a word
        {"", "''"},
        {"a b.tqx", "'a b.tqx'"},
        {"#a", "'#a'"},
        {"~x", "'~x'"},
        {"{", "'{'"},
        {"a=b", "'a=b'"},
        {"a*?", "'a*?'"},
        {"a!b", "'a!b'"},
        {"a^b", "'a^b'"},
        {"q\"", "'q\"'"},
        {"it's.tqx", "\"it's.tqx\""}, // a single quote and nothing that means more in double quotes
        {"it's a", "\"it's a\""},
        {"it's $x", "'it'\\''s $x'"},
        {"a\nb.tqx", "'a'$'\\n''b.tqx'"},
        {"\n", "''$'\\n'"},
        {"\n'", "''$'\\n'\\'''"},
        {"a\tb\x01", "'a'$'\\t''b'$'\\001'"},
        {"a\x7F", "'a'$'\\177'"},
        {"x\x1B[31m", "'x'$'\\033''[31m'"},
        {"\xFF.tqx", "''$'\\377''.tqx'"},  // no part of valid UTF-8
        {"\xC0\xAF", "''$'\\300\\257'"},   // an overlong '/'
        {"\xC2\x85", "''$'\\302\\205'"},   // a C1 control (next line)
    };
    for (const auto& [name, quoted] : cases)
        EXPECT_EQ(tqxconv::QuotedName(name), quoted) << ::testing::PrintToString(name);
}

// Only the paths given are quoted, only where they stand as words, the longest first (an input
// without an extension is part of its output's name).
TEST(QuotedName, QuotesThePathsNamedInAMessage)
{
    const std::vector<std::filesystem::path> job = {"x\ny", "x\ny.bmp"};
    EXPECT_EQ(tqxconv::QuotePathsIn("Cannot open file x\ny: No such file or directory", job),
              "Cannot open file 'x'$'\\n''y': No such file or directory");
    EXPECT_EQ(tqxconv::QuotePathsIn("File x\ny.bmp already exists; use -y to overwrite it", job),
              "File 'x'$'\\n''y.bmp' already exists; use -y to overwrite it");
    EXPECT_EQ(tqxconv::QuotePathsIn("Output x\ny.bmp is also the output of x\ny", job),
              "Output 'x'$'\\n''y.bmp' is also the output of 'x'$'\\n''y'");
    EXPECT_EQ(tqxconv::QuotePathsIn("Stream read error\nthe head promises 30 bytes", {"a b"}),
              "Stream read error\nthe head promises 30 bytes");
    EXPECT_EQ(tqxconv::QuotePathsIn("Cannot open file a bc: Is a directory", {"a b"}),
              "Cannot open file a bc: Is a directory"); // not a word of its own
    EXPECT_EQ(tqxconv::QuotePathsIn("Cannot open file plain.tqx: Permission denied", {"plain.tqx", ""}),
              "Cannot open file plain.tqx: Permission denied");
}

TEST(GroupedDigits, PutsACommaBetweenGroupsOfThree)
{
    const std::pair<std::uint64_t, std::string> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {32780, "32,780"}, {123456, "123,456"},
        {1234567, "1,234,567"}, {18446744073709551615u, "18,446,744,073,709,551,615"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(tqxconv::GroupedDigits(value), text);
}

} // namespace
