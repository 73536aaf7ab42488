#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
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

// Every AtomicFile made while it lives takes a temporary name, as on a file system without
// O_TMPFILE (FAT, exFAT, CIFS): AtomicFile.h's test hook.
class NamedTemporaries {
public:
    explicit NamedTemporaries(bool on = true)
    {
        if (on)
            ::setenv("TQX_ATOMICFILE_NAMED", "1", 1);
    }
    ~NamedTemporaries() { ::unsetenv("TQX_ATOMICFILE_NAMED"); }
    NamedTemporaries(const NamedTemporaries&) = delete;
    NamedTemporaries& operator=(const NamedTemporaries&) = delete;
};

// "Cannot create file" / "Cannot write file" errors named; "ok" when `write` throws nothing.
template <typename Body>
std::string ErrorOf(Body write)
{
    try {
        write();
        return "ok";
    } catch (const tqx::AtomicFileError& e) {
        return e.what();
    }
}

void WriteWhole(const fs::path& target, const std::string& text, tqx::AtomicFileOptions options = {})
{
    tqx::AtomicFile file(target, options);
    file.Write(text.data(), text.size());
    file.Commit();
}

fs::file_type TypeOf(const fs::path& path)
{
    return fs::symlink_status(path).type();
}

// Sets the file's times `minutes` into the past.
void Age(const fs::path& path, int minutes)
{
    const timeval old[2] = {{::time(nullptr) - minutes * 60, 0}, {::time(nullptr) - minutes * 60, 0}};
    EXPECT_EQ(::lutimes(path.c_str(), old), 0) << path;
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

// The write-target rule: a regular file or none is replaced; a FIFO, a device or a socket is
// written to and stays what it was; a link is followed to the file it names and stays a link.
TEST(AtomicFile, TheTargetsKindDecidesWhatIsReplaced)
{
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fromFifo;
    std::thread reader([&] {
        std::ifstream in(fifo, std::ios::binary);
        fromFifo.assign(std::istreambuf_iterator<char>(in), {});
    });
    EXPECT_EQ(ErrorOf([&] { WriteWhole(fifo, "through the pipe", {.flushToDisk = true}); }), "ok");
    reader.join();
    EXPECT_EQ(fromFifo, "through the pipe");
    EXPECT_EQ(TypeOf(fifo), fs::file_type::fifo);

    // A listening local socket is connected to.
    const fs::path socketPath = dir.path() / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string fromSocket;
    std::thread server([&] {
        const int peer = ::accept(listener, nullptr, nullptr);
        char buffer[64];
        for (ssize_t got; peer >= 0 && (got = ::read(peer, buffer, sizeof buffer)) > 0;)
            fromSocket.append(buffer, std::size_t(got));
        ::close(peer);
    });
    EXPECT_EQ(ErrorOf([&] { WriteWhole(socketPath, "through the socket"); }), "ok");
    server.join();
    ::close(listener);
    EXPECT_EQ(fromSocket, "through the socket");
    EXPECT_EQ(TypeOf(socketPath), fs::file_type::socket);

    // Character devices: written to, never replaced (as root a rename over /dev/null would succeed).
    EXPECT_EQ(ErrorOf([] { WriteWhole("/dev/null", "nothing"); }), "ok");
    EXPECT_EQ(TypeOf("/dev/null"), fs::file_type::character);
    EXPECT_EQ(ErrorOf([] { WriteWhole("/dev/full", std::string(1 << 16, 'x')); }),
              std::string("Cannot write file /dev/full: ") + std::strerror(ENOSPC));
    EXPECT_EQ(TypeOf("/dev/full"), fs::file_type::character);

    // Links, a chain of them and a dangling one: the file they name is replaced or made.
    fs::create_directory(dir.path() / "real");
    const fs::path file = dir.write("real/file.bmp", "old");
    fs::create_symlink("real/file.bmp", dir.path() / "link.bmp");
    fs::create_symlink(dir.path() / "link.bmp", dir.path() / "chain.bmp");
    fs::create_symlink("real/new.bmp", dir.path() / "dangling.bmp");
    fs::create_symlink("loop.bmp", dir.path() / "loop.bmp");
    EXPECT_EQ(ErrorOf([&] { WriteWhole(dir.path() / "link.bmp", "through the link"); }), "ok");
    EXPECT_EQ(Contents(file), "through the link");
    EXPECT_EQ(ErrorOf([&] { WriteWhole(dir.path() / "chain.bmp", "through the chain"); }), "ok");
    EXPECT_EQ(Contents(file), "through the chain");
    EXPECT_EQ(ErrorOf([&] { WriteWhole(dir.path() / "dangling.bmp", "made"); }), "ok");
    EXPECT_EQ(Contents(dir.path() / "real/new.bmp"), "made");
    for (const char* link : {"link.bmp", "chain.bmp", "dangling.bmp", "loop.bmp"})
        EXPECT_EQ(TypeOf(dir.path() / link), fs::file_type::symlink) << link;
    EXPECT_EQ(ErrorOf([&] { WriteWhole(dir.path() / "loop.bmp", "x"); }),
              "Cannot create file " + (dir.path() / "loop.bmp").string() + ": " + std::strerror(ELOOP));
    EXPECT_EQ(ErrorOf([&] { WriteWhole(dir.path() / "real", "x"); }),
              "Cannot create file " + (dir.path() / "real").string() + ": " + std::strerror(EISDIR));
    EXPECT_EQ(Names(dir.path() / "real"), (std::set<std::string>{"file.bmp", "new.bmp"}));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"chain.bmp", "dangling.bmp", "link.bmp", "loop.bmp",
                                                        "pipe", "real", "socket"}));

    // replaceName, the thumbnail cache's: the name itself is replaced, what a link named untouched.
    const fs::path planted = dir.path() / "planted.png";
    fs::create_symlink("real/file.bmp", planted);
    const fs::path plantedFifo = dir.path() / "planted-fifo.png";
    ASSERT_EQ(::mkfifo(plantedFifo.c_str(), 0600), 0);
    for (const fs::path& target : {planted, plantedFifo}) {
        EXPECT_EQ(ErrorOf([&] { WriteWhole(target, "entry", {.ownerOnly = true, .replaceName = true}); }), "ok");
        EXPECT_EQ(TypeOf(target), fs::file_type::regular) << target;
        EXPECT_EQ(Contents(target), "entry");
    }
    EXPECT_EQ(Contents(file), "through the chain");
}

