// Shared by the tqxconv end-to-end tests: texture files built in memory, a temporary work folder
// per test, and running the built binary there with its output captured.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TextureBytes.h"

namespace fs = std::filesystem;

namespace {

using Texture = fixtures::TextureFile;

// A picture whose every pixel differs from its neighbours, so swapped rows or columns show.
inline Texture Picture(std::int32_t width, std::int32_t height, std::uint32_t seed = 1)
{
    Texture t;
    t.width = width;
    t.height = height;
    std::uint32_t state = seed;
    for (std::int64_t i = 0; i < std::int64_t(width) * height; ++i) {
        state = state * 1664525u + 1013904223u;
        t.words.push_back(static_cast<std::uint16_t>(state >> 16));
    }
    return t;
}

inline Texture Layout(Texture t, std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    t.redBits = r;
    t.greenBits = g;
    t.blueBits = b;
    t.alphaBits = a;
    return t;
}

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class Tqxconv : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root_ = fs::temp_directory_path() /
                ("tqxconv-test-" + std::to_string(::getpid()) + "-" + info->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        work_ = root_ / "work";
    }

    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    fs::path Write(const std::string& name, const Texture& t)
    {
        return WriteBytes(name, t.Bytes());
    }

    fs::path WriteBytes(const std::string& name, const std::string& bytes)
    {
        const fs::path p = work_ / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    std::string CommandLine(const std::vector<std::string>& args) const
    {
        std::string command = "cd " + Quote(work_.string()) + " && " + Quote(TQXCONV_PATH);
        for (const std::string& a : args)
            command += " " + Quote(a);
        return command;
    }

    // Runs tqxconv in the work folder with standard output and error going to files, after the
    // shell commands of `setUp` (limits, traps), if any.
    RunResult Run(const std::vector<std::string>& args, const std::string& setUp = {}) const
    {
        const fs::path out = root_ / "stdout.txt";
        const fs::path err = root_ / "stderr.txt";
        const std::string command = setUp + CommandLine(args) + " >" + Quote(out.string()) + " 2>" +
                                    Quote(err.string()) + " </dev/null";
        const int status = std::system(command.c_str());
        RunResult r;
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }

    // Every file and folder below `dir` (folders with a trailing slash), relative to it.
    std::set<std::string> Tree(const std::string& dir = ".") const
    {
        std::set<std::string> names;
        const fs::path base = work_ / dir;
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
            const std::string name = it->path().lexically_relative(base).generic_string();
            names.insert(it->is_directory() && !it->is_symlink() ? name + "/" : name);
        }
        return names;
    }

    // The BMP holds exactly the texture's picture, as Pillow reads it.
    void ExpectBmp(const std::string& bmp, const Texture& t) const
    {
        const fs::path expected = root_ / "expected.rgb";
        std::ofstream(expected, std::ios::binary) << t.ExpectedRgb();
        const fs::path report = root_ / "check.txt";
        const std::string command = Quote(PYTHON3_PATH) + " " + Quote(CHECK_BMP_PATH) + " " +
                                    Quote((work_ / bmp).string()) + " " + Quote(expected.string()) +
                                    " " + std::to_string(t.width) + " " + std::to_string(t.height) +
                                    " >" + Quote(report.string()) + " 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << bmp << ": " << ReadFile(report);
    }

    fs::path root_;
    fs::path work_;
};

} // namespace
