// The file work of a conversion without the conversion, as a floor to hold tqxconv's timings
// against: for each input, read it whole in 256 KiB pieces, then write a file of the given size
// under a temporary name beside its output and rename it into place, as tqxconv does. THREADS
// threads take the inputs in turn.
//
//   tqx_io_reference THREADS OUTPUT_BYTES OUTPUT_FOLDER INPUT...
//
// Each output is OUTPUT_FOLDER/<input's name>.bmp. Exit status 1 if any step fails.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kPiece = 256 * 1024;

bool ReadWhole(const char* input, std::vector<char>& buffer)
{
    const int in = ::open(input, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    bool ok = true;
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        offset += got;
    }
    ::close(in);
    return ok;
}

bool WriteOutput(const std::string& output, std::size_t bytes, const std::vector<char>& buffer)
{
    const std::string temp = output + ".tmp";
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0)
        return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes;) {
        const std::size_t n = std::min(buffer.size(), bytes - done);
        ok = ::write(out, buffer.data(), n) == static_cast<ssize_t>(n);
        done += n;
    }
    ok = ::close(out) == 0 && ok;
    return ok && ::rename(temp.c_str(), output.c_str()) == 0;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s THREADS OUTPUT_BYTES OUTPUT_FOLDER INPUT...\n", argv[0]);
        return 2;
    }
    const int threads = std::max(1, std::atoi(argv[1]));
    const std::size_t outputBytes = std::strtoull(argv[2], nullptr, 10);
    const std::string folder = argv[3];
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        std::perror(folder.c_str());
        return 1;
    }
    const std::vector<std::string> inputs(argv + 4, argv + argc);

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        std::vector<char> buffer(kPiece, 1);
        for (std::size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            if (!ReadWhole(inputs[i].c_str(), buffer) ||
                !WriteOutput(folder + "/" + BaseName(inputs[i]) + ".bmp", outputBytes, buffer))
                failed = true;
        }
    };
    {
        std::vector<std::jthread> others;
        for (int t = 1; t < threads; ++t)
            others.emplace_back(work);
        work();
    }
    return failed ? 1 : 0;
}
