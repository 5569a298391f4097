// The client's own window as the platform handles it: the foreground
// window's owner, the capture exclusion and the foreground dance.

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/platform.h"
#include "windows_test_support.h"

namespace orlix::platform {
namespace {

using namespace orlix::testing::windows;

HWND make_window(const wchar_t* title) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"OrlixTestWindow";
    RegisterClassW(&window_class);
    return CreateWindowExW(0, L"OrlixTestWindow", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
}

void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

TEST(WindowsWindowControl, TheForegroundWindowsOwnerIsThisProcess) {
    const HWND window = make_window(L"exam");
    ASSERT_NE(window, nullptr);
    platform().window_control().bring_to_foreground(reinterpret_cast<std::uintptr_t>(window));
    pump();
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(platform().foreground().owner_pid(), GetCurrentProcessId());
    DestroyWindow(window);
}

TEST(WindowsWindowControl, BringsAMinimisedWindowBackToTheForeground) {
    const HWND exam = make_window(L"exam");
    const HWND other = make_window(L"other");
    ASSERT_TRUE(exam && other);
    ShowWindow(exam, SW_MINIMIZE);
    SetForegroundWindow(other);
    pump();
    platform().window_control().bring_to_foreground(reinterpret_cast<std::uintptr_t>(exam));
    pump();
    EXPECT_FALSE(IsIconic(exam));
    EXPECT_EQ(GetForegroundWindow(), exam);
    DestroyWindow(other);
    DestroyWindow(exam);
}

TEST(WindowsWindowControl, SetsAndLiftsTheCaptureExclusion) {
    // Whether a capture leaves the window out is not tested: Windows keeps the
    // window's affinity, which is read back. Wine keeps none (its
    // SetWindowDisplayAffinity does nothing), so there only the calls run.
    const HWND window = make_window(L"exam");
    ASSERT_NE(window, nullptr);
    auto& control = platform().window_control();
    DWORD affinity = 0xFFFF;
    control.set_display_affinity(reinterpret_cast<std::uintptr_t>(window), kDisplayAffinityExcludeFromCapture);
    ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity));
    if (!running_under_wine()) {
        EXPECT_EQ(affinity, kDisplayAffinityExcludeFromCapture);
    }
    control.set_display_affinity(reinterpret_cast<std::uintptr_t>(window), kDisplayAffinityNone);
    ASSERT_TRUE(GetWindowDisplayAffinity(window, &affinity));
    EXPECT_EQ(affinity, kDisplayAffinityNone);
    DestroyWindow(window);
}

}  // namespace
}  // namespace orlix::platform
