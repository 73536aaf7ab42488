// The gdk-pixbuf loader of .tqx textures (libpixbufloader-tqx.so), through which GTK programs and
// everything else built on gdk-pixbuf open textures.
//
// gdk-pixbuf hands a loader the file in pieces of any size. The pieces go, as they come, into a
// temporary file that the texture library then reads like any texture, so a header split across
// pieces needs no care of its own and memory does not grow with the texture. The picture is made
// when the last piece is in: at the size the caller asked for when that is smaller (only the rows it
// needs are read), with alpha where the layout has alpha bits.

#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include <unistd.h>

#include "ScaledRows.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace {

// One load in progress.
class Load {
public:
    Load(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
         GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData)
        : sizeFunc_(sizeFunc), preparedFunc_(preparedFunc), updatedFunc_(updatedFunc), userData_(userData)
    {
        std::string name = std::string(g_get_tmp_dir()) + "/tqx-pixbuf-XXXXXX";
        fd_ = g_mkstemp(name.data());
        if (fd_ >= 0)
            spool_ = name;
    }
    ~Load()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!spool_.empty())
            unlink(spool_.c_str());
    }
    Load(const Load&) = delete;
    Load& operator=(const Load&) = delete;

    bool Started() const { return fd_ >= 0; }

    bool Append(const guchar* data, guint size, GError** error)
    {
        while (size > 0) {
            const ssize_t written = write(fd_, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return Fail(error, GDK_PIXBUF_ERROR_FAILED, std::string("Cannot keep the texture's data: ") +
                                                                std::strerror(errno));
            data += written;
            size -= static_cast<guint>(written);
        }
        return true;
    }

    bool Finish(GError** error)
    {
        try {
            tqx::TextureReader reader(spool_);
            unlink(spool_.c_str());
            spool_.clear();
            return MakePicture(reader, error);
        } catch (const std::exception& e) {
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, e.what());
        }
    }

private:
    static bool Fail(GError** error, GdkPixbufError code, const std::string& message)
    {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
        return false;
    }

    bool MakePicture(tqx::TextureReader& reader, GError** error)
    {
        int width = reader.Width();
        int height = reader.Height();
        if (width == 0 || height == 0)
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, "The texture is empty");
        if (sizeFunc_ != nullptr) {
            sizeFunc_(&width, &height, userData_);
            if (width == 0 || height == 0) // the caller wanted the size only
                return true;
        }
        // A larger size is left to gdk-pixbuf, which scales what the loader made.
        if (width < 0 || height < 0 || width > reader.Width() || height > reader.Height()) {
            width = reader.Width();
            height = reader.Height();
        }
        const bool alpha = tqx::HasAlpha(reader.Channels());
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
        if (pixbuf == nullptr)
            return Fail(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "Not enough memory for the texture's picture");
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        try {
            tqx::ReadScaledRows(reader, {width, height}, alpha ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb,
                                pixels, stride);
        } catch (const std::exception& e) {
            g_object_unref(pixbuf);
            return Fail(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, e.what());
        }
        if (preparedFunc_ != nullptr)
            preparedFunc_(pixbuf, nullptr, userData_);
        if (updatedFunc_ != nullptr)
            updatedFunc_(pixbuf, 0, 0, width, height, userData_);
        g_object_unref(pixbuf);
        return true;
    }

    GdkPixbufModuleSizeFunc sizeFunc_;
    GdkPixbufModulePreparedFunc preparedFunc_;
    GdkPixbufModuleUpdatedFunc updatedFunc_;
    gpointer userData_;
    int fd_ = -1;
    std::string spool_;
};

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error)
{
    auto* load = new Load(sizeFunc, preparedFunc, updatedFunc, userData);
    if (!load->Started()) {
        delete load;
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                            "Cannot create a temporary file for the texture");
        return nullptr;
    }
    return load;
}

gboolean LoadIncrement(gpointer context, const guchar* data, guint size, GError** error)
{
    return static_cast<Load*>(context)->Append(data, size, error);
}

gboolean StopLoad(gpointer context, GError** error)
{
    auto* load = static_cast<Load*>(context);
    const bool ok = load->Finish(error);
    delete load;
    return ok;
}

// Version 1 and version 0 headers; sides of at most 65535 leave the top two bytes of each zero.
// 'z' bytes must be zero, 'x' bytes may be anything. All-zero bytes say little, hence the low
// relevance of version 0.
GdkPixbufModulePattern signature[] = {
    {const_cast<char*>("\x01zzzxxzzxxzz"), const_cast<char*>(" zzzxxzzxxzz"), 60},
    {const_cast<char*>("zzzzxxzzxxzz"), const_cast<char*>("zzzzxxzzxxzz"), 20},
    {nullptr, nullptr, 0},
};

const gchar* mimeTypes[] = {"image/x-tqx", nullptr};
const gchar* extensions[] = {"tqx", nullptr};

} // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module)
{
    module->begin_load = BeginLoad;
    module->stop_load = StopLoad;
    module->load_increment = LoadIncrement;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info)
{
    info->name = const_cast<gchar*>("tqx");
    info->signature = signature;
    info->description = const_cast<gchar*>("TQX game texture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // extern "C"
