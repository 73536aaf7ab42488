// The batch planner on its own: output names, folder walks, -d mirroring and the clashes it
// reports, on small trees made in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "TextureFixtures.h"

namespace fs = std::filesystem;

namespace {

tqxconv::Options Parse(const std::vector<std::string>& args)
{
    return tqxconv::ParseCommandLine(args);
}

// "input -> output" per job, "input: error" for a failed one, "+" when its folder is to be made.
std::vector<std::string> Plan(const std::vector<std::string>& args)
{
    std::vector<std::string> lines;
    for (const tqxconv::Job& job : tqxconv::PlanJobs(Parse(args))) {
        std::string line = job.input.generic_string();
        if (!job.error.empty())
            line += ": " + job.error;
        else if (!job.output.empty())
            line += " -> " + job.output.generic_string() + (job.makeFolders ? " +" : "");
        lines.push_back(line);
    }
    return lines;
}

void Touch(const fs::path& path)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Runs each test inside its own temporary folder, so paths in the plans stay short and relative.
class BatchPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        old_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(old_); }

private:
    TempDir dir_;
    fs::path old_;
};

} // namespace

// The extension runs from the file name's last "." on, whatever the folders are called; a name
// that is all extension (".tqx") keeps only the new one.
TEST(OutputPath, ReplacesTheFileNamesExtension)
{
    struct Case {
        std::vector<std::string> args;
        std::string input, relative, expected;
    };
    const Case cases[] = {
        {{"x"}, "a.tqx", "", "a.bmp"},
        {{"x"}, "a.b.TQX", "", "a.b.bmp"},
        {{"x"}, "noext", "", "noext.bmp"},
        {{"x"}, "trailing.", "", "trailing.bmp"},
        {{"x"}, ".tqx", "", ".bmp"},
        {{"x"}, "in/.tqx", "", "in/.bmp"},
        {{"x"}, ".hidden.tqx", "", ".hidden.bmp"},
        {{"x"}, "dir.v2/a", "", "dir.v2/a.bmp"},
        {{"x"}, "../up.tqx", "", "../up.bmp"},
        {{"--format", "png", "x"}, "a.tqx", "", "a.png"},
        {{"--encode", "5-6-5-0", "x"}, "a.PNG", "", "a.tqx"},
        {{"--encode", "5-6-5-0", "x"}, "a.tqx.bmp", "", "a.tqx.tqx"},
        {{"-d", "out", "x"}, "src/a.tqx", "", "out/a.bmp"},
        {{"-d", "out", "-r", "x"}, "src/sub/.tqx", "sub/.tqx", "out/sub/.bmp"},
        {{"-d", "out.d", "-r", "x"}, "src/s.1/a", "s.1/a", "out.d/s.1/a.bmp"},
        {{"-o", "chosen.name", "x"}, "a.tqx", "", "chosen.name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tqxconv::OutputPath(Parse(c.args), c.input, c.relative).generic_string(), c.expected)
            << c.input << " with " << ::testing::PrintToString(c.args);
}

TEST_F(BatchPlan, WalksFoldersInNameOrderOnlyWithRAndEachRealFolderOnce)
{
    for (const char* f : {"t/b.TQX", "t/a.tqx", "t/notes.txt", "t/pic.bmp", "t/z/c.tqx", "t/m/d.tqx", "t/m/e.png"})
        Touch(f);
    fs::create_directory_symlink("..", "t/m/up"); // leads back to t: walked once only
    fs::create_directory_symlink("m", "t/n");     // the same folder under a second name: once only

    EXPECT_EQ(Plan({"t"}), std::vector<std::string>{"t: Is a folder; use -r to convert the textures in it"});
    EXPECT_EQ(Plan({"--encode", "5-6-5-0", "t"}),
              std::vector<std::string>{"t: Is a folder; use -r to convert the images in it"});
    const std::vector<std::string> all = {"t/a.tqx -> t/a.bmp", "t/b.TQX -> t/b.bmp", "t/m/d.tqx -> t/m/d.bmp",
                                          "t/z/c.tqx -> t/z/c.bmp"};
    EXPECT_EQ(Plan({"-r", "t"}), all);
    EXPECT_EQ(Plan({"-r", "-L", "t"}), all); // the links lead only to folders walked already
    EXPECT_EQ(Plan({"-r", "--encode", "4-4-4-4", "t"}),
              (std::vector<std::string>{"t/m/e.png -> t/m/e.tqx", "t/pic.bmp -> t/pic.tqx"}));
    // Walked from t/m with -L, the link up leads into t for the first time, so t is walked there.
    EXPECT_EQ(Plan({"-r", "-L", "--info", "t/m"}),
              (std::vector<std::string>{"t/m/d.tqx", "t/m/up/a.tqx", "t/m/up/b.TQX", "t/m/up/z/c.tqx"}));
    EXPECT_EQ(Plan({"-r", "--info", "t/m"}), std::vector<std::string>{"t/m/d.tqx"});
    // -d mirrors the tree below each folder named, and files named directly land at its top.
    EXPECT_EQ(Plan({"-r", "-d", "out", "t/z", "t", "t/a.tqx"}),
              (std::vector<std::string>{"t/z/c.tqx -> out/c.bmp +", "t/a.tqx -> out/a.bmp +", "t/b.TQX -> out/b.bmp +",
                                        "t/m/d.tqx -> out/m/d.bmp +"}));
    // A folder that cannot be read is reported in its place and the walk goes on (root reads
    // every folder, so there it is simply walked).
    if (::geteuid() != 0) {
        Touch("u/ok.tqx");
        Touch("u/locked/hidden.tqx");
        fs::permissions("u/locked", fs::perms::none);
        const std::vector<std::string> walked = Plan({"-r", "u"});
        fs::permissions("u/locked", fs::perms::owner_all);
        EXPECT_EQ(walked, (std::vector<std::string>{"u/locked: Cannot open folder u/locked: Permission denied",
                                                    "u/ok.tqx -> u/ok.bmp"}));
    }
}

// A symbolic link to a folder met on the walk is not followed without -L, so nothing in the plan,
// input or output, lies outside the folders named; a linked file inside the tree is an input like
// any other, its output beside the link. A folder named on the command line is walked even as a link.
TEST_F(BatchPlan, LinkedFoldersAreFollowedOnlyWithL)
{
    for (const char* f : {"tree/a.tqx", "outside/victim.tqx"})
        Touch(f);
    fs::create_directory_symlink("../outside", "tree/link-out");
    fs::create_directory_symlink("../outside", "tree/folder.tqx"); // named like a texture
    fs::create_symlink("../outside/victim.tqx", "tree/file-link.tqx");

    EXPECT_EQ(Plan({"-r", "tree"}),
              (std::vector<std::string>{"tree/a.tqx -> tree/a.bmp", "tree/file-link.tqx -> tree/file-link.bmp"}));
    EXPECT_EQ(Plan({"-r", "-d", "out", "tree"}),
              (std::vector<std::string>{"tree/a.tqx -> out/a.bmp +", "tree/file-link.tqx -> out/file-link.bmp +"}));
    EXPECT_EQ(Plan({"-r", "-L", "tree"}),
              (std::vector<std::string>{"tree/a.tqx -> tree/a.bmp", "tree/file-link.tqx -> tree/file-link.bmp",
                                        "tree/folder.tqx/victim.tqx -> tree/folder.tqx/victim.bmp"}));
    EXPECT_EQ(Plan({"-r", "tree/link-out"}),
              std::vector<std::string>{"tree/link-out/victim.tqx -> tree/link-out/victim.bmp"});
}

// -r takes the files the viewer opens as textures, by the same extension rule: a file named only
// ".tqx" is one, a backup "x.tqx.bak" and a file in a folder named "d.tqx" are not.
TEST_F(BatchPlan, WalkTakesWhatTheViewerTakesForATexture)
{
    for (const char* f : {"w/.tqx", "w/x.tqx.bak", "w/d.tqx/file", "w/file.", "w/.BMP"})
        Touch(f);
    EXPECT_EQ(Plan({"-r", "w"}), std::vector<std::string>{"w/.tqx -> w/.bmp"});
    EXPECT_EQ(Plan({"-r", "--encode", "5-6-5-0", "w"}), std::vector<std::string>{"w/.BMP -> w/.tqx"});
}

TEST_F(BatchPlan, ClashingOutputsFailTheLaterInputAndRepeatedInputsRunOnce)
{
    for (const char* f : {"a.tqx", "a.TQX", "sub/a.tqx", "b.tqx"})
        Touch(f);
    EXPECT_EQ(Plan({"a.tqx", "./a.tqx", "sub/../a.tqx", "a.TQX", "b.tqx"}),
              (std::vector<std::string>{"a.tqx -> a.bmp", "a.TQX: Output a.bmp is also the output of a.tqx",
                                        "b.tqx -> b.bmp"}));
    // Under -d, files of the same name from different folders meet in one output.
    EXPECT_EQ(Plan({"-d", "out", "a.tqx", "sub/a.tqx"}),
              (std::vector<std::string>{"a.tqx -> out/a.bmp +", "sub/a.tqx: Output out/a.bmp is also the output of a.tqx"}));
    // An output that is the input itself.
    EXPECT_EQ(Plan({"-o", "./b.tqx", "b.tqx"}),
              std::vector<std::string>{"b.tqx: Output ./b.tqx is the input file itself"});
    // Inputs that are missing still get their job: the conversion reports them.
    EXPECT_EQ(Plan({"missing.tqx"}), std::vector<std::string>{"missing.tqx -> missing.bmp"});
}
