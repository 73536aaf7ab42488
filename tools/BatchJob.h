#pragma once

// One planned job run as the options say: a conversion, an encoding or --info. tqxconv's workers
// and the viewer's folder conversion run their jobs here, so both give the same results and
// messages.

#include <string>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "Conversion.h"

namespace tqxconv {

struct Result {
    bool ok = false;
    std::string text; // the description with --info, the error message on failure
};

// Never throws: a failure is the result's message (the planner's own error, if the job has one).
Result RunJob(const Options& options, const Job& job, OutputFolders& folders);

} // namespace tqxconv
