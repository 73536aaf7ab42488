#include "BatchPlan.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "PictureFile.h"
#include "FileError.h"

namespace fs = std::filesystem;

namespace tqxconv {

namespace {

#ifdef _WIN32
char UpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
#endif

// Two paths that name the same file lexically give the same key. Windows file names ignore case.
std::string PathKey(const fs::path& path)
{
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec)
        full = path;
    std::string key = tqx::PathText(full.lexically_normal());
#ifdef _WIN32
    std::transform(key.begin(), key.end(), key.begin(), UpperAscii);
#endif
    return key;
}

class Planner {
public:
    explicit Planner(const Options& options) : options_(options) {}

    std::vector<Job> Run()
    {
        for (const fs::path& path : options_.paths) {
            std::error_code ec;
            if (!fs::is_directory(path, ec)) {
                AddFile(path, {});
            } else if (options_.recurse) {
                Walk(path, {});
            } else {
                Refuse(path, std::string("Is a folder; use -r to convert the ") +
                                 (options_.encode ? "images" : "textures") + " in it");
            }
        }
        return RemoveClashes();
    }

private:
    void AddFile(const fs::path& input, const fs::path& relative)
    {
        Job job;
        job.input = input;
        if (!options_.info) {
            job.output = OutputPath(options_, input, relative);
            job.makeFolders = options_.outputDir.has_value();
        }
        jobs_.push_back(std::move(job));
    }

    // A job that failed while the run was planned.
    void Refuse(const fs::path& input, std::string error)
    {
        Job job;
        job.input = input;
        job.error = std::move(error);
        jobs_.push_back(std::move(job));
    }

    void FolderError(const fs::path& folder, const std::error_code& reason)
    {
        Refuse(folder, "Cannot open folder " + tqx::PathText(folder) + ": " + tqx::ReasonOf(reason));
    }

    void Walk(const fs::path& folder, const fs::path& relative)
    {
        std::error_code ec;
        const fs::path real = fs::canonical(folder, ec);
        if (ec)
            return FolderError(folder, ec);
        if (!visited_.insert(real).second)
            return;

        struct Entry {
            fs::path name;
            bool isFolder;
        };
        std::vector<Entry> entries;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return FolderError(folder, ec);
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            const bool isFolder = it->is_directory(typeError); // through a symbolic link too
            // A linked folder is skipped unless -L, as find and cp -r do: its files, and the
            // outputs beside them, lie outside the tree.
            if (isFolder && !options_.followLinks && it->is_symlink(typeError))
                continue;
            fs::path name = it->path().filename();
            if (isFolder || HasInputExtension(options_, name))
                entries.push_back({std::move(name), isFolder});
        }
        if (ec)
            FolderError(folder, ec);
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.name.native() < b.name.native(); });
        for (const Entry& entry : entries) {
            if (entry.isFolder)
                Walk(folder / entry.name, relative / entry.name);
            else
                AddFile(folder / entry.name, relative / entry.name);
        }
    }

    std::vector<Job> RemoveClashes()
    {
        std::vector<Job> kept;
        std::set<std::string> inputs;
        std::map<std::string, fs::path> outputOwners;
        for (Job& job : jobs_) {
            if (job.error.empty() && !inputs.insert(PathKey(job.input)).second)
                continue;
            if (job.error.empty() && !job.output.empty()) {
                const auto [owner, fresh] = outputOwners.emplace(PathKey(job.output), job.input);
                std::error_code ec;
                if (!fresh) {
                    job.error = "Output " + tqx::PathText(job.output) + " is also the output of " +
                                tqx::PathText(owner->second);
                    job.otherInput = owner->second;
                }
                else if (fs::equivalent(job.input, job.output, ec))
                    job.error = "Output " + tqx::PathText(job.output) + " is the input file itself";
            }
            kept.push_back(std::move(job));
        }
        return kept;
    }

    const Options& options_;
    std::vector<Job> jobs_;
    std::set<fs::path> visited_;
};

} // namespace

bool HasTextureExtension(const fs::path& path)
{
    return tqx::KindOf(path) == tqx::PictureKind::Texture;
}

bool HasInputExtension(const Options& options, const fs::path& path)
{
    if (!options.encode)
        return HasTextureExtension(path);
    return tqx::KindOf(path) == tqx::PictureKind::Bitmap || tqx::PictureFormatForName(path) == tqx::PictureFormat::Png;
}

const char* OutputExtension(const Options& options)
{
    if (options.encode)
        return ".tqx";
    return tqx::ExtensionOf(options.format);
}

fs::path OutputPath(const Options& options, const fs::path& input, const fs::path& relative)
{
    if (options.outputFile)
        return *options.outputFile;
    fs::path output = input;
    if (options.outputDir)
        output = *options.outputDir / (relative.empty() ? input.filename() : relative);
    return tqx::OutputName(output, OutputExtension(options));
}

std::vector<Job> PlanJobs(const Options& options)
{
    return Planner(options).Run();
}

} // namespace tqxconv