// IfExists::Refuse: anything at the name is an existing output when the file is made, and of many
// writers of one missing name that all got past that, exactly one puts its file there at Commit;
// the others are told the name is taken and leave nothing. With and without O_TMPFILE.
TEST(AtomicFile, WithoutReplacingOneWriterOfManyWins)
{
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed file");
        const NamedTemporaries hook(named);
        TempDir dir;
        const fs::path existing = dir.write("old.bmp", "old");
        fs::create_symlink("nowhere", dir.path() / "dangling.bmp");
        for (const char* name : {"old.bmp", "dangling.bmp"}) {
            const fs::path target = dir.path() / name;
            try {
                tqx::AtomicFile file(target, {.ifExists = tqx::IfExists::Refuse});
                ADD_FAILURE() << name << " was not refused";
            } catch (const tqx::AtomicFileError& e) {
                EXPECT_EQ(e.Code(), tqx::ErrorCode::OutputExists);
                EXPECT_EQ(std::string(e.what()), "File " + target.string() + " already exists; use -y to overwrite it");
            }
        }
        EXPECT_EQ(Contents(existing), "old");

        const fs::path target = dir.path() / "x.bmp";
        constexpr int kWriters = 16;
        std::vector<std::unique_ptr<tqx::AtomicFile>> files;
        for (int i = 0; i < kWriters; ++i)
            files.push_back(std::make_unique<tqx::AtomicFile>(target, tqx::AtomicFileOptions{.ifExists = tqx::IfExists::Refuse}));
        std::atomic<int> ready{0};
        std::vector<std::string> outcome(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                const std::string text(100000 + i, char('a' + i));
                files[std::size_t(i)]->Write(text.data(), text.size());
                ++ready;
                while (ready < kWriters)
                    std::this_thread::yield();
                try {
                    files[std::size_t(i)]->Commit();
                    outcome[std::size_t(i)] = "won";
                } catch (const tqx::FileError& e) {
                    outcome[std::size_t(i)] = e.Code() == tqx::ErrorCode::OutputExists ? "exists" : e.what();
                }
            });
        for (std::thread& t : writers)
            t.join();
        files.clear();
        int winner = -1;
        for (int i = 0; i < kWriters; ++i) {
            if (outcome[std::size_t(i)] == "won") {
                EXPECT_EQ(winner, -1) << "two winners";
                winner = i;
            } else {
                EXPECT_EQ(outcome[std::size_t(i)], "exists");
            }
        }
        ASSERT_NE(winner, -1);
        EXPECT_EQ(Contents(target), std::string(100000 + winner, char('a' + winner)));
        EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"dangling.bmp", "old.bmp", "x.bmp"}));
    }
}

