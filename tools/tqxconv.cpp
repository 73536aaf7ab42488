// tqxconv: converts .tqx textures into 24-bit BMP or PNG files and BMP or PNG files into textures,
// many at once, and compares a texture with an image.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "Conversion.h"
#include "ProgressBar.h"
#include "TextureError.h"

namespace tqxconv {

namespace {

struct Result {
    bool ok = false;
    std::string text; // the description with --info, the error message on failure
};

// What the workers share with the thread that reports: each worker takes the next job index,
// stores its result in that job's slot and wakes the reporter.
struct Batch {
    explicit Batch(std::size_t size) : results(size), finished(size, 0) {}

    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Result> results;     // guarded by mutex
    std::vector<char> finished;      // guarded by mutex
    std::size_t completed = 0;       // guarded by mutex
};

Result RunJob(const Options& options, const Job& job, OutputFolders& folders)
{
    if (!job.error.empty())
        return {false, job.error};
    try {
        if (options.info)
            return {true, DescribeTexture(job.input)};
        OutputFolders* makeFolders = job.makeFolders ? &folders : nullptr;
        if (options.encode)
            EncodeImage(job.input, job.output, *options.encode, options.version0 ? 0 : 1,
                        options.overwrite, makeFolders);
        else
            ConvertTexture(job.input, job.output, options.overwrite, makeFolders, options.format);
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

void Work(const Options& options, const std::vector<Job>& jobs, Batch& batch, OutputFolders& folders)
{
    for (;;) {
        const std::size_t i = batch.next.fetch_add(1);
        if (i >= jobs.size())
            return;
        Result result = RunJob(options, jobs[i], folders);
        {
            const std::lock_guard<std::mutex> lock(batch.mutex);
            batch.results[i] = std::move(result);
            batch.finished[i] = 1;
            ++batch.completed;
        }
        batch.changed.notify_one();
    }
}

unsigned WorkerCount(const Options& options, std::size_t jobCount)
{
    unsigned workers = options.jobs;
    if (workers == 0)
        workers = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(workers, jobCount));
}

// Prints one finished job. Returns false if it failed.
bool Report(const Options& options, const Job& job, const Result& result)
{
    const std::string input = tqx::PathText(job.input);
    if (!result.ok) {
        std::fflush(stdout);
        std::fprintf(stderr, "tqxconv: %s: %s\n", input.c_str(), result.text.c_str());
        return false;
    }
    if (options.info)
        std::printf("%s: %s\n", input.c_str(), result.text.c_str());
    else if (!options.quiet)
        std::printf("%s -> %s\n", input.c_str(), tqx::PathText(job.output).c_str());
    return true;
}

// Runs every job on the workers and reports the results in job order as they become available.
// Returns true if all succeeded.
bool RunBatch(const Options& options, const std::vector<Job>& jobs)
{
    Batch batch(jobs.size());
    OutputFolders folders;
    ProgressBar bar(stderr, jobs.size(),
                    !options.quiet && !options.info && jobs.size() > 1 && IsTerminal(stderr));
    bool allOk = true;

    std::vector<std::jthread> workers;
    const unsigned count = WorkerCount(options, jobs.size());
    for (unsigned w = 0; w < count; ++w)
        workers.emplace_back([&] { Work(options, jobs, batch, folders); });

    std::size_t reported = 0;
    std::size_t shownCompleted = 0;
    std::unique_lock<std::mutex> lock(batch.mutex);
    while (reported < jobs.size()) {
        batch.changed.wait(lock, [&] {
            return batch.finished[reported] || batch.completed != shownCompleted;
        });
        std::vector<std::pair<std::size_t, Result>> ready;
        for (; reported < jobs.size() && batch.finished[reported]; ++reported)
            ready.emplace_back(reported, std::move(batch.results[reported]));
        shownCompleted = batch.completed;
        lock.unlock();

        if (!ready.empty())
            bar.Clear();
        for (const auto& [index, result] : ready)
            allOk = Report(options, jobs[index], result) && allOk;
        std::fflush(stdout);
        bar.Show(shownCompleted);
        lock.lock();
    }
    lock.unlock();
    bar.Clear();
    return allOk;
}

// --check: one line on standard output; exit 0 only for the same picture.
int RunCheck(const Options& options)
{
    const std::string texture = tqx::PathText(options.paths[0]);
    const std::string image = tqx::PathText(options.paths[1]);
    Comparison c;
    try {
        c = CompareWithImage(options.paths[0], options.paths[1]);
    } catch (const CompareError& e) {
        std::fprintf(stderr, "tqxconv: %s: %s\n", tqx::PathText(e.File()).c_str(), e.what());
        return 1;
    }
    if (!options.quiet) {
        if (!c.SameSize())
            std::printf("%s and %s: sizes differ, %d x %d and %d x %d\n", texture.c_str(),
                        image.c_str(), c.textureWidth, c.textureHeight, c.imageWidth, c.imageHeight);
        else
            std::printf("%s and %s: %llu of %llu pixels differ, largest channel difference %d\n",
                        texture.c_str(), image.c_str(),
                        static_cast<unsigned long long>(c.differingPixels),
                        static_cast<unsigned long long>(std::uint64_t(c.textureWidth) *
                                                        std::uint64_t(c.textureHeight)),
                        c.largestDifference);
    }
    return c.SamePicture() ? 0 : 1;
}

int Run(const std::vector<std::string>& args)
{
    Options options;
    try {
        options = ParseCommandLine(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tqxconv: %s\n%s\n", e.what(), kUsageHint);
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", kVersionText);
        return 0;
    }
    if (options.check)
        return RunCheck(options);
    const std::vector<Job> jobs = PlanJobs(options);
    return RunBatch(options, jobs) ? 0 : 1;
}

} // namespace

} // namespace tqxconv

int main(int argc, char** argv)
{
    try {
        return tqxconv::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqxconv: %s\n", e.what());
        return 1;
    }
}
