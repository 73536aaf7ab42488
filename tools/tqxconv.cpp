// tqxconv: converts .tqx textures into 24-bit BMP or PNG files and BMP or PNG files into textures,
// many at once, and compares a texture with an image.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BatchJob.h"
#include "BatchPlan.h"
#include "CommandLine.h"
#include "Conversion.h"
#include "ProgressBar.h"
#include "QuotedName.h"
#include "FileError.h"

namespace tqxconv {

namespace {

unsigned WorkerCount(const Options& options, std::size_t jobCount)
{
    unsigned workers = options.jobs;
    if (workers == 0)
        workers = DefaultJobs(std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>(workers, jobCount));
}

// Prints one finished job, every name in it quoted by QuotedName. Returns false if it failed.
bool Report(const Options& options, const Job& job, const Result& result)
{
    const std::string input = QuotedPath(job.input);
    if (!result.ok) {
        const std::string message = QuotePathsIn(result.text, {job.input, job.output, job.otherInput});
        std::fflush(stdout);
        std::fprintf(stderr, "tqxconv: %s: %s\n", input.c_str(), message.c_str());
        return false;
    }
    if (options.info)
        std::printf("%s: %s\n", input.c_str(), result.text.c_str());
    else if (!options.quiet)
        std::printf("%s -> %s\n", input.c_str(), QuotedPath(job.output).c_str());
    return true;
}

// A run of jobs shared by the workers. Each worker takes the next job index and stores its result
// in that job's slot. Results are printed in job order by whichever worker finds the next one in
// order ready; while one worker prints, the others only store theirs, and it picks them up before
// it stops printing. No thread waits just to report.
class Batch {
public:
    Batch(const Options& options, const std::vector<Job>& jobs)
        : options_(options), jobs_(jobs), results_(jobs.size()), finished_(jobs.size(), 0),
          bar_(stderr, jobs.size(),
               !options.quiet && !options.info && jobs.size() > 1 && IsTerminal(stderr))
    {
    }

    void Work(OutputFolders& folders)
    {
        for (;;) {
            const std::size_t i = next_.fetch_add(1);
            if (i >= jobs_.size())
                return;
            Finish(i, RunJob(options_, jobs_[i], folders));
        }
    }

    // Once every worker has returned: true if all jobs succeeded.
    bool AllOk()
    {
        bar_.Clear();
        return allOk_;
    }

private:
    void Finish(std::size_t index, Result result)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        results_[index] = std::move(result);
        finished_[index] = 1;
        ++completed_;
        if (printing_)
            return; // the worker that is printing reports this one too
        printing_ = true;
        for (;;) {
            std::vector<std::pair<std::size_t, Result>> ready;
            for (; reported_ < jobs_.size() && finished_[reported_]; ++reported_)
                ready.emplace_back(reported_, std::move(results_[reported_]));
            const std::size_t completed = completed_;
            if (ready.empty() && completed == shownCompleted_)
                break;
            lock.unlock();
            // Only the printing worker gets here, so allOk_, shownCompleted_ and the bar are its own.
            if (!ready.empty())
                bar_.Clear();
            for (const auto& [i, r] : ready)
                allOk_ = Report(options_, jobs_[i], r) && allOk_;
            std::fflush(stdout);
            bar_.Show(completed);
            shownCompleted_ = completed;
            lock.lock();
        }
        printing_ = false;
    }

    const Options& options_;
    const std::vector<Job>& jobs_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::vector<Result> results_;  // guarded by mutex_
    std::vector<char> finished_;   // guarded by mutex_
    std::size_t completed_ = 0;    // guarded by mutex_
    std::size_t reported_ = 0;     // guarded by mutex_
    bool printing_ = false;        // guarded by mutex_
    // Used only by the worker that is printing (printing_ hands them from one to the next).
    ProgressBar bar_;
    std::size_t shownCompleted_ = 0;
    bool allOk_ = true;
};

// Runs every job, the calling thread being one of the workers. Returns true if all succeeded.
bool RunBatch(const Options& options, const std::vector<Job>& jobs)
{
    Batch batch(options, jobs);
    OutputFolders folders;
    {
        std::vector<std::jthread> others;
        const unsigned count = WorkerCount(options, jobs.size());
        for (unsigned w = 1; w < count; ++w)
            others.emplace_back([&] { batch.Work(folders); });
        batch.Work(folders);
    } // joins the other workers
    return batch.AllOk();
}

// --check: one line on standard output; exit 0 only for the same picture.
int RunCheck(const Options& options)
{
    const std::string texture = QuotedPath(options.paths[0]);
    const std::string image = QuotedPath(options.paths[1]);
    Comparison c;
    try {
        c = CompareWithImage(options.paths[0], options.paths[1]);
    } catch (const CompareError& e) {
        std::fprintf(stderr, "tqxconv: %s: %s\n", QuotedPath(e.File()).c_str(),
                     QuotePathsIn(e.what(), {e.File()}).c_str());
        return 1;
    }
    if (!options.quiet) {
        if (!c.SameSize())
            std::printf("%s and %s: sizes differ, %d x %d and %d x %d\n", texture.c_str(),
                        image.c_str(), c.textureWidth, c.textureHeight, c.imageWidth, c.imageHeight);
        else
            std::printf("%s and %s: %llu of %llu pixels differ, largest channel difference %d, %s\n",
                        texture.c_str(), image.c_str(),
                        static_cast<unsigned long long>(c.differingPixels),
                        static_cast<unsigned long long>(std::uint64_t(c.textureWidth) *
                                                        std::uint64_t(c.textureHeight)),
                        c.largestDifference, tqx::PsnrText(c).c_str());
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
