// The gdk-pixbuf loader of .tqx textures (libpixbufloader-tqx.so), through which GTK programs and
// everything else built on gdk-pixbuf open textures.
//
// gdk-pixbuf hands a loader the file in pieces of any size (load_increment), or the open file
// (load, which reads it in pieces itself, up to the texture's length and not a byte further). The
// pieces go to tqx::TextureStream (TextureStream.h), which keeps no more than a row of them: the
// picture is made as a GdkPixbuf and handed to the caller (prepared) once the head and the
// descriptor are in, each band of rows is told (updated) as it is made, and the whole picture again
// when the alpha rule makes it opaque, so the picture is whole once the texture's bytes are in,
// whatever follows them. Nothing is written anywhere. The picture is at the size the caller asked
// for when that is smaller, with alpha where the layout has alpha bits.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "FileError.h"
#include "TextureSignature.h"
#include "TextureStream.h"
#include "TextureWords.h"

namespace {

// Bytes read at a time from an open file.
constexpr std::size_t kFileChunk = 64 * 1024;

// The loader's one table of errors: each kind of fault as the GdkPixbufError that says it.
GdkPixbufError PixbufErrorOf(tqx::ErrorCode code)
{
    switch (code) {
    case tqx::ErrorCode::NotEnoughMemory:
        return GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    case tqx::ErrorCode::UnsupportedVersion:
    case tqx::ErrorCode::UnsupportedPicture:
        return GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
    case tqx::ErrorCode::StreamRead:
    case tqx::ErrorCode::PictureSize:
    case tqx::ErrorCode::InvalidPicture:
        return GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    case tqx::ErrorCode::UnsupportedLayout:
        return GDK_PIXBUF_ERROR_UNSUPPORTED_OPERATION;
    case tqx::ErrorCode::CannotOpen:
    case tqx::ErrorCode::CannotCreate:
    case tqx::ErrorCode::CannotWrite:
    case tqx::ErrorCode::OutputExists:
        break;
    }
    return GDK_PIXBUF_ERROR_FAILED;
}

// A failed load: its code and the user's message.
struct Failure {
    GdkPixbufError Code = GDK_PIXBUF_ERROR_FAILED;
    std::string Message;
};

// The failure of the exception being handled (called inside a catch block).
Failure CurrentFailure()
{
    try {
        throw;
    } catch (const tqx::FileError& e) {
        return {PixbufErrorOf(e.Code()), e.what()};
    } catch (const std::exception& e) {
        return {GDK_PIXBUF_ERROR_FAILED, e.what()};
    }
}

bool Fail(GError** error, const Failure& failure)
{
    g_set_error_literal(error, GDK_PIXBUF_ERROR, failure.Code, failure.Message.c_str());
    return false;
}

// One load in progress: the GdkPixbuf glue of a tqx::TextureStream, which decodes the pieces.
class Load final : public tqx::StreamPicture {
public:
    Load(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
         GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData)
        : sizeFunc_(sizeFunc), preparedFunc_(preparedFunc), updatedFunc_(updatedFunc), userData_(userData)
    {
    }
    ~Load() override
    {
        if (pixbuf_ != nullptr)
            g_object_unref(pixbuf_);
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    // The bytes the stream has, when that is known before they come (a regular file).
    void SetKnownSize(std::uint64_t size) { stream_.SetKnownSize(size); }
    // Bytes still to come before the texture is whole, so a caller that reads a file stops there.
    std::uint64_t Missing() const { return stream_.Missing(); }

    // The picture, made once the head and the descriptor are in (null before, and when the caller
    // wanted the size only).
    GdkPixbuf* Picture() const { return pixbuf_; }

    bool Append(const guchar* data, guint size, GError** error)
    {
        try {
            stream_.Append(data, size);
            return true;
        } catch (const std::exception&) {
            return Fail(error, CurrentFailure());
        }
    }

    // The stream has ended: whether it held the whole texture. The picture is already complete.
    bool Finish(GError** error)
    {
        try {
            stream_.Finish();
            return true;
        } catch (const std::exception&) {
            return Fail(error, CurrentFailure());
        }
    }

private:
    tqx::PictureSize Wanted(tqx::PictureSize full, const tqx::TChannelBits&) override
    {
        tqx::PictureSize size = full;
        if (sizeFunc_ != nullptr)
            sizeFunc_(&size.Width, &size.Height, userData_);
        return size; // a larger size is left to gdk-pixbuf, which scales what the loader made
    }

    tqx::PictureTarget Allocate(tqx::PictureSize size, const tqx::TChannelBits& bits) override
    {
        const bool alpha = tqx::HasAlpha(bits);
        pixbuf_ = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, size.Width, size.Height);
        if (pixbuf_ == nullptr)
            return {};
        // Rows not yet come are shown as transparent black, not as whatever the memory held.
        gdk_pixbuf_fill(pixbuf_, 0);
        return {gdk_pixbuf_get_pixels(pixbuf_), gdk_pixbuf_get_rowstride(pixbuf_),
                alpha ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb};
    }

