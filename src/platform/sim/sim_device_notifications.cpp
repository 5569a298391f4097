/*
 * Turns changes in the machine file into device notifications by polling. run first takes a view
 * of the present USB, HID and monitor devices and of the display paths. At each poll interval it
 * reads the file again and reports the difference against the last view. stop sets a flag under
 * the mutex and wakes the wait, so run returns without waiting out the interval.
 */
#include <set>

#include "machine_model.h"
#include "sim_platform.h"
#include "text/text.h"

namespace orlix::sim {
namespace {

constexpr const char* kUsbDeviceGuid = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr const char* kHidGuid = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr const char* kMonitorGuid = "{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}";

struct DeviceView {
    // A set of pairs, so an instance id listed twice yields one interface and no duplicate
    // arrival.
    std::set<std::pair<DeviceInterfaceClass, std::string>> interfaces;  // class, interface path
    std::string display_paths;  // the display paths as JSON text
};

// A device interface path as Windows forms it from an instance id:
// \\?\USB#VID_046D&PID_C52B#5&2a6b#{a5dcbf10-...}.
std::string interface_path(const std::string& instance_id, const char* guid) {
    std::string path = "\\\\?\\";
    for (const char c : instance_id) path.push_back(c == '\\' ? '#' : c);
    return path + "#" + guid;
}

DeviceView view_of(const json& machine) {
    DeviceView view;
    for (const auto& device : member(machine, "pnp_devices")) {
        // Only an explicit false hides a device; a device without "present" counts as present.
        if (member(device, "present") == false) continue;
        const std::string id = text_member(device, "instance_id");
        // The prefix test ignores case, while the path keeps the id's own capitals; devices whose
        // ids start with any other prefix are not watched.
        const std::string upper = text::to_upper(id);
        if (upper.rfind("USB\\", 0) == 0) {
            view.interfaces.emplace(DeviceInterfaceClass::UsbDevice, interface_path(id, kUsbDeviceGuid));
        } else if (upper.rfind("HID\\", 0) == 0) {
            view.interfaces.emplace(DeviceInterfaceClass::Hid, interface_path(id, kHidGuid));
        } else if (upper.rfind("DISPLAY\\", 0) == 0) {
            view.interfaces.emplace(DeviceInterfaceClass::Monitor, interface_path(id, kMonitorGuid));
        }
    }
    // The paths are compared as whole JSON text, so any change to them, including their order,
    // gives one DisplayChange with no kind or path.
    view.display_paths = member(member(machine, "display"), "paths").dump();
    return view;
}

void report_changes(const DeviceView& before, const DeviceView& after, const DeviceSink& sink) {
    for (const auto& [kind, path] : before.interfaces) {
        if (!after.interfaces.count({kind, path})) sink({DeviceEvent::RemoveComplete, kind, path});
    }
    for (const auto& [kind, path] : after.interfaces) {
        if (!before.interfaces.count({kind, path})) sink({DeviceEvent::Arrival, kind, path});
    }
    if (before.display_paths != after.display_paths) sink({DeviceEvent::DisplayChange, std::nullopt, std::nullopt});
}

}  // namespace

Status SimDeviceNotifications::run(const DeviceSink& sink, const DeviceWatchWarning&) {
    auto first = machine_.read();
    if (!first) return Error{first.error()};
    DeviceView seen = view_of(*first);
    std::unique_lock lock(mutex_);
    while (!stop_requested_.wait_for(lock, poll_interval_, [&] { return stopping_; })) {
        lock.unlock();
        // A poll whose read fails is skipped and keeps the last view, so a change is reported at
        // the next readable poll.
        if (auto machine = machine_.read()) {
            DeviceView now = view_of(*machine);
            report_changes(seen, now, sink);
            seen = std::move(now);
        }
        lock.lock();
    }
    return ok_status();
}

void SimDeviceNotifications::stop() {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_requested_.notify_all();
}

}  // namespace orlix::sim
