#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PictureFile.h"
#include "TextureFormat.h"
#include "Version.h"

namespace tqxconv {

// A command line that cannot be run; what() is the one-line reason, printed before the hint.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Largest -j value accepted; more workers than this only add contention.
inline constexpr unsigned kMaxJobs = 256;

// Most workers without -j: past four, the workers mostly wait for one another's file creations and
// renames, and a batch of small files gets slower.
inline constexpr unsigned kDefaultJobsAtMost = 4;

// The worker count without -j on a machine of `cores` cores (0: unknown): one per core, at most
// kDefaultJobsAtMost.
unsigned DefaultJobs(unsigned cores);

struct Options {
    std::vector<std::filesystem::path> paths;
    std::optional<std::filesystem::path> outputFile; // -o
    std::optional<std::filesystem::path> outputDir;  // -d
    bool recurse = false;   // -r
    bool followLinks = false; // -L: -r also descends into symbolically linked folders
    bool overwrite = false; // -y
    bool info = false;      // --info
    bool quiet = false;     // -q
    bool help = false;      // --help
    bool version = false;   // --version
    unsigned jobs = 0;      // -j; 0 means DefaultJobs
    std::optional<tqx::TChannelBits> encode; // --encode LAYOUT: BMP and PNG files into textures
    bool version0 = false;                   // --version0: encode as version 0
    bool dither = false;                     // --dither: encode with error diffusion
    tqx::PictureFormat format = tqx::PictureFormat::Bmp; // --format, when decoding
    bool noAlpha = false;                    // --no-alpha: PNG outputs as RGB, without alpha
    int pngLevel = tqx::kDefaultPngLevel;    // --png-level: how hard PNG outputs are compressed
    bool check = false;                      // --check TEXTURE IMAGE
};

// Parses the arguments after the program name. Options and paths may come in any order; "--" ends
// the options. Short options may be grouped ("-ry") and take their value attached or as the next
// argument ("-j4", "-j 4"); long options with a value take it as the next argument or after '='
// ("--encode 5-6-5-0", "--encode=5-6-5-0"). Throws UsageError.
Options ParseCommandLine(const std::vector<std::string>& args);

std::string HelpText();

inline constexpr const char* kVersionText = "tqxconv " TQX_VERSION;
inline constexpr const char* kUsageHint = "Try 'tqxconv --help'.";

} // namespace tqxconv
