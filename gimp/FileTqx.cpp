// file-tqx, the GIMP 2.10 plug-in for .tqx textures: a load procedure (by the extension and by the
// head of versions 0 and 1), its thumbnail procedure (the Open dialog's preview) and an export
// procedure. Export asks for its options in a dialog only when run interactively; otherwise they are
// its parameters, so batch scripts convert folders, and those not given are the image's own or the
// last used (GIMP's generic gimp-file-save gives none).

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include <exception>
#include <optional>
#include <string>

#include "ExportDialog.h"
#include "ExportOptions.h"
#include "FileError.h"
#include "FileTqx.h"
#include "TextureImage.h"
#include "TextureSignature.h"

namespace {

using namespace tqxgimp;

GimpParamDef Param(GimpPDBArgType type, const char* name, const char* description)
{
    return GimpParamDef{type, const_cast<gchar*>(name), const_cast<gchar*>(description)};
}

void Query()
{
    const GimpParamDef loadArgs[] = {
        Param(GIMP_PDB_INT32, "run-mode", "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1) }"),
        Param(GIMP_PDB_STRING, "filename", "The name of the file to load"),
        Param(GIMP_PDB_STRING, "raw-filename", "The name entered"),
    };
    const GimpParamDef loadReturns[] = {
        Param(GIMP_PDB_IMAGE, "image", "Output image"),
    };
    const GimpParamDef thumbArgs[] = {
        Param(GIMP_PDB_STRING, "filename", "The name of the file to load"),
        Param(GIMP_PDB_INT32, "thumb-size", "The longest side of the thumbnail wanted"),
    };
    const GimpParamDef thumbReturns[] = {
        Param(GIMP_PDB_IMAGE, "image", "Thumbnail image"),
        Param(GIMP_PDB_INT32, "image-width", "Width of the full-sized image"),
        Param(GIMP_PDB_INT32, "image-height", "Height of the full-sized image"),
        Param(GIMP_PDB_INT32, "image-type", "Type of the full-sized image { RGB-IMAGE (0), RGBA-IMAGE (1) }"),
        Param(GIMP_PDB_INT32, "num-layers", "Layers of the full-sized image"),
    };
    const GimpParamDef saveArgs[] = {
        Param(GIMP_PDB_INT32, "run-mode",
              "The run mode { RUN-INTERACTIVE (0), RUN-NONINTERACTIVE (1), RUN-WITH-LAST-VALS (2) }"),
        Param(GIMP_PDB_IMAGE, "image", "Input image"),
        Param(GIMP_PDB_DRAWABLE, "drawable", "Drawable to export"),
        Param(GIMP_PDB_STRING, "filename", "The name of the file to export the image in"),
        Param(GIMP_PDB_STRING, "raw-filename", "The name entered"),
        Param(GIMP_PDB_STRING, "layout",
              "Bits of red, green, blue and alpha as R-G-B-A: 5-6-5-0, 5-5-5-1, 4-4-4-4, ...; empty (or not "
              "given) for the image's own options, those of the texture it was loaded from or last exported "
              "as, else the last used, else 5-6-5-0 (dither and version are then taken with it)"),
        Param(GIMP_PDB_INT32, "dither",
              "Spread each channel's rounding error (Floyd-Steinberg) { FALSE (0), TRUE (1) }; not given: as remembered"),
        Param(GIMP_PDB_INT32, "version", "The file's version { 0, 1 }; not given: as remembered"),
    };

    gimp_install_procedure(kLoadProc, "Loads .tqx textures",
                           "Loads a .tqx texture as an RGB image, RGBA where its layout has alpha.",
                           "The TQX Viewer developers", "The TQX Viewer developers", "2026", "TQX texture",
                           nullptr, GIMP_PLUGIN, G_N_ELEMENTS(loadArgs), G_N_ELEMENTS(loadReturns), loadArgs,
                           loadReturns);
    gimp_register_file_handler_mime(kLoadProc, "image/x-tqx");
    // The one recognition rule in GIMP's magic (tqx::GimpMagic, TextureSignature.h).
    const std::string magics = tqx::GimpMagic();
    gimp_register_magic_load_handler(kLoadProc, "tqx", "", magics.c_str());

    gimp_install_procedure(kLoadThumbProc, "Loads a thumbnail of a .tqx texture",
                           "Loads a texture's picture scaled down to fit the size given (box means of every "
                           "texel), RGBA where it carries alpha.",
                           "The TQX Viewer developers", "The TQX Viewer developers", "2026", nullptr, nullptr,
                           GIMP_PLUGIN, G_N_ELEMENTS(thumbArgs), G_N_ELEMENTS(thumbReturns), thumbArgs,
                           thumbReturns);
    gimp_register_thumbnail_loader(kLoadProc, kLoadThumbProc);

    gimp_install_procedure(kSaveProc, "Exports .tqx textures",
                           "Exports the drawable as a .tqx texture of 16-bit pixels in the layout given; "
                           "each channel keeps its top bits, alpha bits take the drawable's alpha.",
                           "The TQX Viewer developers", "The TQX Viewer developers", "2026", "TQX texture",
                           "RGB*, GRAY*, INDEXED*", GIMP_PLUGIN, G_N_ELEMENTS(saveArgs), 0, saveArgs, nullptr);
    gimp_register_file_handler_mime(kSaveProc, "image/x-tqx");
    gimp_register_save_handler(kSaveProc, "tqx", "");
}

// The one table from a fault of a load or an export to what GIMP is told: the status, and the
// fault's own text as the message. A layout refused is a fault of the parameters given; every other
// fault lies in the file, the image or the system (a version outside 0..1 asked for is refused with
// the parameters, by CheckOptions, before any writing).
GimpPDBStatusType Refusal(const std::exception& fault, std::string& message)
{
    message = fault.what();
    const auto* error = dynamic_cast<const tqx::FileError*>(&fault);
    if (error == nullptr)
        return GIMP_PDB_EXECUTION_ERROR; // std::bad_alloc and the like
    switch (error->Code()) {
    case tqx::ErrorCode::UnsupportedLayout:
        return GIMP_PDB_CALLING_ERROR;
    case tqx::ErrorCode::CannotOpen:
    case tqx::ErrorCode::CannotCreate:
    case tqx::ErrorCode::CannotWrite:
    case tqx::ErrorCode::OutputExists:
    case tqx::ErrorCode::StreamRead:
    case tqx::ErrorCode::UnsupportedVersion:
    case tqx::ErrorCode::PictureSize:
    case tqx::ErrorCode::NotEnoughMemory:
    case tqx::ErrorCode::InvalidPicture:
    case tqx::ErrorCode::UnsupportedPicture:
        return GIMP_PDB_EXECUTION_ERROR;
    }
    return GIMP_PDB_EXECUTION_ERROR;
}

// Fills `options` as the run mode says: what was remembered (RememberedOptions), with the parameters
// given over it when non-interactive, or what the dialog makes of it when interactive. Returns the
// status, and the message when it fails.
GimpPDBStatusType ExportOptionsFor(GimpRunMode mode, gint32 image, gint nparams, const GimpParam* param,
                                   ExportOptions& options, std::string& message)
{
    options = RememberedOptions(image);
    if (mode == GIMP_RUN_NONINTERACTIVE) {
        // GIMP's generic save (gimp-file-save) passes the five standard parameters and fills the
        // rest with their defaults: a null or empty layout, 0 and 0. Without a layout the options
        // are the remembered ones, dithering and version with it: those zeros are nobody's choice.
        const char* layout = nparams > 5 ? param[5].data.d_string : nullptr;
        if (layout != nullptr && *layout != '\0') {
            if (!SetLayout(options, layout)) {
                message = std::string("The layout '") + layout + "' is too long";
                return GIMP_PDB_CALLING_ERROR;
            }
            if (nparams > 6)
                options.Dither = param[6].data.d_int32;
            if (nparams > 7)
                options.Version = param[7].data.d_int32;
        }
        if (const std::optional<std::string> problem = CheckOptions(options)) {
            message = *problem;
            return GIMP_PDB_CALLING_ERROR;
        }
        return GIMP_PDB_SUCCESS;
    }
    if (mode == GIMP_RUN_INTERACTIVE && !RunExportDialog(options))
        return GIMP_PDB_CANCEL;
    return GIMP_PDB_SUCCESS;
}

GimpPDBStatusType Export(gint nparams, const GimpParam* param, std::string& message)
{
    if (nparams < 5) {
        message = "file-tqx-save takes at least 5 parameters";
        return GIMP_PDB_CALLING_ERROR;
    }
    const auto mode = static_cast<GimpRunMode>(param[0].data.d_int32);
    const gint32 original = param[1].data.d_int32;
    gint32 image = original;
    gint32 drawable = param[2].data.d_int32;
    const char* filename = param[3].data.d_string;

    // Interactive exports, and exports again with the last values (the Export to command) where
    // there is a display, flatten what a texture cannot hold as GIMP asks; a batch without a display
    // exports the drawable given, as a non-interactive call does.
    GimpExportReturn exported = GIMP_EXPORT_IGNORE;
    if (mode == GIMP_RUN_INTERACTIVE ||
        (mode == GIMP_RUN_WITH_LAST_VALS && gtk_init_check(nullptr, nullptr))) {
        gimp_ui_init(kPlugInBinary, FALSE);
        exported = gimp_export_image(&image, &drawable, "TQX",
                                     GimpExportCapabilities(GIMP_EXPORT_CAN_HANDLE_RGB | GIMP_EXPORT_CAN_HANDLE_ALPHA));
        if (exported == GIMP_EXPORT_CANCEL)
            return GIMP_PDB_CANCEL;
    }
    ExportOptions options;
    GimpPDBStatusType status = ExportOptionsFor(mode, original, nparams, param, options, message);
    if (status == GIMP_PDB_SUCCESS) {
        try {
            ExportTexture(drawable, filename, options);
            RememberOptions(original, options);
        } catch (const std::exception& e) {
            status = Refusal(e, message);
        }
    }
    if (exported == GIMP_EXPORT_EXPORT)
        gimp_image_delete(image);
    return status;
}

void Run(const gchar* name, gint nparams, const GimpParam* param, gint* nreturnVals, GimpParam** returnVals)
{
    // The values handed back stay alive after Run returns, until GIMP has read them.
    static GimpParam values[6];
    static std::string message;
    message.clear();
    *nreturnVals = 1;
    *returnVals = values;
    values[0].type = GIMP_PDB_STATUS;

    gegl_init(nullptr, nullptr);
    GimpPDBStatusType status = GIMP_PDB_CALLING_ERROR;
    const std::string procedure = name;
    if (procedure == kLoadProc && nparams >= 2 && param[1].data.d_string != nullptr) {
        try {
            const gint32 image = LoadTextureImage(param[1].data.d_string, param[1].data.d_string);
            *nreturnVals = 2;
            values[1].type = GIMP_PDB_IMAGE;
            values[1].data.d_image = image;
            status = GIMP_PDB_SUCCESS;
        } catch (const std::exception& e) {
            status = Refusal(e, message);
        }
    } else if (procedure == kLoadThumbProc && nparams >= 2 && param[0].data.d_string != nullptr &&
               param[1].data.d_int32 >= 1) {
        try {
            const TextureThumbnail thumbnail = LoadTextureThumbnail(param[0].data.d_string, param[1].data.d_int32);
            *nreturnVals = 6;
            values[1].type = GIMP_PDB_IMAGE;
            values[1].data.d_image = thumbnail.Image;
            values[2].type = GIMP_PDB_INT32;
            values[2].data.d_int32 = thumbnail.Width;
            values[3].type = GIMP_PDB_INT32;
            values[3].data.d_int32 = thumbnail.Height;
            values[4].type = GIMP_PDB_INT32;
            values[4].data.d_int32 = thumbnail.Type;
            values[5].type = GIMP_PDB_INT32;
            values[5].data.d_int32 = 1;
            status = GIMP_PDB_SUCCESS;
        } catch (const std::exception& e) {
            status = Refusal(e, message);
        }
    } else if (procedure == kSaveProc) {
        status = Export(nparams, param, message);
    }
    values[0].data.d_status = status;
    if (status != GIMP_PDB_SUCCESS && !message.empty()) {
        *nreturnVals = 2;
        values[1].type = GIMP_PDB_STRING;
        values[1].data.d_string = message.data();
    }
}

} // namespace

const GimpPlugInInfo PLUG_IN_INFO = {nullptr, nullptr, Query, Run};

MAIN()
