#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "CommandLine.h"

namespace tqxconv {

// One input of a run, in the order it is reported.
struct Job {
    std::filesystem::path input;
    std::filesystem::path output; // empty with --info
    bool makeFolders = false;     // the output lies under -d: create its folder when it is written
    std::string error;            // set when the input failed already while the run was planned
    std::filesystem::path otherInput; // the earlier input whose output this one's clashes with
};

// Turns the paths of the command line into jobs: files as named, folders (with -r) walked
// depth-first in name order. A symbolic link to a folder met on the walk is not followed unless
// followLinks (-L), so without it every input, and every output beside one, lies inside a folder
// named; a folder named is walked even when it is a link. Each real folder is walked once, so with
// -L links that lead back up the tree cannot loop. An output claimed by two different inputs is an error for the later one,
// and an input named twice is converted once.
std::vector<Job> PlanJobs(const Options& options);

// Where the output for `input` goes: -o as given, or the input's name (its path below a folder
// named with -r, under -d) with the extension replaced by OutputExtension, by tqx::OutputName's
// rule (the extension runs from the file name's last "." on, so ".tqx" becomes ".bmp").
// `relative` is the input's path below a folder named with -r (empty for a file named directly).
std::filesystem::path OutputPath(const Options& options, const std::filesystem::path& input,
                                 const std::filesystem::path& relative);

// True if tqx::KindOf takes `path` for a texture (so ".tqx" is one, as in the viewer).
bool HasTextureExtension(const std::filesystem::path& path);

// True if -r takes the file: a texture, or with --encode a bitmap or a ".PNG" (upper-cased), each
// extension from the file name's last "." on.
bool HasInputExtension(const Options& options, const std::filesystem::path& path);

// ".bmp", ".png" with --format png, ".tqx" with --encode.
const char* OutputExtension(const Options& options);

} // namespace tqxconv
