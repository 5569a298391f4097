#pragma once
// The keyboard guard: one low-level keyboard hook on a thread of its own,
// running while the Win+V block or the kiosk key guard is on.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/result.h"
#include "platform/keyboard_hook.h"

namespace orlix::kiosk {

// Read by the hook procedure at every key event; written on other threads.
inline std::atomic<bool> BLOCK_WINV_FLAG{false};
inline std::atomic<bool> KIOSK_KEY_GUARD_FLAG{false};

// The filter the hook runs: the key rules under the two switches.
platform::KeyAnswer keyboard_hook_proc(const platform::KeyEvent& event);
// Lets go of every key the guard holds down: their key-ups were typed on
// another desktop. A key the system still holds comes back from its key
// state at the next event.
void input_desktop_switched();

class KeyboardGuard {
public:
    explicit KeyboardGuard(platform::KeyboardHookBackend& backend);

    // Makes sure a guard thread with an installed hook runs; waits for its
    // start report.
    Status start_keyboard_hook();
    // Ends the guard thread when both switches are off.
    Status stop_keyboard_hook();

    // The id of the running guard thread (KEYBOARD_HOOK_THREAD).
    std::optional<std::uint32_t> hook_thread();

private:
    platform::KeyboardHookBackend& backend_;
    std::mutex mutex_;
    std::optional<std::uint32_t> thread_id_;
};

// The process-wide guard on the platform's hook backend.
KeyboardGuard& keyboard_guard();

}  // namespace orlix::kiosk
