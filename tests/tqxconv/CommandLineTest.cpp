// ParseCommandLine on tables of argument lists: what each list sets, and the reason each list that
// cannot be run is refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "CommandLine.h"
#include "PixelConvert.h"

namespace {

using Args = std::vector<std::string>;

// The options as one line, only what differs from the defaults, so a table row reads as the parse.
std::string Describe(const tqxconv::Options& o)
{
    std::string s;
    const auto add = [&s](const std::string& part) { s += (s.empty() ? "" : " ") + part; };
    for (const auto& p : o.paths)
        add("[" + p.string() + "]");
    if (o.outputFile)
        add("o=" + o.outputFile->string());
    if (o.outputDir)
        add("d=" + o.outputDir->string());
    if (o.recurse)
        add("r");
    if (o.followLinks)
        add("L");
    if (o.overwrite)
        add("y");
    if (o.quiet)
        add("q");
    if (o.info)
        add("info");
    if (o.help)
        add("help");
    if (o.version)
        add("version");
    if (o.jobs)
        add("j=" + std::to_string(o.jobs));
    if (o.encode)
        add("encode=" + tqx::DescribeChannels(*o.encode));
    if (o.version0)
        add("version0");
    if (o.dither)
        add("dither");
    if (o.format == tqx::PictureFormat::Png)
        add("png");
    if (o.pngLevel != tqx::kDefaultPngLevel)
        add("png-level=" + std::to_string(o.pngLevel));
    if (o.check)
        add("check");
    return s;
}

} // namespace

TEST(ParseCommandLine, ReadsOptionsInAnyOrderGroupedAttachedOrSeparate)
{
    const std::pair<Args, std::string> cases[] = {
        {{"a.tqx"}, "[a.tqx]"},
        {{"a.tqx", "-ry", "b"}, "[a.tqx] [b] r y"},
        {{"-qj4", "a"}, "[a] q j=4"},
        {{"-j", "16", "a"}, "[a] j=16"},
        {{"-j256", "a"}, "[a] j=256"},
        {{"-dout", "a"}, "[a] d=out"},
        {{"-rd", "out", "a"}, "[a] d=out r"},
        {{"-rL", "a"}, "[a] r L"},
        {{"-L", "a", "-r"}, "[a] r L"},
        {{"-o", "x.bmp", "a"}, "[a] o=x.bmp"},
        {{"-yo", "-r", "a"}, "[a] o=-r y"}, // the value of -o is the next argument, whatever it is
        {{"--", "-q", "--info"}, "[-q] [--info]"},
        {{"-", "a"}, "[-] [a]"},
        {{"--info", "a"}, "[a] info"},
        {{"--format", "png", "a"}, "[a] png"},
        {{"--format=bmp", "a"}, "[a]"},
        {{"--png-level", "9", "--format", "png", "a"}, "[a] png png-level=9"},
        {{"--format=png", "--png-level=1", "a"}, "[a] png"},
        {{"--encode", "5-6-5-0", "a.bmp"}, "[a.bmp] encode=16-bit (5-6-5-0)"},
        {{"--encode=4-4-4-4", "--version0", "a.png"}, "[a.png] encode=16-bit (4-4-4-4) version0"},
        {{"--dither", "--encode", "5-5-5-1", "a.bmp"}, "[a.bmp] encode=16-bit (5-5-5-1) dither"},
        {{"--check", "t.tqx", "i.png"}, "[t.tqx] [i.png] check"},
        {{"--check", "-q", "t.tqx", "i.png"}, "[t.tqx] [i.png] q check"},
        // --help and --version win over everything else, even a line that could not be run.
        {{"--help"}, "help"},
        {{"--version", "-o", "x", "a", "b"}, "[a] [b] o=x version"},
    };
    for (const auto& [args, expected] : cases) {
        try {
            EXPECT_EQ(Describe(tqxconv::ParseCommandLine(args)), expected) << ::testing::PrintToString(args);
        } catch (const tqxconv::UsageError& e) {
            ADD_FAILURE() << ::testing::PrintToString(args) << ": " << e.what();
        }
    }
}

