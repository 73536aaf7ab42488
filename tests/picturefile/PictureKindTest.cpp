// The one rule for a file's kind and for its output's name: both find the extension from the file
// name's last "." on, so a name the viewer opens as a texture is the name tqxconv converts, and its
// output is named from the same extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PictureFile.h"

namespace {

const char* KindName(tqx::PictureKind kind)
{
    switch (kind) {
    case tqx::PictureKind::Texture:
        return "texture";
    case tqx::PictureKind::Bitmap:
        return "bitmap";
    case tqx::PictureKind::None:
        break;
    }
    return "none";
}

} // namespace

TEST(PictureKind, KindAndOutputNameAgreeOnTheExtension)
{
    struct Case {
        const char* name;
        tqx::PictureKind kind;
        const char* output; // OutputName(name, ".png")
    };
    using K = tqx::PictureKind;
    const Case cases[] = {
        {".tqx", K::Texture, ".png"},
        {"a.b.TQX", K::Texture, "a.b.png"},
        {"x.tqx", K::Texture, "x.png"},
        {"MiXeD.TqX", K::Texture, "MiXeD.png"},
        {"x.bmp", K::Bitmap, "x.png"},
        {".BMP", K::Bitmap, ".png"},
        {"dir.x/file", K::None, "dir.x/file.png"},
        {"dir.tqx/file", K::None, "dir.tqx/file.png"},
        {"file.", K::None, "file.png"},
        {"x.tqx.bak", K::None, "x.tqx.png"},
        {"x.tqxx", K::None, "x.png"},
        {"tqx", K::None, "tqx.png"},
        {"x.png", K::None, "x.png"},
        {"in/.tqx", K::Texture, "in/.png"},
        {"", K::None, ".png"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(KindName(tqx::KindOf(c.name)), KindName(c.kind)) << c.name;
        EXPECT_EQ(tqx::OutputName(c.name, ".png").generic_string(), std::string(c.output)) << c.name;
    }
}
