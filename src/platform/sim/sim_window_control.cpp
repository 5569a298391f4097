// The client's window on the simulated machine: what the client does to it is
// written into the machine, where tests read it back.

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {

void SimWindowControl::set_display_affinity(std::uintptr_t native_window, std::uint32_t affinity) {
    (void)machine_.update([&](json& machine) {
        json& window = machine["client_window"];
        if (!window.is_object()) window = json::object();
        window["native_window"] = native_window;
        window["display_affinity"] = affinity;
    });
}

void SimWindowControl::bring_to_foreground(std::uintptr_t) {
    (void)machine_.update([](json& machine) { machine["foreground_window"] = json{{"owner_pid", "self"}}; });
}

}  // namespace orlix::sim
