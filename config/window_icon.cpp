#include "window_icon.h"

#include <array>

namespace orlix {
namespace {

// Drawn at build time by resources/icons/make_icons.mjs, which draws the
// packaging icons and the executable's icon from the same picture.
constexpr std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> kIcon = {
#include "window_icon_pixels.inc"
};

}  // namespace

std::span<const std::uint8_t> default_window_icon_rgba() { return kIcon; }

}  // namespace orlix
