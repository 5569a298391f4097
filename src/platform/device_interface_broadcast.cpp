/*
 * Turns a WM_DEVICECHANGE event code and the raw broadcast bytes into a DeviceNotification.
 * device_change_notification maps the code to an event, checks the device type, reads the class
 * GUID field by field and matches it against the watched classes. It then asks
 * broadcast_interface_name for the interface path.
 */
#include "device_interface_broadcast.h"

#include <cstring>

#include "text/text.h"

namespace orlix::platform {
namespace {

// Copies with memcpy, so a field at any offset can be read without depending on how the byte
// buffer is aligned.
template <class T>
T read_at(const std::byte* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

InterfaceGuid read_guid(const std::byte* bytes, std::size_t offset) {
    InterfaceGuid guid{};
    guid.data1 = read_at<std::uint32_t>(bytes, offset);
    guid.data2 = read_at<std::uint16_t>(bytes, offset + 4);
    guid.data3 = read_at<std::uint16_t>(bytes, offset + 6);
    std::memcpy(guid.data4.data(), bytes + offset + 8, guid.data4.size());
    return guid;
}

}  // namespace

std::optional<std::string> broadcast_interface_name(const std::byte* broadcast) {
    const auto size = read_at<std::uint32_t>(broadcast, kBroadcastSizeOffset);
    if (size < 31) return std::nullopt;
    // For example, a dbcc_size of 40 allows (40 - 30) / 2 = 5 units, and the registered filter
    // size of 32 allows 1.
    const std::size_t max_units = (size - 30) / 2;
    std::u16string units;
    for (std::size_t i = 0; i < max_units; ++i) {
        const auto unit = read_at<char16_t>(broadcast, kBroadcastNameOffset + 2 * i);
        if (unit == u'\0') break;
        units.push_back(unit);
    }
    return text::decode_utf16_lossy(units);
}

std::optional<DeviceNotification> device_change_notification(std::uintptr_t event_code, const std::byte* broadcast) {
    DeviceEvent event;
    if (event_code == kDbtDeviceArrival) {
        event = DeviceEvent::Arrival;
    } else if (event_code == kDbtDeviceRemoveComplete) {
        event = DeviceEvent::RemoveComplete;
    } else {
        return std::nullopt;
    }
    if (!broadcast) return std::nullopt;
    // A broadcast for any other device type returns here, before its GUID is read.
    if (read_at<std::uint32_t>(broadcast, kBroadcastDeviceTypeOffset) != kDbtDevtypDeviceInterface) return std::nullopt;
    const InterfaceGuid guid = read_guid(broadcast, kBroadcastClassGuidOffset);
    for (const auto& watched : kWatchedInterfaceClasses) {
        if (watched.guid == guid) return DeviceNotification{event, watched.interface_class, broadcast_interface_name(broadcast)};
    }
    return std::nullopt;
}

}  // namespace orlix::platform
