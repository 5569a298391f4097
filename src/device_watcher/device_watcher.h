#pragma once
// The device watcher: a thread of its own that receives the platform's
// device notifications (USB devices, HID devices, monitors, display settings)
// and emits each as the event "device-change" to every page, one event per
// notification, at once. Started once, from the set-up hook; it then runs
// until the process exits.

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "device_change.h"
#include "platform/device_notifications.h"

namespace orlix::device_watcher {

// Hands an event to every page; called on the watcher thread.
using EventEmitter = std::function<void(const std::string& event, const nlohmann::json& payload)>;
// Writes one diagnostic line (without its line end).
using DiagnosticWriter = std::function<void(const std::string& line)>;

void write_to_standard_error(const std::string& line);

class DeviceWatcher {
public:
    explicit DeviceWatcher(platform::DeviceNotificationSource& source,
                           DiagnosticWriter diagnostics = write_to_standard_error);
    // Ends the watch and waits for the thread.
    ~DeviceWatcher();
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    // The first call keeps the emitter and starts the watcher thread, without
    // waiting for it; later calls change nothing and start no thread. The
    // error: the thread could not be created.
    Status start(EventEmitter emit);

private:
    void run_device_watcher();
    void emit_device_change(const DeviceChange& change);

    platform::DeviceNotificationSource& source_;
    DiagnosticWriter diagnostics_;
    std::once_flag started_;
    // Written once, before the thread starts; only read afterwards.
    EventEmitter emit_;
    std::thread thread_;
};

// Starts the process-wide watcher on the platform's notifications. It is
// never destroyed, so its thread runs until the process exits.
Status start_device_watcher(EventEmitter emit);

}  // namespace orlix::device_watcher