TEST(ParseCommandLine, RefusesWhatCannotBeRunWithItsReason)
{
    const std::string jobs = "-j needs a number of jobs from 1 to 256, not ";
    const std::pair<Args, std::string> cases[] = {
        {{}, "no input files"},
        {{"-r"}, "no input files"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"-rx", "a"}, "unknown option '-x'"},
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"--info=1", "a"}, "unknown option '--info=1'"},
        {{"-j0", "a"}, jobs + "'0'"},
        {{"-j", "257", "a"}, jobs + "'257'"},
        {{"-j", "4x", "a"}, jobs + "'4x'"},
        {{"-j", "00004", "a"}, jobs + "'00004'"},
        {{"-j", "", "a"}, jobs + "''"},
        {{"a", "-j"}, "option '-j' needs a value"},
        {{"a", "-o"}, "option '-o' needs a value"},
        {{"-o", "", "a"}, "-o needs a non-empty path"},
        {{"-d", "", "a"}, "-d needs a non-empty path"},
        {{"--format", "gif", "a"}, "--format needs bmp or png, not 'gif'"},
        {{"--format=", "a"}, "--format needs bmp or png, not ''"},
        {{"a", "--format"}, "option '--format' needs a value"},
        {{"--format", "png", "--png-level", "0", "a"}, "--png-level needs 1 (fastest) to 9 (smallest), not '0'"},
        {{"--format", "png", "--png-level=10", "a"}, "--png-level needs 1 (fastest) to 9 (smallest), not '10'"},
        {{"--format", "png", "a", "--png-level"}, "option '--png-level' needs a value"},
        {{"--png-level", "5", "a"}, "--png-level needs --format png"},
        {{"--format", "bmp", "--png-level", "5", "a"}, "--png-level needs --format png"},
        {{"a", "--encode"}, "option '--encode' needs a value"},
        {{"--encode", "5-6-5-1", "a"},
         "Unsupported layout '5-6-5-1': give R-G-B-A counts of 0 to 8 bits adding up to 16, such as 5-6-5-0"},
        {{"-L", "a"}, "-L needs -r"},
        {{"--version0", "a"}, "--version0 needs --encode"},
        {{"--dither", "a"}, "--dither needs --encode"},
        {{"--encode", "5-6-5-0", "--info", "a"}, "--info cannot be used with --encode"},
        {{"--encode", "5-6-5-0", "--format", "bmp", "a"},
         "--format cannot be used with --encode: encoding always writes .tqx files"},
        {{"-o", "x", "-d", "y", "a"}, "-o and -d cannot be used together"},
        {{"-o", "x", "-r", "a"}, "-o cannot be used with -r"},
        {{"-o", "x", "a", "b"}, "-o needs exactly one input file"},
        {{"--no-alpha", "--encode", "5-5-5-1", "a"},
         "--no-alpha is for decoding: it cannot be used with --encode or --info"},
        {{"--no-alpha", "--info", "a"}, "--no-alpha is for decoding: it cannot be used with --encode or --info"},
        {{"--check", "t.tqx"}, "--check needs a texture and an image: --check FILE.tqx IMAGE"},
        {{"--check", "a", "b", "c"}, "--check needs a texture and an image: --check FILE.tqx IMAGE"},
    };
    for (const auto& [args, expected] : cases) {
        try {
            const tqxconv::Options options = tqxconv::ParseCommandLine(args);
            ADD_FAILURE() << ::testing::PrintToString(args) << " accepted as " << Describe(options);
        } catch (const tqxconv::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), expected) << ::testing::PrintToString(args);
        }
    }
    const std::string checkAlone =
        "--check cannot be used with -o, -d, -r, -L, --info, --encode, --version0, --dither, --format or "
        "--no-alpha";
    for (const Args& args : {Args{"--check", "-o", "x", "t", "i"}, Args{"--check", "-d", "x", "t", "i"},
                             Args{"--check", "-r", "t", "i"}, Args{"--check", "-L", "t", "i"},
                             Args{"--check", "--info", "t", "i"},
                             Args{"--check", "--encode", "5-6-5-0", "t", "i"},
                             Args{"--check", "--version0", "t", "i"}, Args{"--check", "--dither", "t", "i"},
                             Args{"--check", "--format", "bmp", "t", "i"}, Args{"--check", "--no-alpha", "t", "i"}}) {
        try {
            tqxconv::ParseCommandLine(args);
            ADD_FAILURE() << ::testing::PrintToString(args) << " accepted";
        } catch (const tqxconv::UsageError& e) {
            EXPECT_EQ(std::string(e.what()), checkAlone) << ::testing::PrintToString(args);
        }
    }
}

// Without -j: a worker per core, never more than four, and one when the core count is unknown.
TEST(ParseCommandLine, DefaultJobsAreTheCoresUpToFour)
{
    const std::pair<unsigned, unsigned> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {8, 4}, {64, 4}};
    for (const auto& [cores, jobs] : cases)
        EXPECT_EQ(tqxconv::DefaultJobs(cores), jobs) << cores << " cores";
}
