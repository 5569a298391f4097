/*
 * Turns a platform device notification into the device-change record that pages receive, and
 * serialises that record. A display-settings event becomes a display_change with no name. For any
 * other event, the interface class and the arrival flag choose the kind, and the notification's
 * name is kept as the path.
 */
#include "device_change.h"

namespace orlix::device_watcher {
namespace {

using platform::DeviceEvent;
using platform::DeviceInterfaceClass;

// Monitors arriving or going are display changes like any other.
std::optional<std::string_view> kind_of(DeviceInterfaceClass interface_class, DeviceEvent event) {
    // Any event other than Arrival counts as a removal for USB and HID devices.
    const bool arrival = event == DeviceEvent::Arrival;
    switch (interface_class) {
        case DeviceInterfaceClass::UsbDevice: return arrival ? "usb_arrival" : "usb_removal";
        case DeviceInterfaceClass::Hid: return arrival ? "hid_arrival" : "hid_removal";
        case DeviceInterfaceClass::Monitor: return "display_change";
    }
    // Reached only for a class value outside the enumerators, which yields no change.
    return std::nullopt;
}

}  // namespace

std::optional<DeviceChange> device_change_for(const platform::DeviceNotification& notification) {
    // Checked before the interface class, so this event needs none and always reports a
    // display_change with no name.
    if (notification.event == DeviceEvent::DisplayChange) return DeviceChange{"display_change", std::nullopt};
    if (!notification.interface_class) return std::nullopt;
    const auto kind = kind_of(*notification.interface_class, notification.event);
    if (!kind) return std::nullopt;
    return DeviceChange{std::string(*kind), notification.name};
}

nlohmann::json to_json(const DeviceChange& change) {
    nlohmann::json payload = nlohmann::json::object();
    payload["kind"] = change.kind;
    // An absent name is written as JSON null, so the payload always has both members.
    payload["name"] = change.name ? nlohmann::json(*change.name) : nlohmann::json(nullptr);
    return payload;
}

}  // namespace orlix::device_watcher
