#pragma once
// The page side of the command bridge: the IPC entry and the listener
// registry, built on the web channel. Injected at document creation into the
// main frame of the application's own pages.

#include <string>

namespace orlix {

// The script for one launch: the web channel client, then the bridge bound to
// `invoke_key`. It does nothing in a document whose origin is not `app_origin`.
std::string bridge_script(const std::string& invoke_key, const std::string& app_origin);

// A fresh key for this launch from the system's random source (hex text).
std::string generate_invoke_key();

}  // namespace orlix
