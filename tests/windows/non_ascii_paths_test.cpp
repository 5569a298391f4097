// Files and webcam snapshots under a user folder whose name is not ASCII, as
// many candidates' are: paths cross from UTF-8 to Windows' UTF-16 and back
// unchanged, and the system's error texts arrive as UTF-8.

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "platform/platform.h"
#include "session/snapshot_writer.h"
#include "windows_test_support.h"

namespace orlix {
namespace {

using namespace std::chrono_literals;
using namespace orlix::testing::windows;

// Each letter of this name takes two bytes in UTF-8, so a path that lost them in a UTF-8/UTF-16
// round trip would no longer match the expected one.
constexpr std::string_view kUserName = "Łukasz Żółć";

class NonAsciiUserFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // C:\Users\Łukasz Żółć\AppData\Roaming, made here and removed again.
        wchar_t users[MAX_PATH];
        // The returned length counts the characters copied without the terminator, so the drive
        // string is cut exactly there.
        const DWORD length = GetEnvironmentVariableW(L"SystemDrive", users, MAX_PATH);
        // The process id suffix keeps test runs running at the same time out of each other's
        // folders.
        user_ = std::wstring(users, length) + L"\\Users\\" + wide(kUserName) + L"-" +
                std::to_wstring(GetCurrentProcessId());
        // Clears what a run that stopped before TearDown left behind; CreateDirectoryW fails on a
        // folder that already exists.
        remove_tree(user_);
        for (const std::wstring& folder : {user_, user_ + L"\\AppData", roaming()})
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    }
    void TearDown() override { remove_tree(user_); }

    std::wstring roaming() const { return user_ + L"\\AppData\\Roaming"; }

    Result<std::string> save(std::string_view base64) {
        // The fixed clock gives 1718000000123 ms, which becomes the file name
        // snap_1718000000123.jpg expected below.
        return session::save_webcam_snapshot(session::app_data_folder(utf8(roaming())), base64,
                                             [] { return std::chrono::system_clock::time_point(1718000000123ms); });
    }

    std::wstring user_;
};

TEST_F(NonAsciiUserFolder, SnapshotsAreWrittenInTheUsersFolderAndNamedInUtf8) {
    // The test expects the three bytes ABC in the file.
    const auto saved = save("QUJD");
    ASSERT_TRUE(saved.ok()) << saved.error();
    const std::wstring expected = roaming() + L"\\com.orlix.halvane\\snapshots\\snap_1718000000123.jpg";
    EXPECT_EQ(*saved, utf8(expected));
    std::ifstream written(expected.c_str(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "ABC");
}

TEST_F(NonAsciiUserFolder, AFolderThatCannotBeMadeGivesTheSystemsText) {
    // A file where the application's folder should be.
    const std::wstring in_the_way = roaming() + L"\\com.orlix.halvane";
    std::ofstream(in_the_way.c_str()) << "not a folder";
    // Zeroing first means a stale error code cannot satisfy the check below.
    SetLastError(0);
    // Making the same folder directly records the code the system gives, which save must then
    // report.
    CreateDirectoryW((in_the_way + L"\\snapshots").c_str(), nullptr);
    const DWORD code = GetLastError();
    ASSERT_NE(code, 0u);

    const auto saved = save("QUJD");
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), system_text(code) + " (os error " + std::to_string(code) + ")");
}

TEST_F(NonAsciiUserFolder, FilesAreFoundAndReadByTheirUtf8Path) {
    const std::wstring file = roaming() + L"\\" + wide(kNonAsciiText) + L".txt";
    std::ofstream(file.c_str(), std::ios::binary) << "content";
    auto& files = platform::platform().files();
    EXPECT_TRUE(files.metadata_readable(utf8(file)));
    EXPECT_TRUE(files.metadata_readable(utf8(roaming())));
    auto source = files.open_for_reading(utf8(file));
    ASSERT_NE(source, nullptr);
    char buffer[32];
    // The 32-byte buffer holds all seven bytes, so one read is expected to return the whole file.
    const auto got = source->read(buffer, sizeof buffer);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::string(buffer, *got), "content");
    // A file and a folder both count as readable; a missing path does not.
    EXPECT_FALSE(files.metadata_readable(utf8(roaming() + L"\\missing")));
}

}  // namespace
}  // namespace orlix
