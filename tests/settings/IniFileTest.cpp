/*
 * Tests TMemIniFile, which keeps a settings file's text in memory, answers reads by section and
 * key lookup that ignores case, edits lines in place on write and saves with UpdateFile. Writes
 * keep every other byte as read, including line endings, the byte order mark, comments and
 * duplicates, and refuse values or names that a line could not hold and read back. Saving writes a
 * temporary file and renames it into place, so a failed save throws IniFileError, keeps the old
 * file and leaves no temporary file. TempFolder gives each test a random folder that is removed
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "IniFile.h"
#include "FileError.h"

namespace fs = std::filesystem;
using tqx::TMemIniFile;

namespace {

class TempFolder {
public:
    TempFolder()
    {
        // Two random_device draws make a clash between runs unlikely; the destructor removes the
        // folder and ignores errors, so cleanup also happens after a failed test.
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("tqx-ini-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string ReadAll(const fs::path& path)
{
    // Binary mode so CRLF reaches the comparison unchanged; a missing file yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& text)
{
    // Binary mode, so the text is written byte for byte with no newline translation.
    std::ofstream(path, std::ios::binary) << text;
}

// As a Windows program writes it: CRLF, upper-case names, backslashes, another section, a comment.
const std::string kWindowsFile =
    "; written by hand\r\n"
    "[SETTINGS]\r\n"
    "REMEMBER=0\r\n"
    "LASTDIR=C:\\Games\\T\r\n"
    "UserDir=\\\\server\\share\\tex tures\\\r\n"
    "\r\n"
    "[Window]\r\n"
    "Left=10\r\n";

} // namespace

TEST(IniFile, WindowsFileReadsVerbatimAndWritesBackUnchanged)
{
    TempFolder dir;
    const fs::path file = dir.path() / "tqxviewer.ini";
    WriteAll(file, kWindowsFile);

    TMemIniFile ini(file);
    // Lookup ignores the case of section and key, and the backslashes, including the leading pair
    // and the trailing one, come back exactly.
    EXPECT_EQ(ini.ReadString("settings", "LastDir", "?"), "C:\\Games\\T");
    EXPECT_EQ(ini.ReadString("Settings", "userdir", "?"), "\\\\server\\share\\tex tures\\");
    // REMEMBER=0 reads as false even though the default is true.
    EXPECT_FALSE(ini.ReadBool("settings", "Remember", true));
    EXPECT_EQ(ini.ReadInteger("window", "LEFT", 0), 10);

    // Saving without changes must reproduce the file byte for byte.
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file), kWindowsFile);

    // Rewriting a key keeps its spelling, its place, the line endings and everything else.
    EXPECT_TRUE(ini.WriteString("settings", "LastDir", "C:\\Games\\U"));
    EXPECT_TRUE(ini.WriteBool("settings", "Remember", true));
    ini.UpdateFile();
    std::string expected = kWindowsFile;
    // 18 is the length of both LASTDIR lines and 10 the length of both REMEMBER lines, so only the
    // value characters change.
    expected.replace(expected.find("LASTDIR=C:\\Games\\T"), 18, "LASTDIR=C:\\Games\\U");
    expected.replace(expected.find("REMEMBER=0"), 10, "REMEMBER=1");
    EXPECT_EQ(ReadAll(file), expected);
}

TEST(IniFile, MissingFileGivesDefaultsAndIsCreatedWithTheKeys)
{
    TempFolder dir;
    const fs::path file = dir.path() / "tqxviewer.ini";
    TMemIniFile ini(file);
    EXPECT_TRUE(ini.ReadBool("settings", "Remember", true));
    EXPECT_EQ(ini.ReadString("settings", "LastDir", "default"), "default");
    // Reading alone never creates the file.
    EXPECT_FALSE(fs::exists(file));

    ini.WriteBool("settings", "Remember", false);
    ini.WriteString("settings", "LastDir", "/home/me/textures");
    // An empty value is still written, as "UserDir=".
    ini.WriteString("settings", "UserDir", "");
    ini.UpdateFile();
    // A new file gets the section header spelled as passed and LF line endings.
    EXPECT_EQ(ReadAll(file), "[settings]\nRemember=0\nLastDir=/home/me/textures\nUserDir=\n");
    // The settings file is the only entry in the folder, so the temporary file used for saving did
    // not stay behind.
    EXPECT_EQ(fs::directory_iterator(dir.path())->path(), file) << "no temporary file left behind";
}

TEST(IniFile, IntegersAndBooleans)
{
    // Integers accept a sign, surrounding spaces and a 0x or $ hex prefix, and must fit a 32-bit
    // int; anything else gives the default. ReadBool is false only where the value reads as
    // integer 0; nonzero and unreadable values both give true with a default of true.
    const struct {
        const char* value;
        int integer; // with default -7
        bool boolean; // with default true
    } cases[] = {
        {"1", 1, true},           {"0", 0, false},         {"2", 2, true},
        {"-1", -1, true},         {"+5", 5, true},         {" 0 ", 0, false},
        {"0x10", 16, true},       {"$ff", 255, true},      {"yes", -7, true},
        {"true", -7, true},       {"", -7, true},          {"1.5", -7, true},
        {"12abc", -7, true},      {"2147483647", 2147483647, true},
        {"2147483648", -7, true}, {"-2147483648", INT32_MIN, true},
        {"99999999999999999999", -7, true}, {"-", -7, true}, {"0x", -7, true},
    };
    for (const auto& c : cases) {
        const TMemIniFile ini = TMemIniFile::FromText("x.ini", std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(ini.ReadInteger("s", "k", -7), c.integer) << "value '" << c.value << "'";
        EXPECT_EQ(ini.ReadBool("s", "k", true), c.boolean) << "value '" << c.value << "'";
    }
    TMemIniFile ini = TMemIniFile::FromText("x.ini", "");
    ini.WriteBool("s", "on", true);
    ini.WriteBool("s", "off", false);
    ini.WriteInteger("s", "n", -42);
    // Skipping past the first newline drops the "[s]" header added for the new section; booleans
    // are written as 1 and 0.
    EXPECT_EQ(ini.Text().substr(ini.Text().find('\n') + 1), "on=1\noff=0\nn=-42\n");
}

TEST(IniFile, ValuesAreTakenVerbatim)
{
    // Each value is written, the whole text is parsed again and the key is read back. Spaces,
    // extra equals signs, comment markers, quotes and brackets survive, because everything after
    // the first = up to the end of the line is the value.
    const std::string values[] = {"  spaced  ", "a=b=c", "; not a comment", "\"quoted\"", "[x]",
                                  "C:\\", "caf\xC3\xA9", "tab\there"};
    TMemIniFile ini = TMemIniFile::FromText("x.ini", "");
    for (const auto& v : values) {
        // The same key is overwritten on every pass, so the text holds a single Key line.
        ASSERT_TRUE(ini.WriteString("settings", "Key", v));
        const TMemIniFile back = TMemIniFile::FromText("x.ini", ini.Text());
        EXPECT_EQ(back.ReadString("settings", "key", "?"), v);
    }
}

TEST(IniFile, ValueThatALineCannotHoldKeepsThePreviousValue)
{
    TMemIniFile ini = TMemIniFile::FromText("x.ini", "[settings]\nLastDir=/old\n");
    // Each value holds a line break or a NUL, or ends in a newline. Every write is refused and the
    // text is unchanged, so no value can spill into a new line such as UserDir=/etc.
    const std::string bad[] = {"/tmp/evil\nUserDir=/etc", "/tmp/cr\rRemember=0", std::string("/a\0b", 4),
                               "/tmp/end\n"};
    for (const auto& value : bad) {
        EXPECT_FALSE(ini.WriteString("settings", "LastDir", value));
        EXPECT_EQ(ini.Text(), "[settings]\nLastDir=/old\n");
    }
    // Names that would read back as something else are refused as well.
    EXPECT_FALSE(ini.WriteString("settings", "a=b", "1"));
    EXPECT_FALSE(ini.WriteString("settings", "[x]", "1"));
    EXPECT_FALSE(ini.WriteString("settings", "; c", "1"));
    EXPECT_FALSE(ini.WriteString("settings", " padded", "1"));
    EXPECT_FALSE(ini.WriteString("settings", "", "1"));
    // Section names containing ] or a line break are refused too.
    EXPECT_FALSE(ini.WriteString("a]b", "k", "1"));
    EXPECT_FALSE(ini.WriteString("a\nb", "k", "1"));
    EXPECT_EQ(ini.Text(), "[settings]\nLastDir=/old\n");
}

TEST(IniFile, NewKeysAndSectionsLeaveTheRestInPlace)
{
    // Covers a key before any section, trailing text after a header, a comment inside a section, a
    // blank line and comment before the next section, and a line without =.
    const std::string text = "top=1\n"
                             "[settings] ; trailing text\n"
                             "; about the section\n"
                             "Remember=1\n"
                             "\n"
                             "; the next section\n"
                             "[Other]\n"
                             "remember=other section\n"
                             "noequals line\n";
    TMemIniFile ini = TMemIniFile::FromText("x.ini", text);
    EXPECT_EQ(ini.ReadString("settings", "Remember", "?"), "1");
    EXPECT_EQ(ini.ReadString("other", "REMEMBER", "?"), "other section");
    EXPECT_EQ(ini.ReadString("settings", "top", "?"), "?") << "keys before any section belong to none";

    // A new key in an existing section goes after its last key line, before the blank line and
    // comment that lead into the next section.
    ini.WriteString("settings", "LastDir", "/x");
    // New sections are appended at the end, each after a blank line.
    ini.WriteString("New", "Key", "v");
    ini.WriteString("Empty", "First", "1");
    EXPECT_EQ(ini.Text(), "top=1\n"
                          "[settings] ; trailing text\n"
                          "; about the section\n"
                          "Remember=1\n"
                          "LastDir=/x\n"
                          "\n"
                          "; the next section\n"
                          "[Other]\n"
                          "remember=other section\n"
                          "noequals line\n"
                          "\n"
                          "[New]\n"
                          "Key=v\n"
                          "\n"
                          "[Empty]\n"
                          "First=1\n");
}

TEST(IniFile, FirstOfDuplicateKeysAndSectionsWins)
{
    // Lookup stops at the first matching section and its first matching key; the write changes
    // that same line and keeps the later duplicates.
    TMemIniFile ini = TMemIniFile::FromText("x.ini", "[s]\nk=1\nK=2\n[S]\nk=3\nj=4\n");
    EXPECT_EQ(ini.ReadString("s", "k", "?"), "1");
    ini.WriteString("s", "k", "9");
    EXPECT_EQ(ini.Text(), "[s]\nk=9\nK=2\n[S]\nk=3\nj=4\n");
}

TEST(IniFile, ByteOrderMarkAndMissingFinalNewlineSurvive)
{
    // Starts with a byte order mark, uses CRLF and has no final newline.
    const std::string text = "\xEF\xBB\xBF[settings]\r\nLastDir=C:\\x";
    TMemIniFile ini = TMemIniFile::FromText("x.ini", text);
    EXPECT_EQ(ini.ReadString("settings", "LastDir", "?"), "C:\\x");
    EXPECT_EQ(ini.Text(), text);
    ini.WriteString("settings", "UserDir", "D:\\");
    // Before appending, the last line gets the file's CRLF ending, and the new line ends in CRLF
    // too. The mark stays in front of the header, which still matches "settings".
    EXPECT_EQ(ini.Text(), "\xEF\xBB\xBF[settings]\r\nLastDir=C:\\x\r\nUserDir=D:\\\r\n");
}

TEST(IniFile, FailedWriteThrowsAndLeavesTheOldFile)
{
    TempFolder dir;
    // A folder where the file should be: the rename over it fails after the data was written.
    const fs::path blocked = dir.path() / "blocked.ini";
    fs::create_directory(blocked);
    // FromText sets the target path without reading from it.
    const TMemIniFile onFolder = TMemIniFile::FromText(blocked, "[s]\nk=1\n");
    try {
        onFolder.UpdateFile();
        ADD_FAILURE() << "expected an IniFileError";
    } catch (const tqx::IniFileError& e) {
        // The file and the system's reason, as for any write of the settings file.
        const std::string prefix = "Cannot write file " + tqx::PathText(blocked) + ": ";
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, prefix.size()), prefix) << what;
        EXPECT_GT(what.size(), prefix.size()) << what;
    }
    // The folder was not replaced by the file.
    EXPECT_TRUE(fs::is_directory(blocked));

    // A parent that is a regular file: nothing can be created there, not even by root.
    const fs::path notAFolder = dir.path() / "file";
    WriteAll(notAFolder, "keep me");
    const TMemIniFile under = TMemIniFile::FromText(notAFolder / "tqxviewer.ini", "[s]\nk=1\n");
    try {
        under.UpdateFile();
        ADD_FAILURE() << "expected an IniFileError";
    } catch (const tqx::IniFileError& e) {
        // The message names the file that could not be written.
        EXPECT_NE(std::string(e.what()).find("tqxviewer.ini"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(notAFolder), "keep me");

    // Exactly the blocked folder and the regular file remain.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file left behind";
}

#ifndef _WIN32
TEST(IniFile, WritingThroughASymlinkUpdatesTheTarget)
{
    TempFolder dir;
    const fs::path real = dir.path() / "real.ini";
    const fs::path link = dir.path() / "tqxviewer.ini";
    WriteAll(real, "[settings]\nLastDir=/a\n");
    fs::create_symlink(real, link);
    TMemIniFile ini(link);
    // The save must keep the link as a link and change the file it points to.
    ini.WriteString("settings", "LastDir", "/b");
    ini.UpdateFile();
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(real), "[settings]\nLastDir=/b\n");
}

TEST(IniFile, ReplacedFileKeepsItsPermissions)
{
    TempFolder dir;
    const fs::path file = dir.path() / "tqxviewer.ini";
    WriteAll(file, "[settings]\nRemember=1\n");
    // A mode narrower than usual, so a save that gave the new file default permissions would show
    // up here.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    TMemIniFile ini(file);
    ini.WriteBool("settings", "Remember", false);
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(file), "[settings]\nRemember=0\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}
#endif

TEST(IniFile, MixedLineEndingsAreWrittenBackAsRead)
{
    // The lines end in CRLF, LF, CR followed by CRLF, and a lone CR at the end of the text.
    const std::string text = "[s]\r\nA=1\nB=2\r\r\nC=3\r";
    TMemIniFile ini = TMemIniFile::FromText("mixed.ini", text);
    EXPECT_EQ(ini.Text(), text);
    EXPECT_EQ(ini.ReadString("s", "A", {}), "1");
    // Only the final CRLF ends the line, so the CR before it belongs to B's value.
    EXPECT_EQ(ini.ReadString("s", "B", {}), "2\r");
    // A lone CR at the end of the text counts as a line ending.
    EXPECT_EQ(ini.ReadString("s", "C", {}), "3");
    // A new line takes the file's first line ending; the lone CR that ended the file becomes one.
    ASSERT_TRUE(ini.WriteString("s", "D", "4"));
    EXPECT_EQ(ini.Text(), "[s]\r\nA=1\nB=2\r\r\nC=3\r\nD=4\r\n");
}

TEST(IniFile, FileTooLargeToBeASettingsFileIsNotReadNorWrittenOver)
{
    TempFolder folder;
    const fs::path small = folder.path() / "small.ini";
    const fs::path large = folder.path() / "large.ini";
    const std::string head = "[settings]\nRemember=0\n";
    // small is exactly kMaxFileSize bytes and is read; large is one byte more.
    WriteAll(small, head + std::string(TMemIniFile::kMaxFileSize - head.size(), '\n'));
    WriteAll(large, head + std::string(TMemIniFile::kMaxFileSize - head.size() + 1, '\n'));

    EXPECT_FALSE(TMemIniFile(small).ReadBool("settings", "Remember", true));
    TMemIniFile ini(large);
    // The oversized file is ignored, so reads give defaults, yet writes still succeed in memory.
    EXPECT_TRUE(ini.ReadBool("settings", "Remember", true));
    ASSERT_TRUE(ini.WriteBool("settings", "Remember", false));
    // Saving must throw instead of replacing a file whose content was never loaded.
    try {
        ini.UpdateFile();
        FAIL() << "a file that was not read was written over";
    } catch (const tqx::IniFileError& e) {
        EXPECT_NE(std::string(e.what()).find("large.ini: it is larger than a settings file can be (1 MiB)"),
                  std::string::npos) << e.what();
    }
    // The large file keeps its size, and only the two test files are left in the folder.
    EXPECT_EQ(fs::file_size(large), TMemIniFile::kMaxFileSize + 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2);
}
