/*
 * Turns the output of the USB and camera PowerShell scripts into answer lists.
 * check_unauthorized_usb reads the laptop flag, builds one script (the keyboard part only on a
 * laptop) and runs it. It rejects output with lines it cannot read, then parses each KBD or USB
 * line into one shared UniqueNames, so a keyboard and a device with the same name give a single
 * entry. Camera output is rejected when it holds the replacement character, and otherwise filtered
 * by the word tables. Ejecting runs its own script and passes its lines back.
 */
#include "peripheral_probes.h"

#include <algorithm>
#include <optional>
#include <set>

#include "inventory/scan_script_run.h"
#include "peripheral_output_lines.h"
#include "peripheral_scripts.h"
#include "peripheral_word_tables.h"
#include "text/text.h"

namespace orlix::checks {
namespace {

constexpr std::string_view kKeyboardPrefix = "KBD|";
constexpr std::string_view kDevicePrefix = "USB|";
constexpr std::string_view kExternalKeyboardLabel = "External Keyboard: ";
constexpr std::string_view kUsbNotListed = "USB devices could not be listed";
constexpr std::string_view kCamerasNotListed = "cameras could not be listed";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// Without PowerShell there is nothing to list; a script killed at its
// deadline or that failed saw nothing.
constexpr WhenNotStarted kListing = WhenNotStarted::NothingSeen;

// True when any word occurs anywhere in the text as a plain substring, not as a whole word.
// Callers lower-case the text first, because the tables are lower case.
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
    // The first entry for a key wins. A later entry whose key is already in seen_ is dropped, so
    // entries keep the order of first appearance.
    void add(std::string key, std::string entry) {
        if (seen_.insert(std::move(key)).second) entries_.push_back(std::move(entry));
    }
    // Moves the entries out. parse_usb_scan_output calls it once, after the last line.
    std::vector<std::string> take() { return std::move(entries_); }

private:
    std::set<std::string> seen_;
    std::vector<std::string> entries_;
};

// The fields of "instance|parent|grandparent|name" or
// "class|service|compatible IDs|name": three cut at bars, the last keeping
// any further bar. None when the rest holds fewer than three bars.
std::optional<std::array<std::string_view, 4>> four_fields(std::string_view rest) {
    std::array<std::string_view, 4> fields;
    // Example: "a|b|c|d|e" gives a, b, c and "d|e". "a|b|c" holds only two bars, so the third find
    // fails and none is returned.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto bar = rest.find('|');
        if (bar == std::string_view::npos) return std::nullopt;
        fields[i] = text::trim(rest.substr(0, bar));
        rest.remove_prefix(bar + 1);
    }
    fields[3] = text::trim(rest);
    return fields;
}

// "instance|parent|grandparent|name", the name keeping any further "|".
void read_keyboard_line(std::string_view rest, UniqueNames& names) {
    const auto fields = four_fields(rest);
    if (!fields) return;
    const auto& parts = *fields;
    const std::string_view name = parts[3];
    if (name.empty()) return;

    // The marker is sought in the keyboard's own, parent and grandparent identifiers joined by
    // blanks. A keyboard whose USB identity appears only on an ancestor still counts.
    std::string identifiers(parts[0]);
    identifiers.append(" ").append(parts[1]).append(" ").append(parts[2]);
    if (text::to_upper(identifiers).find(kUsbMarker) == std::string::npos) return;  // not attached through USB

    // The lower-cased name is both the duplicate key and the text tested for built-in words. So
    // "Internal Keyboard" is skipped even when it sits on USB.
    std::string key = text::to_lower(name);
    if (contains_any(key, BUILT_IN_KEYBOARD_WORDS)) return;
    names.add(std::move(key), std::string(kExternalKeyboardLabel).append(name));
}

bool is_hub_or_composite_service(std::string_view service) {
    const std::string lowered = text::to_lower(service);
    return std::find(HUB_AND_COMPOSITE_SERVICES.begin(), HUB_AND_COMPOSITE_SERVICES.end(), lowered) !=
           HUB_AND_COMPOSITE_SERVICES.end();
}

bool is_hub_or_composite_id(std::string_view compatible_id) {
    const std::string upper = text::to_upper(text::trim(compatible_id));
    for (const auto marker : HUB_AND_COMPOSITE_COMPATIBLE_IDS) {
        // An ID counts when it equals a marker, or when the marker is followed by "&". For
        // example, "USB\CLASS_09&SUBCLASS_00" counts and "USB\CLASS_090" does not.
        if (upper == marker || (upper.starts_with(marker) && upper[marker.size()] == '&')) return true;
    }
    return false;
}

// By what Windows does not translate: the driver service, the compatible IDs.
bool is_hub_or_composite(std::string_view service, std::string_view compatible_ids) {
    if (is_hub_or_composite_service(service)) return true;
    // Each comma-separated ID is tried, including the last one, which has no comma after it. An
    // empty list tests one empty ID, which matches nothing.
    while (true) {
        const auto comma = compatible_ids.find(',');
        if (is_hub_or_composite_id(compatible_ids.substr(0, comma))) return true;
        if (comma == std::string_view::npos) return false;
        compatible_ids.remove_prefix(comma + 1);
    }
}

