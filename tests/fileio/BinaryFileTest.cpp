#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "BinaryFile.h"
#include "FileError.h"
#include "TextureFixtures.h"

namespace {

// The message BinaryFile refuses `path` with, or "" when it opens it.
std::string OpenError(const std::filesystem::path& path)
{
    try {
        tqx::BinaryFile file(path);
        return "";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::CannotOpen) << path;
        return e.what();
    }
}

} // namespace

// Only regular files are opened. A FIFO without a writer would block open() itself; the alarm turns
// such a hang into a failure of this test.
TEST(BinaryFile, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    TempDir dir;
    const auto fifo = dir.path() / "pipe.tqx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder.tqx";
    std::filesystem::create_directory(folder);
    ::alarm(10);
    for (const std::filesystem::path& path : {fifo, folder, std::filesystem::path("/dev/null")})
        EXPECT_EQ(OpenError(path), "Cannot open file " + path.string());
    ::alarm(0);
    EXPECT_EQ(OpenError(dir.path() / "missing.tqx"), "Cannot open file " + (dir.path() / "missing.tqx").string());
}
