#pragma once
// Executable names of the remote-access programs and screen readers, lower
// case with the extension, compared whole. The order carries no meaning.

#include <array>
#include <string_view>

namespace orlix::checks {

inline constexpr std::array<std::string_view, 24> REMOTE_TOOL_EXECUTABLES = {
    "aa_v3.exe",      "mstsc.exe",        "tv_w32.exe",       "tv_x64.exe",         "winvnc.exe",
    "anydesk.exe",    "supremo.exe",      "sragent.exe",      "logmein.exe",        "dwagent.exe",
    "rustdesk.exe",   "srserver.exe",     "tvnserver.exe",    "vncserver.exe",      "vncviewer.exe",
    "splashtop.exe",  "dwservice.exe",    "teamviewer.exe",   "g2mlauncher.exe",    "quickassist.exe",
    "uvnc_service.exe", "remoting_host.exe", "supremosystem.exe", "lmiguardiansvc.exe",
};

inline constexpr std::array<std::string_view, 6> SCREEN_READER_EXECUTABLES = {
    "jfw.exe", "nvda.exe", "dolphin.exe", "zoomtext.exe", "supernova.exe", "nvda_nouiaccess.exe",
};

// What the tooling probe prints, and the script that prints it.
inline constexpr std::string_view kToolingMarker = "HALVANE_OK_ORLIX";
inline constexpr std::string_view kToolingProbeScript = "Write-Output 'HALVANE_OK_ORLIX'";

}  // namespace orlix::checks
