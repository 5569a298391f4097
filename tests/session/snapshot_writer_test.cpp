/*
 * Tests save_webcam_snapshot, which decodes a base64 payload and writes it into a snapshots folder
 * under the app data folder, naming the file after the clock's milliseconds. Each test gets its
 * own temporary root, and save() passes the fixture's fixed clock so that file names are
 * predictable. The cases cover the name and contents, suffixes for names that clash, empty and bad
 * payloads, clocks before 1970, a folder that cannot be made, and an app data folder that is
 * unknown or relative.
 */
#include "session/snapshot_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

namespace orlix::session {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::system_clock;

class SnapshotWriterTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep each test's root distinct, and remove_all first
        // clears anything a crashed run left behind.
        root = fs::temp_directory_path() /
               ("orlix-snapshots-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }

    fs::path roaming() const { return root / "Roaming"; }
    // The expected layout: Roaming, then the app folder that app_data_folder appends, then
    // snapshots.
    fs::path snapshots() const { return roaming() / "com.orlix.halvane" / "snapshots"; }

    Result<std::string> save(std::string_view base64) {
        // Every call reads the same member now, so saves in one test fall in the same millisecond
        // unless the test changes now.
        return save_webcam_snapshot(app_data_folder(roaming().string()), base64, [this] { return now; });
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::set<std::string> files() const {
        std::set<std::string> names;
        // Only bare file names are collected, so a temporary file left beside a snapshot would
        // show up in the comparisons.
        for (const auto& entry : fs::directory_iterator(snapshots())) names.insert(entry.path().filename());
        return names;
    }

    fs::path root;
    // The base instant in milliseconds since the epoch; this same number appears in the expected
    // file names.
    system_clock::time_point now{1718000000123ms};
};

TEST_F(SnapshotWriterTest, WritesTheDecodedBytesUnderTheMillisecondName) {
    auto path = save("/9j/4A==");
    ASSERT_TRUE(path.ok()) << path.error();
    // The name is snap_ followed by the clock in whole milliseconds and .jpg.
    EXPECT_EQ(*path, (snapshots() / "snap_1718000000123.jpg").string());
    EXPECT_EQ(read(*path), std::string("\xff\xd8\xff\xe0"));
    EXPECT_EQ(files(), std::set<std::string>{"snap_1718000000123.jpg"}) << "no temporary file is left";
}

// Three saves at one instant: the first takes the plain name, the later ones get _1 and _2 before
// the extension, and none overwrites another.
TEST_F(SnapshotWriterTest, TwoFramesInOneMillisecondAreBothKept) {
    auto first = save("QUE=");
    auto second = save("QkI=");
    auto third = save("Q0M=");
    ASSERT_TRUE(first.ok() && second.ok() && third.ok());
    EXPECT_EQ(files(), (std::set<std::string>{"snap_1718000000123.jpg", "snap_1718000000123_1.jpg",
                                              "snap_1718000000123_2.jpg"}));
    EXPECT_EQ(read(*first), "AA");
    EXPECT_EQ(read(*second), "BB");
    EXPECT_EQ(read(*third), "CC");
}

TEST_F(SnapshotWriterTest, AnEmptyPayloadWritesAnEmptyFile) {
    auto path = save("");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_TRUE(fs::is_regular_file(*path));
    EXPECT_EQ(fs::file_size(*path), 0u);
}

TEST_F(SnapshotWriterTest, ABadPayloadFailsAfterTheFolderIsMade) {
    // A data-URL prefix is not plain base64, and the decoder's own message is passed through; the
    // folder still exists because it is created before decoding.
    auto outcome = save("data:image/jpeg;base64,/9j/4A==");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "base64 decode: Invalid symbol 58, offset 4.");
    EXPECT_TRUE(fs::is_directory(snapshots()));
    EXPECT_TRUE(files().empty());
}

TEST_F(SnapshotWriterTest, AClockBefore1970NamesTheFileSnap0) {
    // A time 5 s before the epoch gives 0 ms rather than a negative number.
    now = system_clock::time_point(-5s);
    auto path = save("QUI=");
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(fs::path(*path).filename(), "snap_0.jpg");
}

TEST_F(SnapshotWriterTest, AFolderThatCannotBeMadeGivesTheSystemText) {
    // A file where the roaming folder should be: no folder can be made below it.
    std::ofstream(roaming()) << "not a folder";
    auto outcome = save("QUI=");
    ASSERT_FALSE(outcome.ok());
    // The error is the system's text together with its error number.
    EXPECT_EQ(outcome.error(), "Not a directory (os error 20)");
}

TEST_F(SnapshotWriterTest, AnUnknownFolderGivesUnknownPath) {
    // With no app data folder there is nowhere to write, so the call fails with unknown path.
    EXPECT_EQ(save_webcam_snapshot(std::nullopt, "QUI=", [this] { return now; }).error(), "unknown path");
    EXPECT_FALSE(app_data_folder(std::nullopt));
    // app_data_folder accepts only absolute paths and appends the app folder name to them.
    EXPECT_FALSE(app_data_folder(std::string("relative/Roaming"))) << "a relative folder is no known folder";
    EXPECT_EQ(app_data_folder(std::string("/home/c/Roaming")), fs::path("/home/c/Roaming/com.orlix.halvane"));
}

}  // namespace
}  // namespace orlix::session
