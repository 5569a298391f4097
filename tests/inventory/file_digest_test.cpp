// sha256_file_hex: whole files in 16 KiB blocks through the platform.

#include <gtest/gtest.h>

#include "digest.h"
#include "fake_platform_parts.h"

namespace orlix {
namespace {

// 40000 bytes take reads of 16384, 16384 and 7232 bytes, then a fourth read that returns nothing;
// every read asks for a full 16 KiB block.
TEST(FileDigest, HashesTheWholeFileInBlocksOfSixteenKibibytes) {
    testing::FakeFileSystem files;
    const std::string bytes(40000, 'x');
    files.add("c:\\big.exe", bytes);
    EXPECT_EQ(sha256_file_hex(files, "c:\\big.exe"), sha256_hex(bytes));
    EXPECT_EQ(files.read_capacities, (std::vector<std::size_t>{16384, 16384, 16384, 16384}));
}

TEST(FileDigest, AnEmptyFileHasTheEmptyDigest) {
    testing::FakeFileSystem files;
    files.add("c:\\empty.exe", "");
    EXPECT_EQ(sha256_file_hex(files, "c:\\empty.exe"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// The absent path fails at open with a null source, and the unreadable one opens but fails on its
// first read; neither has a digest.
TEST(FileDigest, AFileThatCannotBeOpenedOrReadHasNone) {
    testing::FakeFileSystem files;
    files.add_unreadable("c:\\locked.exe");
    EXPECT_EQ(sha256_file_hex(files, "c:\\missing.exe"), std::nullopt);
    EXPECT_EQ(sha256_file_hex(files, "c:\\locked.exe"), std::nullopt);
}

}  // namespace
}  // namespace orlix
