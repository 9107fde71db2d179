// The file-system image of a real folder, built on Windows: names come from the
// wide-character listing as UTF-8, image paths use "/", items in byte-wise order.
#include "fs_entry_header.h"
#include "fs_image_builder.h"
#include "fs_image_reader.h"
#include "fs_options.h"
#include "image_fixture.h"
#include "windows_temp_dir.h"

#include <gtest/gtest.h>

#include <optional>

using zelk::test::WindowsTempDir;

namespace {

// Reports nothing and only counts steps, so the builder can be run without a window.
class NoProgress : public zelk::ProgressSink {
  public:
    void SetMax(int) override {}
    void StepPosition() override { ++steps; }
    int GetPosition() override { return steps; }
    void SetPosition(int position) override { steps = position; }
    void SetMessage(const std::string&) override {}
    int steps = 0;
};

// failure is empty on success. image holds the magic and whatever the builder wrote, even after a
// failure.
struct Built {
    std::optional<std::string> failure;
    std::vector<std::uint8_t> image;
};

Built buildImage(const std::string& root) {
    NoProgress progress;
    zelk::MemoryStream image;
    // The magic is written before the entries, as image_of_folder does, so both produce the same
    // bytes for the same folder.
    image.write(zelk::fsimage::kMagic.data(), zelk::fsimage::kMagic.size());
    zelk::FsImageBuilder builder(root, zelk::assembleOptions({}), progress);
    Built built;
    built.failure = builder.build(image);
    built.image = image.bytes();
    return built;
}

// Paths come out in the order the reader found the entries in the image.
std::vector<std::string> pathsOf(const zelk::fsimage::ImageReading& reading) {
    std::vector<std::string> paths;
    for (const auto& entry : reading.entries)
        paths.push_back(entry.path);
    return paths;
}

} // namespace

TEST(WindowsImage, RealFolderGivesSlashPathsWithUtf8NamesInByteOrder) {
    WindowsTempDir dir;
    for (const auto& [path, bytes] : zelk::test::imageFixtureFiles())
        dir.write(path, bytes);

    const Built built = buildImage(dir.utf8());
    ASSERT_FALSE(built.failure) << *built.failure;
    const auto reading = zelk::fsimage::readImage(built.image);
    ASSERT_TRUE(reading.ok()) << reading.error;
    EXPECT_EQ(zelk::test::imageFixturePaths(), pathsOf(reading));

    for (const auto& entry : reading.entries) {
        // "данные" is six Cyrillic letters of two UTF-8 bytes each, 12 bytes. A stored size of 12
        // shows the file was kept as it is, not compressed.
        if (entry.path == "/папка/файл.txt") {
            EXPECT_EQ(std::string("данные").size(), entry.storedSize);
        }
        if (entry.path == "/app.js.gz!") {
            // Entry 2 of the fixture is app.js. The compressed entry must keep the length of the
            // generated script as its original size.
            EXPECT_EQ(zelk::test::imageFixtureFiles()[2].second.size(), entry.originalSize);
        }
    }
}

TEST(WindowsImage, FolderGivenWithForwardSlashesGivesTheSameImage) {
    WindowsTempDir dir;
    for (const auto& [path, bytes] : zelk::test::imageFixtureFiles())
        dir.write(path, bytes);
    // Turns every backslash into "/" and, below, adds a trailing "/". The image must still be byte
    // for byte the same as the one built from the folder's own path.
    std::string forward = dir.utf8();
    for (char& c : forward)
        if (c == '\\')
            c = '/';
    const Built backslashed = buildImage(dir.utf8());
    const Built slashed = buildImage(forward + "/");
    ASSERT_FALSE(backslashed.failure) << *backslashed.failure;
    ASSERT_FALSE(slashed.failure) << *slashed.failure;
    EXPECT_EQ(backslashed.image, slashed.image);
}

TEST(WindowsImage, FileThatCannotBeOpenedStopsTheBuildAndIsNamed) {
    WindowsTempDir dir;
    const auto locked = dir.write("занят.txt", "locked");
    // Held open without sharing: Windows refuses every other opening of the file.
    HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The build runs while the handle is held. The handle is closed right after, so the temporary
    // folder can be removed.
    const Built built = buildImage(dir.utf8());
    CloseHandle(h);
    ASSERT_TRUE(built.failure);
    // The failure text must name the file that could not be opened, in UTF-8.
    EXPECT_NE(built.failure->find("занят.txt"), std::string::npos) << *built.failure;
}
