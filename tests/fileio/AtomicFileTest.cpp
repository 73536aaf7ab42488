#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AtomicFile.h"
#include "TextureFixtures.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t ModeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Runs `body` in a child process and returns what it wrote to the pipe it is given, once it has
// exited or, with `kill`, as soon as it has written something (then it is killed with SIGKILL).
template <typename Body>
std::string InChild(Body body, bool kill)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        body(pipeFds[1]);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, std::size_t(got));
        if (kill) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return said;
}

void Say(int fd, const std::string& text)
{
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
}

} // namespace

// A writer killed before Commit leaves the folder as it was: no temporary file, the old target whole.
TEST(AtomicFile, AWriterKilledMidWayLeavesNothingBehind)
{
    TempDir dir;
    const fs::path old = dir.write("old.bmp", "old picture");
    for (const fs::path& target : {dir.path() / "new.bmp", old}) {
        const std::set<std::string> before = Names(dir.path());
        const std::string said = InChild(
            [&target](int fd) {
                tqx::AtomicFile file(target);
                const std::vector<char> block(1 << 20, 'x');
                for (int i = 0; i < 4; ++i)
                    file.Write(block.data(), block.size());
                Say(fd, "written");
                ::pause();
            },
            true);
        EXPECT_EQ(said, "written");
        EXPECT_EQ(Names(dir.path()), before) << target;
    }
    EXPECT_EQ(Contents(old), "old picture");
}

// Commit puts the whole file in place, new or over an old one, and nothing else stays in the folder;
// the modes are those of a new file, the replaced file's own, or the owner's alone.
TEST(AtomicFile, CommitPutsTheFileInPlaceWithItsMode)
{
    TempDir dir;
    const mode_t mask = ::umask(022);
    const fs::path kept = dir.write("kept.ini", "old");
    ::chmod(kept.c_str(), 0640);
    const fs::path secret = dir.write("secret.png", "old");
    ::chmod(secret.c_str(), 0644);
    struct Case {
        fs::path target;
        bool ownerOnly;
        bool flushToDisk;
        mode_t mode;
    };
    for (const Case& c : {Case{dir.path() / "new.bmp", false, false, 0644}, Case{kept, false, true, 0640},
                          Case{secret, true, false, 0600}, Case{dir.path() / "new.png", true, false, 0600}}) {
        tqx::AtomicFileOptions options;
        options.ownerOnly = c.ownerOnly;
        options.flushToDisk = c.flushToDisk;
        {
            tqx::AtomicFile file(c.target, options);
            file.Write("new ", 4);
            file.Write("contents", 8);
            file.Commit();
        }
        EXPECT_EQ(Contents(c.target), "new contents") << c.target;
        EXPECT_EQ(ModeOf(c.target), c.mode) << c.target;
    }
    ::umask(mask);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"kept.ini", "new.bmp", "new.png", "secret.png"}));
}

// A file dropped without Commit leaves the old target; a failed write says why.
TEST(AtomicFile, AFailedWriteSaysWhyAndKeepsTheOldFile)
{
    TempDir dir;
    const fs::path target = dir.write("out.bmp", "old contents");
    {
        tqx::AtomicFile file(target);
        file.Write("abandoned", 9);
    }
    // A file-size limit makes the write past 4 KiB fail, as a full disk would; in a child, so that
    // the limit stays there.
    const std::string message = InChild(
        [&target](int fd) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &small);
            try {
                tqx::AtomicFile file(target);
                const std::vector<char> block(64 * 1024, 'x');
                file.Write(block.data(), block.size());
                file.Commit();
                Say(fd, "committed");
            } catch (const tqx::AtomicFileError& e) {
                Say(fd, std::string(e.what()) + (e.Reason().value() == EFBIG ? "" : " (another reason)"));
            }
        },
        false);
    EXPECT_EQ(message, "Cannot write file " + target.string() + ": " + std::strerror(EFBIG));
    EXPECT_EQ(Contents(target), "old contents");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"out.bmp"});
}
