/*
 * Checks the decoding of a device-change broadcast from raw bytes. broadcast() builds a buffer in
 * the layout the parsers read. device_change_notification turns a message code and that pointer
 * into an optional notification with the interface class, the event and a UTF-8 name.
 * broadcast_interface_name is checked on its own against a table of declared sizes, embedded nulls
 * and surrogates. The watched guids are taken from kWatchedInterfaceClasses by index, so that
 * table's order fixes which guid stands for USB, HID or monitor.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/device_interface_broadcast.h"

namespace orlix::platform {
namespace {

constexpr std::uintptr_t kDbtDevNodesChanged = 0x0007;
constexpr std::uintptr_t kDbtDeviceQueryRemove = 0x8001;
constexpr std::uint32_t kDbtDevtypVolume = 2;

const InterfaceGuid kUsbGuid = kWatchedInterfaceClasses[0].guid;
const InterfaceGuid kHidGuid = kWatchedInterfaceClasses[1].guid;
const InterfaceGuid kMonitorGuid = kWatchedInterfaceClasses[2].guid;
// GUID_DEVINTERFACE_DISK, a class nobody registers for.
const InterfaceGuid kDiskGuid{0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// A DEV_BROADCAST_DEVICEINTERFACE_W as Windows lays it out: the name's units
// written from offset 28, the buffer padded to dbcc_size (at least 32).
std::vector<std::byte> broadcast(const InterfaceGuid& guid, std::u16string units, std::uint32_t size = 0,
                                 std::uint32_t device_type = kDbtDevtypDeviceInterface) {
    // A size of 0 means room for exactly the name and one terminating unit; "AB" gives 28 + 2 * 3
    // = 34.
    if (size == 0) size = static_cast<std::uint32_t>(kBroadcastNameOffset + 2 * (units.size() + 1));
    // The buffer may be larger than the declared size, so a deliberately small size never makes
    // the name copy overrun. For "ABCDEF" with size 36, the buffer holds 28 + 2 * 7 = 42 bytes
    // while the header still says 36. The vector is zero-filled, which supplies the terminating
    // unit that the copy below leaves out.
    std::vector<std::byte> bytes(std::max<std::size_t>({size, 32, kBroadcastNameOffset + 2 * (units.size() + 1)}));
    std::memcpy(bytes.data() + kBroadcastSizeOffset, &size, 4);
    std::memcpy(bytes.data() + kBroadcastDeviceTypeOffset, &device_type, 4);
    // The guid is written field by field: data1, data2 and data3, then the eight data4 bytes.
    std::memcpy(bytes.data() + kBroadcastClassGuidOffset, &guid.data1, 4);
    std::memcpy(bytes.data() + kBroadcastClassGuidOffset + 4, &guid.data2, 2);
    std::memcpy(bytes.data() + kBroadcastClassGuidOffset + 6, &guid.data3, 2);
    std::memcpy(bytes.data() + kBroadcastClassGuidOffset + 8, guid.data4.data(), 8);
    std::memcpy(bytes.data() + kBroadcastNameOffset, units.data(), 2 * units.size());
    return bytes;
}

const std::u16string kStickPath = u"\\\\?\\USB#VID_0781&PID_5581#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
// The same path as kStickPath in UTF-8, which is the name decoding should produce.
const std::string kStickPathUtf8 = "\\\\?\\USB#VID_0781&PID_5581#4C530001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

TEST(DeviceBroadcast, ArrivalsAndRemovalsOfTheWatchedClassesCarryTheInterfacePath) {
    struct Case {
        InterfaceGuid guid;
        std::uintptr_t code;
        DeviceInterfaceClass interface_class;
        DeviceEvent event;
    };
    for (const auto& c : {Case{kUsbGuid, kDbtDeviceArrival, DeviceInterfaceClass::UsbDevice, DeviceEvent::Arrival},
                          Case{kUsbGuid, kDbtDeviceRemoveComplete, DeviceInterfaceClass::UsbDevice, DeviceEvent::RemoveComplete},
                          Case{kHidGuid, kDbtDeviceArrival, DeviceInterfaceClass::Hid, DeviceEvent::Arrival},
                          Case{kHidGuid, kDbtDeviceRemoveComplete, DeviceInterfaceClass::Hid, DeviceEvent::RemoveComplete},
                          Case{kMonitorGuid, kDbtDeviceArrival, DeviceInterfaceClass::Monitor, DeviceEvent::Arrival},
                          Case{kMonitorGuid, kDbtDeviceRemoveComplete, DeviceInterfaceClass::Monitor,
                               DeviceEvent::RemoveComplete}}) {
        const auto bytes = broadcast(c.guid, kStickPath);
        const auto notification = device_change_notification(c.code, bytes.data());
        ASSERT_TRUE(notification.has_value());
        EXPECT_EQ(notification->interface_class, c.interface_class);
        EXPECT_EQ(notification->event, c.event);
        // The name comes back unchanged apart from its conversion to UTF-8.
        EXPECT_EQ(notification->name, kStickPathUtf8);
    }
}

TEST(DeviceBroadcast, OtherCodesTypesAndClassesGiveNothing) {
    const auto usb = broadcast(kUsbGuid, kStickPath);
    // Codes other than arrival and remove-complete give nothing, even for a watched class.
    EXPECT_FALSE(device_change_notification(kDbtDevNodesChanged, usb.data()));
    EXPECT_FALSE(device_change_notification(kDbtDeviceQueryRemove, usb.data()));
    // A null broadcast pointer gives nothing instead of being read.
    EXPECT_FALSE(device_change_notification(kDbtDeviceArrival, nullptr));
    EXPECT_FALSE(device_change_notification(kDbtDeviceArrival, broadcast(kDiskGuid, kStickPath).data()));
    // A watched guid is not enough on its own: a volume device type is also rejected.
    EXPECT_FALSE(device_change_notification(kDbtDeviceArrival, broadcast(kUsbGuid, u"E:", 0, kDbtDevtypVolume).data()));
}

struct NameCase {
    std::uint32_t size;
    std::u16string units;
    std::optional<std::string> name;
};

class BroadcastName : public ::testing::TestWithParam<NameCase> {};

TEST_P(BroadcastName, IsReadUpToTheFirstNulWithinTheSize) {
    const auto bytes = broadcast(kUsbGuid, GetParam().units, GetParam().size);
    EXPECT_EQ(broadcast_interface_name(bytes.data()), GetParam().name);
}

// The table expects (size - 30) / 2 units, rounded down, to be readable. So 32 gives 1 unit, 36
// gives 3 and 31 gives 0, which is an empty name, while 28 and 30 give no name at all. Within that
// limit, reading stops at the first null unit, and the units are converted from UTF-16 to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Table, BroadcastName,
    ::testing::Values(NameCase{28, u"", std::nullopt}, NameCase{30, u"AB", std::nullopt},
                      NameCase{31, u"AB", ""},                 // room for no unit
                      NameCase{32, u"AB", "A"},                // (32 - 30) / 2 = 1 unit
                      NameCase{36, u"ABCDEF", "ABC"},          // the size bounds a name without NUL
                      NameCase{40, std::u16string(u"AB\0CD", 5), "AB"},
                      NameCase{34, std::u16string(u"\0AB", 3), ""},
                      NameCase{36, u"A\xD800" u"B", "A\xEF\xBF\xBD" "B"},         // unpaired surrogate
                      NameCase{34, u"\xD83D\xDE00", "\xF0\x9F\x98\x80"}));        // a pair is one character

}  // namespace
}  // namespace orlix::platform
