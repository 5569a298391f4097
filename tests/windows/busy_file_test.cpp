// A file that another program (an antivirus, an indexer, a backup tool) has
// open for a moment without sharing it for removal: replacing it and
// removing it wait for the program to let go.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_replace.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace std::chrono_literals;
using namespace orlix::testing::windows;

// A handle on the file that shares reading and writing but not removal, as
// a scanner opens it; `close_after` lets it go from a thread of its own.
class Holder {
public:
    explicit Holder(const std::wstring& path)
        : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() {
        if (closer_.joinable()) closer_.join();
        close();
    }
    bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }
    void close_after(std::chrono::milliseconds delay) {
        closer_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            close();
        });
    }

private:
    void close() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

    HANDLE handle_;
    std::thread closer_;
};

std::string text_of(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class BusyFile : public ::testing::Test {
protected:
    BusyFile() : folder_(L"busy-file"), file_(folder_.path() + L"\\record.json") {}
    void SetUp() override { ASSERT_TRUE(replace_file(file_, "old").ok()); }

    ScratchFolder folder_;
    std::wstring file_;
};

TEST_F(BusyFile, IsReplacedOnceItsHolderLetsGo) {
    Holder holder(file_);
    ASSERT_TRUE(holder.holds()) << system_text(GetLastError());
    holder.close_after(300ms);
    const auto replaced = replace_file(file_, "new");
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(text_of(file_), "new");
    EXPECT_FALSE(exists(file_ + L".tmp"));
}

TEST_F(BusyFile, IsRemovedOnceItsHolderLetsGo) {
    Holder holder(file_);
    ASSERT_TRUE(holder.holds()) << system_text(GetLastError());
    holder.close_after(300ms);
    const auto removed = remove_file(file_);
    ASSERT_TRUE(removed.ok()) << removed.error();
    EXPECT_FALSE(exists(file_));
}

// What stays held is reported, and nothing is lost.
TEST_F(BusyFile, HeldLongerIsTheSystemsErrorAndTheOldFileStays) {
    Holder holder(file_);
    ASSERT_TRUE(holder.holds()) << system_text(GetLastError());
    const auto replaced = replace_file(file_, "new");
    ASSERT_FALSE(replaced.ok());
    EXPECT_FALSE(replaced.error().empty());
    EXPECT_EQ(text_of(file_), "old");
    EXPECT_FALSE(exists(file_ + L".tmp"));

    const auto removed = remove_file(file_);
    ASSERT_FALSE(removed.ok());
    EXPECT_FALSE(removed.error().empty());
    EXPECT_TRUE(exists(file_));
}

}  // namespace
}  // namespace orlix::platform
