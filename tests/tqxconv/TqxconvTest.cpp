// End-to-end tests of the tqxconv program: each test builds textures in a temporary folder, runs the
// built binary there and checks its exit status, its output and the files it left behind. Pixels
// of the BMPs are read back with Pillow through check_bmp.py.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "TqxconvHarness.h"

namespace {

TEST_F(Tqxconv, ConvertsEveryLayoutBesideItsInputPixelForPixel)
{
    Texture v0Extra = Layout(Picture(3, 5, 7), 5, 6, 5, 0);
    v0Extra.version = 0;
    v0Extra.extraFlag = 1;
    Texture v0Plain = Layout(Picture(6, 2, 8), 4, 4, 4, 4);
    v0Plain.version = 0;
    struct Case {
        std::string input;
        std::string output;
        Texture texture;
    };
    const std::vector<Case> cases = {
        {"gradient-565.tqx", "gradient-565.bmp", Layout(Picture(5, 3, 1), 5, 6, 5, 0)}, // padded rows
        {"alpha-4444.tqx", "alpha-4444.bmp", Layout(Picture(7, 2, 2), 4, 4, 4, 4)},
        {"mask-5551.tqx", "mask-5551.bmp", Layout(Picture(4, 4, 3), 5, 5, 5, 1)},
        {"extra-v0.tqx", "extra-v0.bmp", v0Extra},
        {"plain-v0.tqx", "plain-v0.bmp", v0Plain},
        {"dot.tqx", "dot.bmp", Picture(1, 1, 4)},
        // Many bands of rows, the last one short, each row longer than a conversion chunk.
        {"wide.tqx", "wide.bmp", Layout(Picture(17000, 9, 5), 5, 6, 5, 0)},
        {"tall.tqx", "tall.bmp", Layout(Picture(3001, 97, 6), 5, 6, 5, 0)},
        {"no-extension", "no-extension.bmp", Picture(2, 3, 9)},
        {"two.dots.TQX", "two.dots.bmp", Picture(3, 2, 10)},
    };
    std::vector<std::string> args = {"-j", "3"};
    std::string expectedOut;
    std::set<std::string> expectedTree;
    for (const Case& c : cases) {
        Write(c.input, c.texture);
        args.push_back(c.input);
        expectedOut += c.input + " -> " + c.output + "\n";
        expectedTree.insert(c.input);
        expectedTree.insert(c.output);
    }

    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, expectedOut); // input order, whatever finished first
    EXPECT_EQ(r.err, "");          // no progress bar when standard error is not a terminal
    EXPECT_EQ(Tree(), expectedTree);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        ExpectBmp(c.output, c.texture);
    }
}

