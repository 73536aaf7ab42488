#include "CommandLine.h"

namespace tqxconv {

namespace {

unsigned ParseJobs(const std::string& text)
{
    const std::string problem = "-j needs a number of jobs from 1 to " + std::to_string(kMaxJobs) +
                                ", not '" + text + "'";
    if (text.empty() || text.size() > 4)
        throw UsageError(problem);
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            throw UsageError(problem);
        value = value * 10 + unsigned(c - '0');
    }
    if (value < 1 || value > kMaxJobs)
        throw UsageError(problem);
    return value;
}

std::filesystem::path ParsePathValue(char option, const std::string& text)
{
    if (text.empty())
        throw UsageError(std::string("-") + option + " needs a non-empty path");
    return std::filesystem::path(text);
}

} // namespace

Options ParseCommandLine(const std::vector<std::string>& args)
{
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            options.paths.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            if (arg == "--help")
                options.help = true;
            else if (arg == "--version")
                options.version = true;
            else if (arg == "--info")
                options.info = true;
            else
                throw UsageError("unknown option '" + arg + "'");
            continue;
        }
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char c = arg[k];
            switch (c) {
            case 'r': options.recurse = true; continue;
            case 'y': options.overwrite = true; continue;
            case 'q': options.quiet = true; continue;
            case 'o':
            case 'd':
            case 'j': break;
            default: throw UsageError(std::string("unknown option '-") + c + "'");
            }
            // An option with a value takes the rest of this argument, or else the next one.
            std::string value;
            if (k + 1 < arg.size())
                value = arg.substr(k + 1);
            else if (i + 1 < args.size())
                value = args[++i];
            else
                throw UsageError(std::string("option '-") + c + "' needs a value");
            if (c == 'j')
                options.jobs = ParseJobs(value);
            else if (c == 'o')
                options.outputFile = ParsePathValue(c, value);
            else
                options.outputDir = ParsePathValue(c, value);
            break;
        }
    }

    if (options.help || options.version)
        return options;
    if (options.paths.empty())
        throw UsageError("no input files");
    if (options.outputFile) {
        if (options.outputDir)
            throw UsageError("-o and -d cannot be used together");
        if (options.recurse)
            throw UsageError("-o cannot be used with -r");
        if (options.paths.size() != 1)
            throw UsageError("-o needs exactly one input file");
    }
    return options;
}

std::string HelpText()
{
    return "Usage: tqxconv [options] PATH...\n"
           "Converts .tqx textures into 24-bit BMP files. Each X.tqx becomes X.bmp beside it\n"
           "(a name without an extension gets .bmp appended).\n"
           "\n"
           "Options:\n"
           "  -o FILE    write the BMP to FILE (one input file only)\n"
           "  -d DIR     write the BMPs into DIR, which is created if missing; with -r the\n"
           "             sub-folders below each folder named are mirrored inside DIR\n"
           "  -r         descend into folders and convert every file whose extension,\n"
           "             upper-cased, is .TQX (each real folder is visited once)\n"
           "  -y         overwrite existing BMP files (without it an existing file is an\n"
           "             error for that input and is left untouched)\n"
           "  -j N       convert N files at once (default: the number of cores)\n"
           "  --info     print 'PATH: W x H, 16-bit (R-G-B-A), version V' per texture and\n"
           "             convert nothing\n"
           "  -q         quiet: no per-file lines and no progress bar, only errors\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Each converted file is reported on standard output as 'PATH -> OUT', in the order\n"
           "the inputs were named (folders in name order), whatever -j is. Errors go to\n"
           "standard error as 'tqxconv: PATH: MESSAGE'; a failed input writes nothing and\n"
           "never stops the others. A progress bar is drawn on standard error when it is a\n"
           "terminal and more than one file is converted.\n"
           "\n"
           "Exit status: 0 if every input was converted, 1 if any failed, 2 on a usage error.\n";
}

} // namespace tqxconv
