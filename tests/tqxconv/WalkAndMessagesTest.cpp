// End-to-end tests of where tqxconv -r goes (symbolic links to folders) and of what its lines say:
// names quoted so that each line names one file, the reason of a failure, what a short texture's
// head promises, and memory refused for a picture.

#include <set>
#include <string>
#include <vector>

#include "TqxconvHarness.h"

namespace {

class WalkAndMessages : public Tqxconv {};

// tree/link-out leads out of the tree: without -L nothing is read or written there, with -L its
// texture converts beside itself. A tree named through a link is walked.
TEST_F(WalkAndMessages, RecursionDoesNotFollowLinkedFoldersOutOfTheTreeWithoutL)
{
    const Texture victim = Picture(3, 2, 61);
    Write("tree/a.tqx", Picture(2, 2, 62));
    Write("outside/victim.tqx", victim);
    fs::create_directory_symlink("../outside", work_ / "tree/link-out");
    fs::create_directory_symlink("tree", work_ / "tree-link");

    RunResult r = Run({"-r", "tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tree/a.tqx -> tree/a.bmp\n");
    EXPECT_EQ(Tree("outside"), std::set<std::string>{"victim.tqx"});

    r = Run({"-r", "-d", "out", "tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Tree("out"), std::set<std::string>{"a.bmp"});

    r = Run({"-r", "-y", "tree-link"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tree-link/a.tqx -> tree-link/a.bmp\n");

    r = Run({"-rL", "-y", "tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "tree/a.tqx -> tree/a.bmp\ntree/link-out/victim.tqx -> tree/link-out/victim.bmp\n");
    ExpectBmp("outside/victim.bmp", victim);
}

// A line break in a name would make "PATH -> OUT" two lines: names are quoted as ls quotes them,
// in progress lines, error lines (the message's names too) and --info lines alike.
TEST_F(WalkAndMessages, NamesThatAreNotPlainArePrintedQuoted)
{
    Write("new\nline.tqx", Picture(2, 2, 63));
    Write("it's.tqx", Picture(2, 2, 64));
    Write("plain.tqx", Picture(2, 2, 65));
    RunResult r = Run({"new\nline.tqx", "it's.tqx", "plain.tqx", "gone\n.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "'new'$'\\n''line.tqx' -> 'new'$'\\n''line.bmp'\n"
                     "\"it's.tqx\" -> \"it's.bmp\"\n"
                     "plain.tqx -> plain.bmp\n");
    EXPECT_EQ(r.err, "tqxconv: 'gone'$'\\n''.tqx': Cannot open file 'gone'$'\\n''.tqx': No such file or directory\n");
    EXPECT_TRUE(fs::exists(work_ / "new\nline.bmp"));

    r = Run({"new\nline.tqx"});
    EXPECT_EQ(r.err, "tqxconv: 'new'$'\\n''line.tqx': File 'new'$'\\n''line.bmp' already exists; use -y to "
                     "overwrite it\n");
    r = Run({"--info", "new\nline.tqx"});
    EXPECT_EQ(r.out, "'new'$'\\n''line.tqx': 2 x 2, 16-bit (5-6-5-0), version 1\n");
}

// Every "Cannot open file" and "Cannot create file" ends with the system's reason.
TEST_F(WalkAndMessages, OpenAndCreateFailuresSayWhy)
{
    Write("a.tqx", Picture(2, 2, 66));
    fs::create_directory(work_ / "folder.tqx");
    fs::create_symlink("loop.tqx", work_ / "loop.tqx");
    RunResult r = Run({"-y", "loop.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: loop.tqx: Cannot open file loop.tqx: Too many levels of symbolic links\n");
    r = Run({"--check", "folder.tqx", "a.tqx"});
    EXPECT_EQ(r.err, "tqxconv: folder.tqx: Cannot open file folder.tqx: Is a directory\n");
    r = Run({"--info", "/dev/null"});
    EXPECT_EQ(r.err, "tqxconv: /dev/null: Cannot open file /dev/null: Not a regular file\n");
    r = Run({"-o", "folder.tqx/missing/a.bmp", "a.tqx"});
    EXPECT_EQ(r.err, "tqxconv: a.tqx: Cannot create file folder.tqx/missing/a.bmp: No such file or directory\n");
}

// --info of a texture cut short says, under "Stream read error", what its head promises and what
// the file holds; a file too short for a head says only the first.
TEST_F(WalkAndMessages, InfoOfATruncatedTextureSaysWhatTheHeadPromises)
{
    Texture cut = Picture(128, 128, 67); // 28 bytes of head and descriptor, 32,768 of pixels
    cut.keepBytes = 1000;
    Write("cut.tqx", cut);
    Texture cutDescriptor = Picture(1, 1, 68);
    cutDescriptor.keepBytes = 20;
    Write("cut-descriptor.tqx", cutDescriptor);
    WriteBytes("eleven.tqx", std::string(11, '\0'));
    const RunResult r = Run({"--info", "cut.tqx", "cut-descriptor.tqx", "eleven.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tqxconv: cut.tqx: Stream read error\n"
                     "the head promises 32,796 bytes; the file has 1,000\n"
                     "tqxconv: cut-descriptor.tqx: Stream read error\n"
                     "the head promises 30 bytes; the file has 20\n"
                     "tqxconv: eleven.tqx: Stream read error\n");
}

// An interlaced PNG is held whole: 16384 x 16384 pixels (the most it may have) is 1 GiB, refused
// here by an address-space limit, and the user is told so in words, with nothing written.
TEST_F(WalkAndMessages, MemoryRefusedForAnInterlacedPictureIsToldInWords)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#endif
    const std::string make = Quote(PYTHON3_PATH) + " " + Quote(PNG_TOOL_PATH) + " interlaced " +
                             Quote((work_ / "huge.png").string()) + " 16384 16384";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const RunResult r = Run({"--encode", "5-6-5-0", "huge.png"}, "ulimit -v 600000; ");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tqxconv: huge.png: Not enough memory for a picture of 16384 x 16384 pixels\n");
    EXPECT_EQ(Tree(), std::set<std::string>{"huge.png"});
}

} // namespace