TEST_F(Tqxconv, InfoPrintsOneLinePerTextureAndConvertsNothing)
{
    Texture extra = Layout(Picture(3, 2), 4, 4, 4, 4);
    extra.version = 0;
    extra.extraFlag = 7;
    Write("big.tqx", Picture(640, 480));
    Write("extra.tqx", extra);
    Write("empty.tqx", Layout(Picture(0, 0), 5, 5, 5, 1));
    Write("odd.tqx", Layout(Picture(2, 2), -1, 9, 0, 12));
    Write("sub/deep.TQX", Picture(1, 2));
    Write("sub/ignored.bmp", Picture(1, 1));
    const std::set<std::string> before = Tree();

    const RunResult r = Run({"--info", "-j", "4", "big.tqx", "extra.tqx", "missing.tqx", "empty.tqx",
                             "odd.tqx", "-r", "sub"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "big.tqx: 640 x 480, 16-bit (5-6-5-0), version 1\n"
                     "extra.tqx: 3 x 2, 16-bit (4-4-4-4), version 0\n"
                     "empty.tqx: 0 x 0, 16-bit (5-5-5-1), version 1\n"
                     "odd.tqx: 2 x 2, 16-bit (-1-9-0-12), version 1\n"
                     "sub/deep.TQX: 1 x 2, 16-bit (5-6-5-0), version 1\n");
    EXPECT_EQ(r.err, "tqxconv: missing.tqx: Cannot open file missing.tqx: No such file or directory\n");
    EXPECT_EQ(Tree(), before);
}

TEST_F(Tqxconv, RecursionMirrorsTheTreeIntoTheOutputFolder)
{
    const Texture deep = Picture(9, 4, 11);
    for (const char* name : {"src/a.tqx", "src/b.TQX", "src/c.Tqx", "src/sub/d.tqx", "src/dir.tqx/f.tqx"})
        Write(name, Picture(2, 2));
    Write("src/sub/deeper/e.tqx", deep);
    WriteBytes("src/notes.txt", "not a texture");
    WriteBytes("src/old.bmp", "not a texture either");
    WriteBytes("src/a.tqx.bak", "nor this");
    fs::create_directories(work_ / "src/empty");
    fs::create_directory_symlink("..", work_ / "src/sub/loop"); // leads back up: must not loop

    RunResult r = Run({"-r", "-d", "new/out", "src"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "src/a.tqx -> new/out/a.bmp\n"
                     "src/b.TQX -> new/out/b.bmp\n"
                     "src/c.Tqx -> new/out/c.bmp\n"
                     "src/dir.tqx/f.tqx -> new/out/dir.tqx/f.bmp\n"
                     "src/sub/d.tqx -> new/out/sub/d.bmp\n"
                     "src/sub/deeper/e.tqx -> new/out/sub/deeper/e.bmp\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Tree("new/out"), (std::set<std::string>{"a.bmp", "b.bmp", "c.bmp", "dir.tqx/",
                                                      "dir.tqx/f.bmp", "sub/", "sub/d.bmp",
                                                      "sub/deeper/", "sub/deeper/e.bmp"}));
    ExpectBmp("new/out/sub/deeper/e.bmp", deep);

    // Without -d the BMPs land beside their textures; -q keeps standard output empty.
    r = Run({"-rq", "src/sub"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Tree("src/sub"), (std::set<std::string>{"d.tqx", "d.bmp", "deeper/", "deeper/e.tqx",
                                                      "deeper/e.bmp", "loop"}));
    ExpectBmp("src/sub/deeper/e.bmp", deep);
}

TEST_F(Tqxconv, ExistingOutputIsLeftUntouchedUnlessOverwriteIsAsked)
{
    const Texture a = Picture(4, 3, 21);
    const Texture b = Picture(3, 4, 22);
    Write("a.tqx", a);
    Write("b.tqx", b);
    WriteBytes("a.bmp", "precious");
    fs::create_directories(work_ / "out");
    WriteBytes("out/b.bmp", "also precious");

    RunResult r = Run({"a.tqx", "b.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "b.tqx -> b.bmp\n"); // one existing output does not stop the others
    EXPECT_EQ(r.err, "tqxconv: a.tqx: File a.bmp already exists; use -y to overwrite it\n");
    EXPECT_EQ(ReadFile(work_ / "a.bmp"), "precious");
    ExpectBmp("b.bmp", b);

    r = Run({"-d", "out", "b.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: b.tqx: File out/b.bmp already exists; use -y to overwrite it\n");
    EXPECT_EQ(ReadFile(work_ / "out/b.bmp"), "also precious");

    r = Run({"-y", "a.tqx", "-d", "out", "b.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectBmp("out/a.bmp", a);
    ExpectBmp("out/b.bmp", b);
    r = Run({"-y", "a.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ExpectBmp("a.bmp", a);
    EXPECT_EQ(Tree(), (std::set<std::string>{"a.tqx", "a.bmp", "b.tqx", "b.bmp", "out/", "out/a.bmp",
                                             "out/b.bmp"}));
}

// Parallel runs converting different x.tqx into one folder without -y: exactly one writes out/x.bmp,
// the others are refused as for an output that was there before, whichever came first.
TEST_F(Tqxconv, ParallelRunsWithoutOverwriteLeaveOneWholeOutput)
{
    constexpr int kRuns = 20;
    std::vector<Texture> textures;
    std::string command = "cd " + Quote(work_.string()) + " && for i in";
    for (int i = 0; i < kRuns; ++i) {
        textures.push_back(Picture(1200, 1000, 100 + std::uint32_t(i)));
        Write("s" + std::to_string(i) + "/x.tqx", textures.back());
        command += " " + std::to_string(i);
    }
    fs::create_directory(work_ / "out");
    command += "; do (" + Quote(TQXCONV_PATH) + " -d out s$i/x.tqx >o$i 2>e$i; echo $? >c$i) & done; wait";
    ASSERT_EQ(std::system(command.c_str()), 0);

    int winner = -1;
    for (int i = 0; i < kRuns; ++i) {
        const std::string n = std::to_string(i);
        const std::string code = ReadFile(work_ / ("c" + n));
        if (code == "0\n") {
            EXPECT_EQ(winner, -1) << "runs " << winner << " and " << i << " both wrote out/x.bmp";
            EXPECT_EQ(ReadFile(work_ / ("o" + n)), "s" + n + "/x.tqx -> out/x.bmp\n");
            winner = i;
        } else {
            EXPECT_EQ(code, "1\n");
            EXPECT_EQ(ReadFile(work_ / ("e" + n)),
                      "tqxconv: s" + n + "/x.tqx: File out/x.bmp already exists; use -y to overwrite it\n");
        }
    }
    ASSERT_NE(winner, -1);
    ExpectBmp("out/x.bmp", textures[std::size_t(winner)]);
    EXPECT_EQ(Tree("out"), std::set<std::string>{"x.bmp"});
}

// -o names a FIFO, or a link: the FIFO is written to and stays a FIFO, a link is written through
// (to the file it names, or to the standard output as /dev/stdout does) and stays a link.
TEST_F(Tqxconv, OutputsThroughFifosAndLinksKeepThem)
{
    const Texture t = Picture(6, 5, 51);
    Write("in.tqx", t);
    ASSERT_EQ(Run({"-q", "-o", "expected.bmp", "in.tqx"}).exitCode, 0);
    const std::string expected = ReadFile(work_ / "expected.bmp");
    ASSERT_LT(expected.size(), 4096u); // fits in the FIFO's buffer, so no reader need run meanwhile

    const fs::path fifo = work_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RunResult r = Run({"-q", "-o", "pipe", "in.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: in.tqx: File pipe already exists; use -y to overwrite it\n");
    r = Run({"-q", "-y", "-o", "pipe", "in.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string fromFifo(expected.size() + 1, '\0');
    const ssize_t got = ::read(reader, fromFifo.data(), fromFifo.size());
    ::close(reader);
    fromFifo.resize(std::size_t(std::max<ssize_t>(got, 0)));
    EXPECT_EQ(fromFifo, expected);
    EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);

    fs::create_directory(work_ / "real");
    WriteBytes("real/picture.bmp", "old");
    fs::create_symlink("real/picture.bmp", work_ / "link.bmp");
    fs::create_symlink("/proc/self/fd/1", work_ / "stdout-link");
    r = Run({"-q", "-y", "-o", "link.bmp", "in.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(work_ / "real/picture.bmp"), expected);
    r = Run({"-q", "-y", "-o", "stdout-link", "in.tqx"}); // standard output: a file
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    const std::string piped = CommandLine({"-q", "-y", "-o", "stdout-link", "in.tqx"}) + " | cat >piped.bmp";
    EXPECT_EQ(std::system(piped.c_str()), 0);
    EXPECT_EQ(ReadFile(work_ / "piped.bmp"), expected);
    for (const char* link : {"link.bmp", "stdout-link"})
        EXPECT_TRUE(fs::is_symlink(work_ / link)) << link;
    EXPECT_EQ(Tree(), (std::set<std::string>{"expected.bmp", "in.tqx", "link.bmp", "piped.bmp", "pipe", "real/",
                                             "real/picture.bmp", "stdout-link"}));
}

TEST_F(Tqxconv, OutputFileOptionNamesTheBmp)
{
    const Texture t = Picture(5, 5, 31);
    Write("in.tqx", t);

    RunResult r = Run({"-o", "picture.image", "in.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "in.tqx -> picture.image\n");
    ExpectBmp("picture.image", t);

    r = Run({"-o", "in.tqx", "-y", "in.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: in.tqx: Output in.tqx is the input file itself\n");

    // -o does not create folders.
    r = Run({"-o", "missing/picture.bmp", "in.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tqxconv: in.tqx: Cannot create file missing/picture.bmp: No such file or directory\n");
    EXPECT_EQ(Tree(), (std::set<std::string>{"in.tqx", "picture.image"}));
    EXPECT_EQ(ReadFile(work_ / "in.tqx"), t.Bytes());
}

TEST_F(Tqxconv, FailedInputsLeaveNoOutputAndDoNotStopTheOthers)
{
    const Texture good1 = Picture(6, 3, 41);
    const Texture good2 = Layout(Picture(3, 6, 42), 4, 4, 4, 4);
    Texture shortPixels = Picture(8, 8);
    shortPixels.keepBytes = 28 + 2 * 64 - 1;
    Texture shortDescriptor = Picture(2, 2);
    shortDescriptor.keepBytes = 20;
    Texture shortExtra = Picture(4, 4);
    shortExtra.version = 0;
    shortExtra.extraFlag = 1;
    shortExtra.keepBytes = 16 + 16 + 1024 - 1;
    Texture version2 = Picture(2, 2);
    version2.version = 2;
    Texture claimsHuge; // a tiny file claiming the largest picture fails at once
    claimsHuge.width = 65535;
    claimsHuge.height = 65535;
    Texture tooWide;
    tooWide.width = 70000;
    tooWide.height = 1;
    Texture negative;
    negative.width = -3;
    negative.height = 2;

    Write("good1.tqx", good1);
    WriteBytes("eleven.tqx", std::string(11, '\0'));
    Write("short-pixels.tqx", shortPixels);
    Write("short-descriptor.tqx", shortDescriptor);
    Write("short-extra.tqx", shortExtra);
    Write("version2.tqx", version2);
    Write("zero-width.tqx", Picture(0, 4));
    Write("zero-height.tqx", Picture(4, 0));
    Write("claims-huge.tqx", claimsHuge);
    Write("too-wide.tqx", tooWide);
    Write("negative.tqx", negative);
    Write("folder/inside.tqx", Picture(1, 1));
    Write("good2.tqx", good2);
    const std::set<std::string> inputs = Tree();

    const RunResult r = Run({"-j", "2", "-d", "out", "good1.tqx", "eleven.tqx", "short-pixels.tqx",
                             "short-descriptor.tqx", "short-extra.tqx", "version2.tqx",
                             "zero-width.tqx", "zero-height.tqx", "claims-huge.tqx", "too-wide.tqx",
                             "negative.tqx", "missing.tqx", "folder", "good2.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "good1.tqx -> out/good1.bmp\ngood2.tqx -> out/good2.bmp\n");
    EXPECT_EQ(r.err, "tqxconv: eleven.tqx: Stream read error\n"
                     "tqxconv: short-pixels.tqx: Stream read error\n"
                     "tqxconv: short-descriptor.tqx: Stream read error\n"
                     "tqxconv: short-extra.tqx: Stream read error\n"
                     "tqxconv: version2.tqx: Unsuported format or version!\n"
                     "tqxconv: zero-width.tqx: Picture size 0 x 4 has no pixels\n"
                     "tqxconv: zero-height.tqx: Picture size 4 x 0 has no pixels\n"
                     "tqxconv: claims-huge.tqx: Stream read error\n"
                     "tqxconv: too-wide.tqx: Picture size 70000 x 1 is not supported\n"
                     "tqxconv: negative.tqx: Picture size -3 x 2 is not supported\n"
                     "tqxconv: missing.tqx: Cannot open file missing.tqx: No such file or directory\n"
                     "tqxconv: folder: Is a folder; use -r to convert the textures in it\n");
    std::set<std::string> expected = inputs;
    expected.insert({"out/", "out/good1.bmp", "out/good2.bmp"}); // and no temporary files
    EXPECT_EQ(Tree(), expected);
    ExpectBmp("out/good1.bmp", good1);
    ExpectBmp("out/good2.bmp", good2);

    // Only failures: no output folder is made at all.
    const RunResult none = Run({"-d", "none", "eleven.tqx", "zero-width.tqx"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_FALSE(fs::exists(work_ / "none"));
}

// A file-size limit stands in for a full disk (SIGXFSZ ignored, so writes fail instead of killing
// tqxconv): the write fails part-way through a picture of many bands.
TEST_F(Tqxconv, AWriteFailureLeavesTheOldOutputAndNoTemporary)
{
    Write("big.tqx", Picture(300, 400)); // 360 KB of BMP, beyond the limit below in any shell's units
    WriteBytes("big.bmp", "old picture");
    const std::set<std::string> before = Tree();

    const RunResult r = Run({"-y", "big.tqx"}, "trap '' XFSZ; ulimit -f 256; ");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tqxconv: big.tqx: Cannot write file big.bmp: File too large\n");
    EXPECT_EQ(ReadFile(work_ / "big.bmp"), "old picture");
    EXPECT_EQ(Tree(), before);
}

TEST_F(Tqxconv, ClashingOutputsAreReportedAndRepeatedInputsConvertedOnce)
{
    const Texture first = Picture(2, 3, 51);
    Write("x/a.tqx", first);
    Write("y/a.tqx", Picture(3, 2, 52));

    RunResult r = Run({"-d", "out", "x/a.tqx", "y/a.tqx"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "x/a.tqx -> out/a.bmp\n");
    EXPECT_EQ(r.err, "tqxconv: y/a.tqx: Output out/a.bmp is also the output of x/a.tqx\n");
    ExpectBmp("out/a.bmp", first);

    r = Run({"x/a.tqx", "./x/a.tqx", "x/../x/a.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "x/a.tqx -> x/a.bmp\n");
    ExpectBmp("x/a.bmp", first);
}

TEST_F(Tqxconv, UsageErrorsExitWithTwoAndAHint)
{
    Write("a.tqx", Picture(1, 1));
    Write("b.tqx", Picture(1, 1));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"-q"},
        {"-x", "a.tqx"},
        {"--bogus", "a.tqx"},
        {"a.tqx", "-o"},
        {"-o", "x.bmp", "a.tqx", "b.tqx"},
        {"-o", "x.bmp", "-d", "out", "a.tqx"},
        {"-r", "-o", "x.bmp", "a.tqx"},
        {"-j", "0", "a.tqx"},
        {"-j", "many", "a.tqx"},
        {"-j-1", "a.tqx"},
        {"-d", "", "a.tqx"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const RunResult r = Run(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        // One line saying what is wrong, then the hint.
        EXPECT_TRUE(r.err.starts_with("tqxconv: ")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\nTry 'tqxconv --help'.\n")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
    }
    EXPECT_EQ(Tree(), (std::set<std::string>{"a.tqx", "b.tqx"}));

    RunResult r = Run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "tqxconv 1.4\n");
    r = Run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.starts_with("Usage: tqxconv [options] PATH...\n")) << r.out;
    EXPECT_EQ(r.err, "");
    // "--" ends the options: a file named like an option converts.
    Write("-q.tqx", Picture(1, 1));
    r = Run({"--", "-q.tqx"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "-q.tqx -> -q.bmp\n");
}

TEST_F(Tqxconv, ProgressBarOnlyOnATerminalWithSeveralFiles)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "util-linux 'script' is needed to give tqxconv a terminal";
    for (const char* name : {"a.tqx", "b.tqx", "c.tqx"})
        Write(name, Picture(4, 4));

    // script(1) runs the command on a pseudo-terminal and copies everything it shows.
    auto onTerminal = [this](const std::vector<std::string>& args) {
        const fs::path shown = root_ / "terminal.txt";
        const std::string command = "script -qec " + Quote(CommandLine(args)) + " /dev/null >" +
                                    Quote(shown.string()) + " 2>&1 </dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return ReadFile(shown);
    };
    std::string shown = onTerminal({"-y", "a.tqx", "b.tqx", "c.tqx"});
    EXPECT_NE(shown.find("[##############################] 3/3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("b.tqx -> b.bmp"), std::string::npos) << shown;

    shown = onTerminal({"-y", "-q", "a.tqx", "b.tqx", "c.tqx"});
    EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
    shown = onTerminal({"-y", "a.tqx"});
    EXPECT_EQ(shown.find('#'), std::string::npos) << shown;
    EXPECT_NE(shown.find("a.tqx -> a.bmp"), std::string::npos) << shown;
}

} // namespace
