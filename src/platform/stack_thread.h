#pragma once
// A named thread with a stack of a given size, run to its end: for work that
// needs more stack than the main thread may have (Windows gives it 1 MiB).

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/result.h"

namespace orlix::platform {

// Runs `body` on a new thread with at least `stack_bytes` of stack and waits
// for it to end. The error is the system's text when the thread cannot be
// created; `body` must not throw.
Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body);

}  // namespace orlix::platform
