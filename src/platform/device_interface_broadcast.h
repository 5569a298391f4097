#pragma once
// What WM_DEVICECHANGE hands a window for a device interface: the message's
// event code and a DEV_BROADCAST_DEVICEINTERFACE_W. The broadcast is read by
// byte offset, so that the rules hold the same on Windows and in tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "device_notifications.h"

namespace orlix::platform {

inline constexpr std::uintptr_t kDbtDeviceArrival = 0x8000;         // DBT_DEVICEARRIVAL
inline constexpr std::uintptr_t kDbtDeviceRemoveComplete = 0x8004;  // DBT_DEVICEREMOVECOMPLETE
inline constexpr std::uint32_t kDbtDevtypDeviceInterface = 5;       // DBT_DEVTYP_DEVICEINTERFACE

// Byte offsets in DEV_BROADCAST_DEVICEINTERFACE_W.
inline constexpr std::size_t kBroadcastSizeOffset = 0;        // dbcc_size
inline constexpr std::size_t kBroadcastDeviceTypeOffset = 4;  // dbcc_devicetype (dbch_devicetype)
inline constexpr std::size_t kBroadcastClassGuidOffset = 12;  // dbcc_classguid
inline constexpr std::size_t kBroadcastNameOffset = 28;       // dbcc_name
// The size of the filter a window registers with (an empty name).
inline constexpr std::uint32_t kBroadcastFilterSize = 32;

struct InterfaceGuid {
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::array<std::uint8_t, 8> data4;
    bool operator==(const InterfaceGuid&) const = default;
};

struct InterfaceClassEntry {
    DeviceInterfaceClass interface_class;
    InterfaceGuid guid;
};

// The classes a watcher registers for, in registration order: USB devices
// (GUID_DEVINTERFACE_USB_DEVICE), HID (GUID_DEVINTERFACE_HID) and monitors
// (GUID_DEVINTERFACE_MONITOR).
inline constexpr std::array<InterfaceClassEntry, 3> kWatchedInterfaceClasses = {{
    {DeviceInterfaceClass::UsbDevice, {0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}}},
    {DeviceInterfaceClass::Hid, {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}}},
    {DeviceInterfaceClass::Monitor, {0xE6F07B5F, 0xEE97, 0x4A90, {0xB0, 0x76, 0x33, 0xF5, 0x7B, 0xF4, 0xEA, 0xA7}}},
}};

// The interface path a broadcast of dbcc_size bytes carries: none below 31
// bytes; otherwise at most (size - 30) / 2 UTF-16 units up to the first NUL,
// unpaired surrogates replaced by U+FFFD.
std::optional<std::string> broadcast_interface_name(const std::byte* broadcast);

// The notification for WM_DEVICECHANGE with this event code and broadcast;
// none for other event codes, a missing broadcast, another device type or an
// unwatched class.
std::optional<DeviceNotification> device_change_notification(std::uintptr_t event_code, const std::byte* broadcast);

}  // namespace orlix::platform
