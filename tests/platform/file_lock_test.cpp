// The lock file that makes one client the owner of shared state, and the
// flushed whole-file replacement, on the system itself (under Wine for the
// Windows build).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/file_lock.h"
#include "platform/file_replace.h"

namespace orlix::platform {
namespace {

namespace fs = std::filesystem;

class FileStepsTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Other runs of these tests may share the temporary folder.
        folder_ = fs::temp_directory_path() /
                  (std::string("orlix-files-") + info->name() + "-" + std::to_string(std::random_device{}()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    std::string text_of(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
};

TEST_F(FileStepsTest, OneHolderAtATimeAndTheLockGoesWithItsHolder) {
    const fs::path lock_file = folder_ / "owner.lock";
    auto first = try_lock_file(lock_file);
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_NE(*first, nullptr);
    EXPECT_TRUE(fs::exists(lock_file));

    // A second open is refused as another process would be.
    auto second = try_lock_file(lock_file);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, nullptr);

    first->reset();
    auto third = try_lock_file(lock_file);
    ASSERT_TRUE(third.ok()) << third.error();
    EXPECT_NE(*third, nullptr);
}

TEST_F(FileStepsTest, ALockFileThatCannotBeMadeIsAnError) {
    const auto taken = try_lock_file(folder_ / "missing folder" / "owner.lock");
    ASSERT_FALSE(taken.ok());
    EXPECT_FALSE(taken.error().empty());
}

TEST_F(FileStepsTest, AFileIsReplacedWholeAndNoTemporaryFileStays) {
    const fs::path file = folder_ / "record.json";
    ASSERT_TRUE(replace_file(file, "first").ok());
    EXPECT_EQ(text_of(file), "first");
    ASSERT_TRUE(replace_file(file, "the second, longer text").ok());
    EXPECT_EQ(text_of(file), "the second, longer text");
    ASSERT_TRUE(replace_file(file, "").ok());
    EXPECT_EQ(text_of(file), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(FileStepsTest, AFailedReplacementLeavesTheOldFile) {
    const fs::path file = folder_ / "record.json";
    ASSERT_TRUE(replace_file(file, "kept").ok());
    // The temporary name is taken by a folder, so nothing can be written.
    fs::create_directory(folder_ / "record.json.tmp");
    const auto replaced = replace_file(file, "lost");
    ASSERT_FALSE(replaced.ok());
    EXPECT_FALSE(replaced.error().empty());
    EXPECT_EQ(text_of(file), "kept");
}

TEST_F(FileStepsTest, AFileIsRemovedAndOneThatIsNotThereIsNoFailure) {
    const fs::path file = folder_ / "record.json";
    ASSERT_TRUE(replace_file(file, "gone").ok());
    const auto removed = remove_file(file);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(fs::exists(file));
    const auto again = remove_file(file);
    EXPECT_TRUE(again.ok()) << again.error();
}

}  // namespace
}  // namespace orlix::platform
