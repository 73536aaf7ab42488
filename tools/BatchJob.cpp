#include "BatchJob.h"

#include <exception>

namespace tqxconv {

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
                        options.overwrite, makeFolders, options.dither);
        else
            ConvertTexture(job.input, job.output, options.overwrite, makeFolders, options.format,
                           !options.noAlpha, options.pngLevel);
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

} // namespace tqxconv
