// The resources the client executable carries (version, icon, manifest),
// read back by Windows' own resource and version APIs. This test program is
// linked with the client's resource script, so it carries the same ones.

#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "windows_test_support.h"

namespace orlix {
namespace {

using namespace orlix::testing::windows;

// The default window icon, drawn at build time from the same picture.
constexpr std::array<std::uint8_t, 32 * 32 * 4> kWindowIcon = {
#include "window_icon_pixels.inc"
};

// GetModuleFileNameW returns the number of characters copied, so the string ends exactly where the
// path does.
std::wstring own_path() {
    wchar_t buffer[MAX_PATH];
    return std::wstring(buffer, GetModuleFileNameW(nullptr, buffer, MAX_PATH));
}

// A null module means this executable; an empty string stands for a missing resource, which is
// what callers test for.
std::string resource_text(LPCWSTR name, LPCWSTR type) {
    const HRSRC found = FindResourceW(nullptr, name, type);
    if (!found) return {};
    const HGLOBAL loaded = LoadResource(nullptr, found);
    return std::string(static_cast<const char*>(LockResource(loaded)), SizeofResource(nullptr, found));
}

TEST(ExecutableResources, TheVersionIsOneZeroZero) {
    const std::wstring path = own_path();
    DWORD ignored = 0;
    // A size of 0 means the executable carries no version resource.
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version resource";
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // MAKELONG(0, 1) puts 1 in the high word and 0 in the low one, so 1.0 is 0x00010000.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));  // 1.0
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);               // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT characters = 0;
        // String values sit under a block named by language and code page; this reads the one the
        // resource script declares.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &characters)) return std::string();
        // The count includes the terminating NUL, so it is dropped: "1.0.0" arrives as 6
        // characters and keeps 5. A count of 0 gives an empty string.
        return utf8(std::wstring(value, characters > 0 ? characters - 1 : 0));
    };
    EXPECT_EQ(text(L"ProductVersion"), "1.0.0");
    EXPECT_EQ(text(L"FileVersion"), "1.0.0");
    EXPECT_EQ(text(L"ProductName"), "Orlix Halvane");
}

TEST(ExecutableResources, TheIcons32PixelPictureIsTheDefaultWindowIcon) {
    const std::string group = resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_FALSE(group.empty()) << "no icon resource";
    // LookupIconIdFromDirectoryEx picks the group entry that best fits 32 × 32 and returns its
    // RT_ICON id, or 0 when none fits.
    const int id = LookupIconIdFromDirectoryEx(reinterpret_cast<PBYTE>(const_cast<char*>(group.data())), TRUE, 32, 32,
                                               LR_DEFAULTCOLOR);
    ASSERT_NE(id, 0);
    const std::string image = resource_text(MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));  // RT_ICON
    // The image must hold at least the header plus 32 × 32 × 4 = 4096 bytes of colour pixels.
    ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER) + 32 * 32 * 4);
    BITMAPINFOHEADER header;
    std::memcpy(&header, image.data(), sizeof header);
    // Only the width is checked, since an icon's header stores twice the height to cover its mask
    // rows as well.
    ASSERT_EQ(header.biWidth, 32);
    ASSERT_EQ(header.biBitCount, 32);
    // Bottom-up BGRA rows against top-down RGBA ones.
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.data()) + header.biSize;
    std::array<std::uint8_t, 32 * 32 * 4> rgba{};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Output row y comes from stored row 31 − y: the top-left pixel (0, 0) is read at byte
            // (31 × 32 + 0) × 4 = 3968.
            const std::uint8_t* bgra = pixels + ((31 - y) * 32 + x) * 4;
            std::uint8_t* out = &rgba[(y * 32 + x) * 4];
            // Blue and red trade places; green and alpha stay where they are.
            out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
        }
    }
    EXPECT_EQ(rgba, kWindowIcon);
}

TEST(ExecutableResources, TheManifestAsksForNoElevationAndPerMonitorDpi) {
    // The manifest is looked up as resource 1 of type 24; its text is searched rather than parsed.
    const std::string manifest = resource_text(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    EXPECT_NE(manifest.find(R"(level="asInvoker")"), std::string::npos);
    EXPECT_NE(manifest.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos) << "Windows 10 and 11";
}

}  // namespace
}  // namespace orlix
