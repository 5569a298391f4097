#include "peripheral_probes.h"

#include <set>

#include "peripheral_output_lines.h"
#include "peripheral_scripts.h"
#include "peripheral_word_tables.h"
#include "text/text.h"

namespace orlix::checks {
namespace {

constexpr std::string_view kKeyboardPrefix = "KBD|";
constexpr std::string_view kDevicePrefix = "USB|";
constexpr std::string_view kExternalKeyboardLabel = "External Keyboard: ";

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& words) {
    for (const auto word : words) {
        if (text.find(word) != std::string_view::npos) return true;
    }
    return false;
}

// Entries in order, one per name with case ignored.
class UniqueNames {
public:
    void add(std::string key, std::string entry) {
        if (seen_.insert(std::move(key)).second) entries_.push_back(std::move(entry));
    }
    std::vector<std::string> take() { return std::move(entries_); }

private:
    std::set<std::string> seen_;
    std::vector<std::string> entries_;
};

// "instance|parent|grandparent|name", the name keeping any further "|".
void read_keyboard_line(std::string_view rest, UniqueNames& names) {
    std::array<std::string_view, 4> parts;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto bar = rest.find('|');
        if (bar == std::string_view::npos) return;
        parts[i] = text::trim(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    parts[3] = text::trim(rest);
    const std::string_view name = parts[3];
    if (name.empty()) return;

    std::string identifiers(parts[0]);
    identifiers.append(" ").append(parts[1]).append(" ").append(parts[2]);
    if (text::to_upper(identifiers).find(kUsbMarker) == std::string::npos) return;  // not attached through USB

    std::string key = text::to_lower(name);
    if (contains_any(key, BUILT_IN_KEYBOARD_WORDS)) return;
    names.add(std::move(key), std::string(kExternalKeyboardLabel).append(name));
}

// "class|name"; the class is not used.
void read_device_line(std::string_view rest, UniqueNames& names) {
    const auto bar = rest.find('|');
    const std::string_view name = text::trim(bar == std::string_view::npos ? rest : rest.substr(bar + 1));
    if (name.empty()) return;
    std::string key = text::to_lower(name);
    if (contains_any(key, INPUT_DEVICE_WORDS) || contains_any(key, BENIGN_USB_WORDS)) return;
    names.add(std::move(key), std::string(name));
}

std::vector<std::string> lines_of(std::string_view standard_output) {
    std::vector<std::string> lines;
    for (const auto line : probe_output_lines(standard_output)) lines.emplace_back(line);
    return lines;
}

}  // namespace

std::string usb_scan_script(bool laptop) {
    std::string script;
    if (laptop) script.append(kKeyboardScanScript);
    script.append(kUsbDeviceScanScript);
    return script;
}

std::vector<std::string> parse_usb_scan_output(std::string_view standard_output) {
    UniqueNames names;
    for (const auto line : probe_output_lines(standard_output)) {
        if (line.starts_with(kKeyboardPrefix)) {
            read_keyboard_line(line.substr(kKeyboardPrefix.size()), names);
        } else if (line.starts_with(kDevicePrefix)) {
            read_device_line(line.substr(kDevicePrefix.size()), names);
        }
    }
    return names.take();
}

std::vector<std::string> parse_camera_names(std::string_view standard_output) {
    std::vector<std::string> cameras;
    for (const auto line : probe_output_lines(standard_output)) {
        const std::string lowered = text::to_lower(line);
        if (contains_any(lowered, REAL_CAMERA_WORDS)) continue;
        if (contains_any(lowered, VIRTUAL_CAMERA_WORDS)) cameras.emplace_back(line);
    }
    return cameras;
}

std::vector<std::string> check_unauthorized_usb(platform::Platform& platform, LaptopFlag& is_laptop) {
    const bool laptop = is_laptop.get(platform);
    const auto run = platform::run_powershell(platform, usb_scan_script(laptop));
    if (!run) return {};
    return parse_usb_scan_output(run->standard_output);
}

std::vector<std::string> block_unauthorized_usb(platform::Platform& platform) {
    const auto run = platform::run_powershell(platform, std::string(kEjectUsbVolumesScript));
    if (!run) return {};
    return lines_of(run->standard_output);
}

std::vector<std::string> check_virtual_camera(platform::Platform& platform) {
    const auto run = platform::run_powershell(platform, std::string(kCameraNamesScript));
    if (!run) return {};
    return parse_camera_names(run->standard_output);
}

}  // namespace orlix::checks