// "class|service|compatible IDs|name"; the class is not used. A line with
// fewer fields is read for its name alone: the text after its first bar, or
// all of it.
void read_device_line(std::string_view rest, UniqueNames& names) {
    std::string_view name;
    std::string_view service;
    std::string_view compatible_ids;
    if (const auto fields = four_fields(rest)) {
        service = (*fields)[1];
        compatible_ids = (*fields)[2];
        name = (*fields)[3];
    } else {
        const auto bar = rest.find('|');
        name = text::trim(bar == std::string_view::npos ? rest : rest.substr(bar + 1));
    }
    if (name.empty()) return;
    std::string key = text::to_lower(name);
    // A device is dropped when its name holds an input or benign word, or when its untranslated
    // service or IDs mark a hub or composite parent. Only the devices left go into the shared set.
    if (contains_any(key, INPUT_DEVICE_WORDS) || contains_any(key, BENIGN_USB_WORDS)) return;
    if (is_hub_or_composite(service, compatible_ids)) return;
    names.add(std::move(key), std::string(name));
}

// Copies each line into a string. The lines are views into the run's output, which
// block_unauthorized_usb's local result owns and frees when it returns.
std::vector<std::string> lines_of(std::string_view standard_output) {
    std::vector<std::string> lines;
    for (const auto line : probe_output_lines(standard_output)) lines.emplace_back(line);
    return lines;
}

}  // namespace

// Both parts run in one PowerShell child, with the keyboard text first so that KBD lines come out
// before USB lines.
std::string usb_scan_script(bool laptop) {
    std::string script;
    if (laptop) script.append(kKeyboardScanScript);
    script.append(kUsbDeviceScanScript);
    return script;
}

std::vector<std::string> parse_usb_scan_output(std::string_view standard_output) {
    UniqueNames names;
    for (const auto line : probe_output_lines(standard_output)) {
        // Lines with neither prefix are ignored here. check_unauthorized_usb has already rejected
        // such output through usb_scan_output_readable.
        if (line.starts_with(kKeyboardPrefix)) {
            read_keyboard_line(line.substr(kKeyboardPrefix.size()), names);
        } else if (line.starts_with(kDevicePrefix)) {
            read_device_line(line.substr(kDevicePrefix.size()), names);
        }
    }
    return names.take();
}

bool usb_scan_output_readable(std::string_view standard_output) {
    const auto lines = scan_output_lines(standard_output);
    // all_of is true when there are no lines, so empty output counts as readable and parses to an
    // empty list.
    return std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
        return line.starts_with(kKeyboardPrefix) || line.starts_with(kDevicePrefix);
    });
}

bool camera_output_readable(std::string_view standard_output) {
    return standard_output.find(kReplacementCharacter) == std::string_view::npos;
}

std::vector<std::string> parse_camera_names(std::string_view standard_output) {
    std::vector<std::string> cameras;
    // A line with a real-camera word is skipped even if it also holds a virtual word. "Logitech
    // Virtual Cam" gives nothing, while "OBS Virtual Camera" is kept in its own capitals.
    for (const auto line : probe_output_lines(standard_output)) {
        const std::string lowered = text::to_lower(line);
        if (contains_any(lowered, REAL_CAMERA_WORDS)) continue;
        if (contains_any(lowered, VIRTUAL_CAMERA_WORDS)) cameras.emplace_back(line);
    }
    return cameras;
}

Result<std::vector<std::string>> check_unauthorized_usb(platform::Platform& platform, LaptopFlag& is_laptop) {
    // The flag is read first because the script's content depends on it. get may block on a
    // chassis probe that is still running.
    const bool laptop = is_laptop.get(platform);
    const auto output =
        run_scan_script(platform, usb_scan_script(laptop), platform::kBlockingPoolDeadline, kListing, kUsbNotListed);
    if (!output) return Error{output.error()};
    // Output the script produced but that cannot be parsed is answered with the same not-listed
    // text as a failed run.
    if (!usb_scan_output_readable(*output)) return unreadable_output(kUsbNotListed);
    return parse_usb_scan_output(*output);
}

std::vector<std::string> block_unauthorized_usb(platform::Platform& platform) {
    const auto run = platform::run_powershell(platform, std::string(kEjectUsbVolumesScript));
    // When there is no run, the answer is an empty list, not an error.
    if (!run) return {};
    return lines_of(run->standard_output);
}

Result<std::vector<std::string>> check_virtual_camera(platform::Platform& platform) {
    const auto output = run_scan_script(platform, std::string(kCameraNamesScript), platform::kBlockingPoolDeadline,
                                        kListing, kCamerasNotListed);
    if (!output) return Error{output.error()};
    if (!camera_output_readable(*output)) return unreadable_output(kCamerasNotListed);
    return parse_camera_names(*output);
}

}  // namespace orlix::checks