// Without O_TMPFILE the temporary name is short, so a target of the longest name a folder takes can
// be written; and a killed writer's temporary file is removed by a later writer in that folder once
// it is old and its process gone, while nothing else that looks like one is touched.
TEST(AtomicFile, TemporaryNamesFitAndLeftOversAreRemoved)
{
    const NamedTemporaries hook;
    TempDir dir;
    const fs::path longest = dir.path() / (std::string(251, 'n') + ".bmp");
    EXPECT_EQ(ErrorOf([&] { WriteWhole(longest, "new"); }), "ok");
    EXPECT_EQ(ErrorOf([&] { WriteWhole(longest, "newer"); }), "ok");
    EXPECT_EQ(Contents(longest), "newer");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{longest.filename().string()});

    TempDir killed;
    const std::string said = InChild(
        [&killed](int fd) {
            tqx::AtomicFile file(killed.path() / "out.bmp");
            file.Write("partial", 7);
            Say(fd, "written");
            ::pause();
        },
        true);
    ASSERT_EQ(said, "written");
    const std::set<std::string> leftOver = Names(killed.path());
    ASSERT_EQ(leftOver.size(), 1u);
    const std::string leftOverName = *leftOver.begin();
    EXPECT_EQ(leftOverName.rfind(".tqx-", 0), 0u) << leftOverName;
    Age(killed.path() / leftOverName, tqx::kLeftOverAgeMinutes + 1);

    // Look-alikes that stay: too young, of a live process (ours), not our pattern, not a file.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string ourPid = std::to_string(::getpid());
    const std::string gonePid = std::to_string(gone);
    const std::string young = ".tqx-" + gonePid + "-7.tmp";
    const std::vector<std::string> oldLookAlikes = {".tqx-" + ourPid + "-7.tmp", "x.tqx-" + gonePid + "-7.tmp",
                                                    ".tqx-" + gonePid + "-7.tmp.bmp", ".tqx-" + gonePid + ".tmp",
                                                    ".tqx-" + gonePid + "-x.tmp"};
    const std::string folder = ".tqx-" + gonePid + "-8.tmp";
    killed.write(young, "user's");
    for (const std::string& name : oldLookAlikes)
        Age(killed.write(name, "user's"), tqx::kLeftOverAgeMinutes + 1);
    fs::create_directory(killed.path() / folder);
    Age(killed.path() / folder, tqx::kLeftOverAgeMinutes + 1);
    std::set<std::string> expected(oldLookAlikes.begin(), oldLookAlikes.end());
    expected.insert({young, folder, "next.bmp"});
    EXPECT_EQ(ErrorOf([&] { WriteWhole(killed.path() / "next.bmp", "next"); }), "ok");
    EXPECT_EQ(Names(killed.path()), expected);
}
