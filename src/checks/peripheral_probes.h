#pragma once
// What is plugged into the machine: unauthorised USB devices (on a laptop
// also external USB keyboards), ejecting every USB disk's volumes, and
// virtual cameras. All three run PowerShell on the blocking pool; a
// PowerShell that cannot start gives an empty list. The two checks answer
// why instead when their script could not see: it was killed, it failed (the
// device list stops on its error), or its output cannot be read.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "peripheral_chassis.h"
#include "platform/platform.h"

namespace orlix::checks {

// Keyboard entries ("External Keyboard: " and the name), then USB device
// names, in order of first appearance, one per name with case ignored. Only
// a laptop's scan looks for keyboards.
Result<std::vector<std::string>> check_unauthorized_usb(platform::Platform& platform,
                                                        LaptopFlag& is_laptop = IS_LAPTOP);

// Ejects every volume of every USB disk, whatever check_unauthorized_usb
// would say of it, and answers one "Ejected E: (model)" line per volume.
std::vector<std::string> block_unauthorized_usb(platform::Platform& platform);

// The camera and imaging devices whose names mark them as virtual cameras,
// duplicates kept.
Result<std::vector<std::string>> check_virtual_camera(platform::Platform& platform);

// The parts, for tests.

// The script one USB scan runs: keyboards first on a laptop, then devices.
std::string usb_scan_script(bool laptop);

// The answer for the USB scan's output ("KBD|..." and "USB|..." lines).
std::vector<std::string> parse_usb_scan_output(std::string_view standard_output);

// Whether every line of the USB scan's output, warnings aside, is a "KBD|"
// or "USB|" line.
bool usb_scan_output_readable(std::string_view standard_output);

// The answer for the camera script's output.
std::vector<std::string> parse_camera_names(std::string_view standard_output);

// Whether the camera script's output is text: bytes that are not UTF-8 (read
// as U+FFFD), which PowerShell writing UTF-8 never prints, are not names.
bool camera_output_readable(std::string_view standard_output);

}  // namespace orlix::checks
