// Fuzz target: the gdk-pixbuf loader's read path, fed in pieces of sizes taken from the input, at a
// size asked for by the input. The first two bytes choose the pieces and the size; the rest is the
// file. Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <cstddef>
#include <cstdint>

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

struct Request {
    int side = 0; // 0: the texture's own size
    GdkPixbuf* prepared = nullptr;
    volatile unsigned sum = 0;
};

void AskSize(gint* width, gint* height, gpointer data)
{
    const int side = static_cast<Request*>(data)->side;
    if (side > 0 && (*width > side || *height > side)) {
        *width = *width > side ? side : *width;
        *height = *height > side ? side : *height;
    }
}

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data)
{
    auto* request = static_cast<Request*>(data);
    if (request->prepared != nullptr)
        __builtin_trap(); // prepared once
    request->prepared = pixbuf;
    // Never larger than asked, and its memory as long as it says: its first and last byte read
    // (AddressSanitizer checks both, and every byte between lies in the same allocation). Not every
    // byte: a head may claim a picture of up to a gigabyte, and a loop over it takes longer than
    // the run's -timeout.
    if (request->side > 0 &&
        (gdk_pixbuf_get_width(pixbuf) > request->side || gdk_pixbuf_get_height(pixbuf) > request->side))
        __builtin_trap();
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const gsize length = gdk_pixbuf_get_byte_length(pixbuf);
    if (length == 0)
        __builtin_trap();
    request->sum = unsigned{pixels[0]} + pixels[length - 1];
}

// Every area told lies inside the picture prepared before it, and is not empty.
void Updated(GdkPixbuf* pixbuf, int x, int y, int width, int height, gpointer data)
{
    const auto* request = static_cast<const Request*>(data);
    if (pixbuf == nullptr || pixbuf != request->prepared || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        width > gdk_pixbuf_get_width(pixbuf) - x || height > gdk_pixbuf_get_height(pixbuf) - y)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const unsigned pieceSeed = data[0];
    Request request;
    request.side = data[1];
    data += 2;
    size -= 2;

    GdkPixbufModule module{};
    fill_vtable(&module);
    GError* error = nullptr;
    gpointer context = module.begin_load(AskSize, Prepared, Updated, &request, &error);
    if (context == nullptr) {
        g_clear_error(&error);
        return 0;
    }
    bool ok = true;
    unsigned state = pieceSeed | 1u;
    for (std::size_t at = 0; ok && at < size;) {
        state = state * 1103515245u + 12345u;
        std::size_t piece = 1 + (state >> 16) % 256;
        piece = piece < size - at ? piece : size - at;
        ok = module.load_increment(context, data + at, static_cast<guint>(piece), &error);
        at += piece;
    }
    g_clear_error(&error);
    // stop_load ends the load whatever came before.
    if (!module.stop_load(context, &error) && error == nullptr)
        __builtin_trap(); // a failure must say why
    g_clear_error(&error);
    return 0;
}
