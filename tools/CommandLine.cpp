#include "CommandLine.h"

#include <algorithm>

#include "FileError.h"
#include "TextureWriter.h"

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

tqx::TChannelBits ParseEncodeLayout(const std::string& text)
{
    try {
        return tqx::ParseLayout(text);
    } catch (const tqx::FileError& e) {
        throw UsageError(e.what());
    }
}

tqx::PictureFormat ParseFormat(const std::string& text)
{
    if (text == "bmp")
        return tqx::PictureFormat::Bmp;
    if (text == "png")
        return tqx::PictureFormat::Png;
    throw UsageError("--format needs bmp or png, not '" + text + "'");
}

int ParsePngLevel(const std::string& text)
{
    if (text.size() == 1 && text[0] >= '0' + tqx::kFastestPngLevel && text[0] <= '0' + tqx::kSmallestPngLevel)
        return text[0] - '0';
    throw UsageError("--png-level needs " + std::to_string(tqx::kFastestPngLevel) + " (fastest) to " +
                     std::to_string(tqx::kSmallestPngLevel) + " (smallest), not '" + text + "'");
}

} // namespace

unsigned DefaultJobs(unsigned cores)
{
    return std::clamp(cores, 1u, kDefaultJobsAtMost);
}

Options ParseCommandLine(const std::vector<std::string>& args)
{
    Options options;
    bool optionsEnded = false;
    bool formatGiven = false;
    bool pngLevelGiven = false;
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
            // --encode, --format and --png-level take a value, attached with '=' or as the next
            // argument.
            const std::string name = arg.substr(0, arg.find('='));
            if (name == "--encode" || name == "--format" || name == "--png-level") {
                std::string value;
                if (name.size() < arg.size())
                    value = arg.substr(name.size() + 1);
                else if (i + 1 < args.size())
                    value = args[++i];
                else
                    throw UsageError("option '" + name + "' needs a value");
                if (name == "--encode") {
                    options.encode = ParseEncodeLayout(value);
                } else if (name == "--png-level") {
                    options.pngLevel = ParsePngLevel(value);
                    pngLevelGiven = true;
                } else {
                    options.format = ParseFormat(value);
                    formatGiven = true;
                }
                continue;
            }
            if (arg == "--help")
                options.help = true;
            else if (arg == "--version")
                options.version = true;
            else if (arg == "--info")
                options.info = true;
            else if (arg == "--version0")
                options.version0 = true;
            else if (arg == "--dither")
                options.dither = true;
            else if (arg == "--check")
                options.check = true;
            else if (arg == "--no-alpha")
                options.noAlpha = true;
            else
                throw UsageError("unknown option '" + arg + "'");
            continue;
        }
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const char c = arg[k];
            switch (c) {
            case 'r': options.recurse = true; continue;
            case 'L': options.followLinks = true; continue;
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
    if (pngLevelGiven && options.format != tqx::PictureFormat::Png)
        throw UsageError("--png-level needs --format png");
    if (options.check) {
        if (options.outputFile || options.outputDir || options.recurse || options.followLinks || options.info ||
            options.encode || options.version0 || options.dither || formatGiven || options.noAlpha)
            throw UsageError("--check cannot be used with -o, -d, -r, -L, --info, --encode, --version0, "
                             "--dither, --format or --no-alpha");
        if (options.paths.size() != 2)
            throw UsageError("--check needs a texture and an image: --check FILE.tqx IMAGE");
        return options;
    }
    if (options.paths.empty())
        throw UsageError("no input files");
    if (options.followLinks && !options.recurse)
        throw UsageError("-L needs -r");
    if (options.version0 && !options.encode)
        throw UsageError("--version0 needs --encode");
    if (options.dither && !options.encode)
        throw UsageError("--dither needs --encode");
    if (options.encode && options.info)
        throw UsageError("--info cannot be used with --encode");
    if (options.noAlpha && (options.encode || options.info))
        throw UsageError("--no-alpha is for decoding: it cannot be used with --encode or --info");
    if (options.encode && formatGiven)
        throw UsageError("--format cannot be used with --encode: encoding always writes .tqx files");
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
           "       tqxconv --encode LAYOUT [options] PATH...\n"
           "       tqxconv --check FILE.tqx IMAGE\n"
           "Converts .tqx textures into 24-bit BMP (or PNG) files. Each X.tqx becomes X.bmp beside\n"
           "it (a name without an extension gets .bmp appended). A PNG of a texture whose layout\n"
           "has alpha bits carries them as its alpha (RGBA). With --encode, converts BMP files\n"
           "(paletted, RLE, 16-, 24- and 32-bit) and PNG files into textures the same way: X.bmp\n"
           "becomes X.tqx.\n"
           "\n"
           "Options:\n"
           "  -o FILE    write the output to FILE (one input file only)\n"
           "  -d DIR     write the outputs into DIR, which is created if missing; with -r the\n"
           "             sub-folders below each folder named are mirrored inside DIR\n"
           "  -r         descend into folders and convert every file whose extension,\n"
           "             upper-cased, is .TQX (with --encode: .BMP or .PNG). As with find and\n"
           "             cp -r, a symbolic link to a folder found inside is not followed (one\n"
           "             named on the command line is), so nothing is written outside the\n"
           "             folders named or DIR\n"
           "  -L         with -r: follow symbolic links to folders too; each real folder is\n"
           "             visited once, so links that lead back up the tree cannot loop\n"
           "  -y         overwrite existing output files (without it an existing file is an\n"
           "             error for that input and is left untouched)\n"
           "  -j N       convert N files at once (default: the number of cores, at most 4)\n"
           "  --format F write F files when decoding: bmp (the default) or png\n"
           "  --png-level N\n"
           "             with --format png: compress from 1 (the fastest, the default) to 9\n"
           "             (the smallest file, several times slower); the pixels are the same\n"
           "  --no-alpha write PNG files as RGB even where the layout has alpha bits (BMP files\n"
           "             are always 24-bit). Without it a PNG takes the alpha bits scaled to\n"
           "             0-255, unless every pixel's alpha bits are 0: such a texture is taken\n"
           "             as opaque, as other programs show it, and its PNG is RGB\n"
           "  --encode LAYOUT\n"
           "             encode BMP and PNG files into .tqx textures of LAYOUT, given as R-G-B-A\n"
           "             bit counts of 0 to 8 adding up to 16: 5-6-5-0, 5-5-5-1, 4-4-4-4, ...\n"
           "             Each channel keeps its top bits; alpha bits take the picture's alpha\n"
           "             (all set where it has none). PNG samples are taken as stored: no\n"
           "             gamma, chromaticity, sRGB or ICC chunk changes a pixel, and 16-bit\n"
           "             samples keep their own top bits\n"
           "  --dither   with --encode: spread each channel's rounding error to the pixels\n"
           "             around it (Floyd-Steinberg), so gradients show no bands\n"
           "  --version0 with --encode: write version 0 textures (without an extra block)\n"
           "             instead of version 1\n"
           "  --check    compare the picture of FILE.tqx with the BMP or PNG file IMAGE pixel\n"
           "             by pixel, in red, green and blue as the texture decodes; prints\n"
           "             'FILE.tqx and IMAGE: N of M pixels differ, largest channel difference D,\n"
           "             PSNR P dB', P the peak signal-to-noise ratio of red, green and blue\n"
           "             ('PSNR infinite' for the same picture), or that the sizes differ, and\n"
           "             exits 0 only for the same picture\n"
           "  --info     print 'PATH: W x H, 16-bit (R-G-B-A), version V' per texture and\n"
           "             convert nothing\n"
           "  -q         quiet: no per-file lines and no progress bar, only errors\n"
           "  --help     show this help and exit\n"
           "  --version  show the version and exit\n"
           "\n"
           "Each converted file is reported on standard output as 'PATH -> OUT', in the order\n"
           "the inputs were named (folders in name order), whatever -j is. Errors go to\n"
           "standard error as 'tqxconv: PATH: MESSAGE'; a failed input writes nothing and\n"
           "never stops the others. A name with a space, a control character or another\n"
           "character special to the shell is quoted as 'ls' quotes it (a line break as\n"
           "'a'$'\\n''b.tqx'), so each line names one file. A progress bar is drawn on\n"
           "standard error when it is a terminal and more than one file is converted.\n"
           "\n"
           "Exit status: 0 if every input was converted (with --check: the same picture),\n"
           "1 if any failed (with --check: the pictures differ), 2 on a usage error.\n";
}

} // namespace tqxconv
