#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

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

// Only regular files are opened, and each refusal says why. A FIFO without a writer would block
// open() itself; the alarm turns such a hang into a failure of this test.
TEST(BinaryFile, RefusesWhatIsNotARegularFileWithoutBlockingAndSaysWhy)
{
    TempDir dir;
    const auto fifo = dir.path() / "pipe.tqx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto folder = dir.path() / "folder.tqx";
    std::filesystem::create_directory(folder);
    const auto loop = dir.path() / "loop.tqx";
    std::filesystem::create_symlink(loop.filename(), loop);
    const auto locked = dir.write("locked.tqx", "x");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {folder, "Is a directory"},
        {dir.path() / "missing.tqx", "No such file or directory"},
        {folder / "missing.tqx", "No such file or directory"},
        {loop, "Too many levels of symbolic links"},
        {locked, ::geteuid() == 0 ? "" : "Permission denied"}, // root reads every file
    };
    ::alarm(10);
    for (const auto& [path, reason] : cases)
        EXPECT_EQ(OpenError(path), reason.empty() ? "" : "Cannot open file " + path.string() + ": " + reason);
    ::alarm(0);
}
