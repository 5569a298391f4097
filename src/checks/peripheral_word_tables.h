#pragma once
// The words the peripheral probes look for, each sought as a plain substring
// of the lower-cased device name (the USB marker: of the upper-cased
// identifiers).

#include <array>
#include <string_view>

namespace orlix::checks {

// A keyboard counts as attached through USB when one of its identifiers
// (own, parent, grandparent) holds this.
inline constexpr std::string_view kUsbMarker = "USB\\VID_";

inline constexpr std::array<std::string_view, 3> BUILT_IN_KEYBOARD_WORDS = {"internal", "built-in",
                                                                          "surface type cover"};

inline constexpr std::array<std::string_view, 4> INPUT_DEVICE_WORDS = {"mouse", "trackpad", "pointing device",
                                                                       "keyboard"};

// Built-in or harmless peripherals that sit on the USB bus of most machines.
inline constexpr std::array<std::string_view, 30> BENIGN_USB_WORDS = {
    "root hub",         "host controller",      "generic usb hub",    "usb hub",
    "usb composite device", "usb input device", "usb billing device", "billboard device",
    "bluetooth",        "intel(r) wireless",    "wireless radio",     "integrated camera",
    "built-in camera",  "laptop camera",        "ir camera",          "infrared",
    "camera dfu",       "dfu device",           "fingerprint",        "biometric",
    "smartcard",        "smart card",           "trusted platform",   "tpm",
    "usb audio device", "usb audio",            "card reader",        "media reader",
    "usb printing support", "printing support",
};

// What Windows does not translate, for hubs and the composite parents of
// multi-function devices (a built-in webcam's, say), whose names it does:
// their driver services, compared whole with case ignored...
inline constexpr std::array<std::string_view, 3> HUB_AND_COMPOSITE_SERVICES = {"usbhub", "usbhub3", "usbccgp"};

// ...and their compatible IDs, upper-cased: the USB hub class and the
// composite device. An ID counts when it is one of these, or one of these
// followed by "&" and subclass and protocol.
inline constexpr std::array<std::string_view, 3> HUB_AND_COMPOSITE_COMPATIBLE_IDS = {"USB\\CLASS_09",
                                                                                   "USB\\DEVCLASS_09",
                                                                                   "USB\\COMPOSITE"};

// A real-camera word wins over a virtual-camera word.
inline constexpr std::array<std::string_view, 11> REAL_CAMERA_WORDS = {
    "integrated", "built-in",       "logitech", "brio",             "c920",          "c922",
    "razer kiyo", "elgato facecam", "lifecam",  "microsoft webcam", "hd pro webcam",
};

inline constexpr std::array<std::string_view, 17> VIRTUAL_CAMERA_WORDS = {
    "obs virtual", "obs-virtual", "manycam",     "snap camera", "mmhmm", "ecamm",
    "iriun",       "ndi",         "xsplit",      "streamlabs",  "wirecast", "virtual cam",
    "virtualcam",  "fake cam",    "ditto",       "reincubate", "camo",
};

}  // namespace orlix::checks
