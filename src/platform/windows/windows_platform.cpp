#include "windows_platform.h"

namespace orlix::platform {

Platform& platform() {
    static windows::WindowsPlatform* instance = new windows::WindowsPlatform();
    return *instance;
}

namespace windows {

Status WindowsDeviceNotifications::run(const DeviceSink&) {
    return Error{"device notifications are not available in this build"};
}

}  // namespace windows
}  // namespace orlix::platform
