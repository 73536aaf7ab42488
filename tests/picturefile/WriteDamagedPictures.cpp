// Writes the damaged BMP and PNG files of DamagedPictures.h into FOLDER/bmp and FOLDER/png, each
// named after its fault: how tests/known-bad/bmp and png were made.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#include "DamagedPictures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_damaged_pictures FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder(argv[1]);
    const std::pair<const char*, std::vector<damaged::Case>> kinds[] = {{"bmp", damaged::BmpCases()},
                                                                        {"png", damaged::PngCases()}};
    for (const auto& [kind, cases] : kinds) {
        std::filesystem::create_directories(folder / kind);
        for (const damaged::Case& c : cases) {
            std::ofstream out(folder / kind / c.name, std::ios::binary);
            out.write(c.bytes.data(), std::streamsize(c.bytes.size()));
            if (!out.flush()) {
                std::fprintf(stderr, "write_damaged_pictures: cannot write %s\n", c.name.c_str());
                return 1;
            }
        }
    }
    return 0;
}
