#pragma once
// The "device-change" event and its payload: what kind of change a device
// notification is, and the interface path it names.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/device_notifications.h"

namespace orlix::device_watcher {

inline constexpr std::string_view kDeviceChangeEvent = "device-change";

struct DeviceChange {
    std::string kind;  // "usb_arrival", "usb_removal", "hid_arrival", "hid_removal" or "display_change"
    std::optional<std::string> name;  // the device interface path
    bool operator==(const DeviceChange&) const = default;
};

// The change a notification reports; none for an interface class the
// watcher does not know. A display-settings change never names a device.
std::optional<DeviceChange> device_change_for(const platform::DeviceNotification& notification);

// {"kind": ..., "name": ... or null}.
nlohmann::json to_json(const DeviceChange& change);

}  // namespace orlix::device_watcher
