#pragma once
// Pages of the Windows Settings app, opened by their "ms-settings:" URI
// through cmd's "start". The page comes from the front end, so only the
// pages of this closed table can reach the command line: any other pane
// opens nothing and is not an error (the front end asks for panes this
// platform has no page for).
//
// open_privacy_settings runs on the UI thread inside the dispatcher and waits
// for cmd.exe there.

#include <chrono>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "platform/platform.h"

namespace orlix::checks {

using platform::Platform;

enum class SettingsPage { Notifications, Webcam, Microphone };

// The page of a pane, compared exactly, case included; none for any other.
std::optional<SettingsPage> settings_page_for_pane(std::string_view pane);

// The page's URI.
std::string_view settings_page_uri(SettingsPage page);

// Opens the pane's page, if it has one. Fails only when cmd.exe cannot run.
Status open_privacy_settings(Platform& platform, std::string_view pane,
                             std::chrono::milliseconds deadline = platform::kUiThreadDeadline);

// Runs cmd /D /C start <uri of the page> and waits for cmd.exe.
Status open_settings_page(Platform& platform, SettingsPage page, std::chrono::milliseconds deadline);

}  // namespace orlix::checks
