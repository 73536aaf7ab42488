#include "ExportOptions.h"

#include <cstring>
#include <sstream>

#include "FileError.h"
#include "TextureLayout.h"

namespace tqxgimp {

std::optional<std::string> CheckOptions(const ExportOptions& options)
{
    if (std::memchr(options.Layout, '\0', sizeof options.Layout) == nullptr)
        return std::string("The layout is too long");
    try {
        tqx::ParseLayout(options.Layout);
    } catch (const tqx::FileError& e) {
        return std::string(e.what());
    }
    if (options.Dither != 0 && options.Dither != 1)
        return "Dithering must be 0 (off) or 1 (on), not " + std::to_string(options.Dither);
    if (options.Version != 0 && options.Version != 1)
        return "The version must be 0 or 1, not " + std::to_string(options.Version);
    return std::nullopt;
}

bool SetLayout(ExportOptions& options, const std::string& layout)
{
    if (layout.size() >= sizeof options.Layout)
        return false;
    std::memset(options.Layout, 0, sizeof options.Layout);
    std::memcpy(options.Layout, layout.data(), layout.size());
    return true;
}

std::string OptionsText(const ExportOptions& options)
{
    return std::string(options.Layout) + " " + std::to_string(options.Dither) + " " +
           std::to_string(options.Version);
}

std::optional<ExportOptions> ParseOptionsText(const std::string& text)
{
    std::istringstream in(text);
    std::string layout;
    ExportOptions options;
    std::string rest;
    if (!(in >> layout >> options.Dither >> options.Version) || (in >> rest) || !SetLayout(options, layout))
        return std::nullopt;
    if (CheckOptions(options))
        return std::nullopt;
    return options;
}

std::optional<ExportOptions> TextureOptions(const tqx::TChannelBits& bits, std::uint32_t version)
{
    ExportOptions options;
    if (version > 1 || !SetLayout(options, tqx::LayoutText(bits)))
        return std::nullopt;
    options.Version = gint32(version);
    if (CheckOptions(options))
        return std::nullopt;
    return options;
}

ExportOptions RememberedOptions(gint32 image)
{
    ExportOptions options;
    if (gimp_get_data_size(kExportOptionsName) == sizeof(ExportOptions)) {
        ExportOptions last;
        gimp_get_data(kExportOptionsName, &last);
        if (!CheckOptions(last))
            options = last;
    }
    if (GimpParasite* parasite = gimp_image_get_parasite(image, kExportOptionsName)) {
        const auto* data = static_cast<const char*>(gimp_parasite_data(parasite));
        const std::string text(data, gimp_parasite_data_size(parasite));
        gimp_parasite_free(parasite);
        if (const std::optional<ExportOptions> own = ParseOptionsText(text))
            options = *own;
    }
    return options;
}

void KeepImageOptions(gint32 image, const ExportOptions& options)
{
    const std::string text = OptionsText(options);
    GimpParasite* parasite =
        gimp_parasite_new(kExportOptionsName, GIMP_PARASITE_PERSISTENT, static_cast<guint32>(text.size()), text.data());
    gimp_image_attach_parasite(image, parasite);
    gimp_parasite_free(parasite);
}

void RememberOptions(gint32 image, const ExportOptions& options)
{
    gimp_set_data(kExportOptionsName, &options, sizeof options);
    KeepImageOptions(image, options);
}

} // namespace tqxgimp
