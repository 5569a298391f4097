#pragma once
// What runs once the event loop is ready: window "main", the device watcher
// and the deep-link listener.

#include <string>

#include "core/result.h"

namespace orlix {

class Host;

Status setup_hook(Host& host);

// Handles a "deep-link://new-url" payload: emits "external-auth-complete" with
// each auth code and brings window "main" to the top.
void on_deep_link(Host& host, const std::string& payload);

}  // namespace orlix
