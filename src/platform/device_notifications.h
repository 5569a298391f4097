#pragma once
// Device-interface notifications for USB devices, HID devices and monitors,
// and display-configuration changes.

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace orlix::platform {

enum class DeviceInterfaceClass { UsbDevice, Hid, Monitor };

enum class DeviceEvent {
    Arrival,         // DBT_DEVICEARRIVAL
    RemoveComplete,  // DBT_DEVICEREMOVECOMPLETE
    DisplayChange,   // WM_DISPLAYCHANGE: no interface class, no name
};

struct DeviceNotification {
    DeviceEvent event = DeviceEvent::Arrival;
    std::optional<DeviceInterfaceClass> interface_class;
    // The device interface path; none when the notification carries none.
    std::optional<std::string> name;
};

using DeviceSink = std::function<void(const DeviceNotification&)>;
// A set-up step that failed without ending the watch (one class that could
// not be registered); the text names the failed call.
using DeviceWatchWarning = std::function<void(const std::string&)>;

class DeviceNotificationSource {
public:
    virtual ~DeviceNotificationSource() = default;
    // Registers for the three interface classes and delivers each
    // notification to the sink on the calling thread, until stop(). The error
    // is the diagnostic of a set-up step that failed.
    virtual Status run(const DeviceSink& sink, const DeviceWatchWarning& warn = {}) = 0;
    virtual void stop() = 0;
};

}  // namespace orlix::platform