    void Prepared() override
    {
        if (preparedFunc_ != nullptr)
            preparedFunc_(pixbuf_, nullptr, userData_);
    }

    void Updated(tqx::RowBand band) override
    {
        if (updatedFunc_ != nullptr)
            updatedFunc_(pixbuf_, 0, band.Top, gdk_pixbuf_get_width(pixbuf_), band.Count, userData_);
    }

    GdkPixbufModuleSizeFunc sizeFunc_;
    GdkPixbufModulePreparedFunc preparedFunc_;
    GdkPixbufModuleUpdatedFunc updatedFunc_;
    gpointer userData_;
    GdkPixbuf* pixbuf_ = nullptr;
    tqx::TextureStream stream_{*this};
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError**)
{
    return new Load(sizeFunc, preparedFunc, updatedFunc, userData);
}

gboolean LoadIncrement(gpointer context, const guchar* data, guint size, GError** error)
{
    return static_cast<Load*>(context)->Append(data, size, error);
}

gboolean StopLoad(gpointer context, GError** error)
{
    const std::unique_ptr<Load> load(static_cast<Load*>(context));
    return load->Finish(error);
}

// The whole file at once: read in pieces up to the texture's length and not a byte further, so a
// file that never ends (a device, a FIFO) is not read for ever.
GdkPixbuf* LoadFile(FILE* file, GError** error)
{
    Load load(nullptr, nullptr, nullptr, nullptr);
    struct stat status {};
    const off_t at = ftello(file);
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && at >= 0 && status.st_size >= at)
        load.SetKnownSize(std::uint64_t(status.st_size - at));
    std::vector<guchar> chunk(kFileChunk);
    while (load.Missing() > 0) {
        const std::size_t got =
            std::fread(chunk.data(), 1, std::size_t(std::min<std::uint64_t>(chunk.size(), load.Missing())), file);
        if (got == 0)
            break;
        if (!load.Append(chunk.data(), static_cast<guint>(got), error))
            return nullptr;
    }
    if (!load.Finish(error))
        return nullptr;
    // Finished with no size asked for, so the picture was made.
    return GDK_PIXBUF(g_object_ref(load.Picture()));
}

// The signature made from the one recognition rule (tqx::PixbufPatterns, TextureSignature.h), made
// once and kept as long as the module is loaded; gdk-pixbuf keeps pointers into it.
GdkPixbufModulePattern* Signature()
{
    static const std::vector<tqx::TPixbufPattern> patterns = tqx::PixbufPatterns();
    static std::vector<GdkPixbufModulePattern> signature = [] {
        std::vector<GdkPixbufModulePattern> made;
        for (const tqx::TPixbufPattern& pattern : patterns)
            made.push_back({const_cast<char*>(pattern.Prefix.c_str()), const_cast<char*>(pattern.Mask.c_str()),
                            pattern.Relevance});
        made.push_back({nullptr, nullptr, 0});
        return made;
    }();
    return signature.data();
}

const gchar* mimeTypes[] = {"image/x-tqx", nullptr};
const gchar* extensions[] = {"tqx", nullptr};

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    module->load = LoadFile;
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    info->name = const_cast<gchar*>("tqx");
    info->signature = Signature();
    info->description = const_cast<gchar*>("TQX game texture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // extern "C"
