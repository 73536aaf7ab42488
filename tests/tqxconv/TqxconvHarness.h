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

namespace fs = std::filesystem;

namespace {

struct Texture {
    std::uint32_t version = 1;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t redBits = 5, greenBits = 6, blueBits = 5, alphaBits = 0;
    std::uint32_t extraFlag = 0; // version 0 only
    std::vector<std::uint16_t> words;
    std::size_t keepBytes = std::string::npos; // cut the file to this length

    // The file, little-endian, laid out as the format describes.
    std::string Bytes() const
    {
        std::string out;
        auto u32 = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(static_cast<char>(v >> (8 * i)));
        };
        u32(version);
        u32(static_cast<std::uint32_t>(width));
        u32(static_cast<std::uint32_t>(height));
        if (version == 0) {
            u32(extraFlag);
            if (extraFlag != 0) // never interpreted: filled with noise that must not leak out
                out.append(std::size_t(width) * std::size_t(height) + 1024, '\xA5');
        }
        for (std::int32_t c : {redBits, greenBits, blueBits, alphaBits})
            u32(static_cast<std::uint32_t>(c));
        for (std::uint16_t w : words) {
            out.push_back(static_cast<char>(w));
            out.push_back(static_cast<char>(w >> 8));
        }
        if (keepBytes < out.size())
            out.resize(keepBytes);
        return out;
    }

    // The picture as red-green-blue bytes, top row first: each channel's bits taken out of the word
    // and moved to the top of its byte (for the layouts whose counts the format handles exactly).
    std::string ExpectedRgb() const
    {
        auto channel = [](std::uint32_t word, int shift, int bits) {
            const std::uint32_t value = (word >> shift) & ((1u << bits) - 1);
            return static_cast<char>(value << (8 - bits));
        };
        std::string rgb;
        for (std::uint16_t w : words) {
            rgb.push_back(channel(w, blueBits + greenBits, redBits));
            rgb.push_back(channel(w, blueBits, greenBits));
            rgb.push_back(channel(w, 0, blueBits));
        }
        return rgb;
    }
};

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
