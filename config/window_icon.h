#pragma once
// The default window icon: 32 x 32 RGBA, straight alpha, rows from the top.

#include <cstdint>
#include <span>

namespace orlix {

inline constexpr int kWindowIconSize = 32;

std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace orlix
