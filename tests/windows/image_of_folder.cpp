// image_of_folder: the file-system image of a folder with the options window's defaults,
// written to a file; built for Linux and for Windows, so the runner can show that the same
// folder gives the same image on both.
//   image_of_folder --make-fixture FOLDER   fills FOLDER with the test folder's files
//   image_of_folder FOLDER IMAGE            writes the image of FOLDER to IMAGE
#include "fs_entry_header.h"
#include "fs_image_builder.h"
#include "fs_options.h"
#include "image_fixture.h"
#include "utf8_path.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using zelk::NoProgress;

int makeFixture(const std::string& root) {
    for (const auto& [relative, bytes] : zelk::test::imageFixtureFiles()) {
        const auto target = zelk::pathFromUtf8(root) / zelk::pathFromUtf8(relative);
        std::filesystem::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", zelk::utf8Of(target).c_str());
            return 1;
        }
    }
    return 0;
}

int writeImage(const std::string& root, const std::string& imagePath) {
    NoProgress progress;
    zelk::MemoryStream image;
    image.write(zelk::fsimage::kMagic.data(), zelk::fsimage::kMagic.size());
    zelk::FsImageBuilder builder(root, zelk::assembleOptions({}), progress);
    if (const auto failure = builder.build(image)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    std::ofstream out(zelk::pathFromUtf8(imagePath), std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.bytes().data()),
              static_cast<std::streamsize>(image.bytes().size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", imagePath.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--make-fixture")
        return makeFixture(argv[2]);
    if (argc == 3)
        return writeImage(argv[1], argv[2]);
    std::fprintf(stderr, "usage: image_of_folder --make-fixture FOLDER | FOLDER IMAGE\n");
    return 2;
}
