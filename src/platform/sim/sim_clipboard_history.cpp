/*
 * Clears the simulated clipboard history inside one locked update of the machine file; a history
 * marked "fails" is left untouched.
 */
#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {

// ClearHistory keeps pinned items; deleting items one by one removes them all.
bool SimClipboardHistory::clear_history() {
    bool cleared = false;
    const auto status = machine_.update([&](json& machine) {
        json& history = machine["clipboard_history"];
        if (member(history, "fails") == true) return;
        json kept = json::array();
        for (const auto& item : member(history, "items")) {
            if (member(item, "pinned") == true) kept.push_back(item);
        }
        history["items"] = kept;
        cleared = true;
    });
    // True only when the file was rewritten and the history did not fail. An absent history is
    // created and ends up with an empty items array.
    return status.ok() && cleared;
}

void SimClipboardHistory::delete_every_history_item() {
    (void)machine_.update([](json& machine) {
        json& history = machine["clipboard_history"];
        if (member(history, "fails") == true) return;
        history["items"] = json::array();
    });
}

}  // namespace orlix::sim
