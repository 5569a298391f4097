/*
 * Returns a single Windows platform that is created on first call and never deleted, so it stays
 * usable during static destruction.
 */
#include "windows_platform.h"

namespace orlix::platform {

Platform& platform() {
    static windows::WindowsPlatform* instance = new windows::WindowsPlatform();
    return *instance;
}

}  // namespace orlix::platform
