#pragma once
// Builds the application context on a thread of its own with an 8 MiB stack,
// as a large record assembled by value wants more stack than the main thread
// may have.

#include <optional>

#include "app_context.h"

namespace orlix {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Runs `app_context_thread_body` on the context thread and joins it. Ends the
// process with status 101 when the thread cannot start or the build fails.
AppContext build_context_on_thread(EmbeddedAssetStore assets);

}  // namespace orlix
