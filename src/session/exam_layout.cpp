/*
 * Splits the client area at one fifth of its height, truncated. The overlay takes the rows above
 * the split and the exam content takes the rest; both are full width.
 */
#include "exam_layout.h"

#include <algorithm>
#include <cmath>

namespace orlix::session {

std::uint32_t overlay_split(std::uint32_t client_height) {
    const double split = std::clamp(static_cast<double>(client_height) * 0.2, 0.0, 4294967295.0);
    return static_cast<std::uint32_t>(std::trunc(split));
}

PixelRect overlay_rect(std::uint32_t client_width, std::uint32_t client_height) {
    return {0, 0, client_width, overlay_split(client_height)};
}

PixelRect exam_content_rect(std::uint32_t client_width, std::uint32_t client_height) {
    const std::uint32_t split = overlay_split(client_height);
    // Computed in 64 bits: a height of 1080 puts the content at 216 with a height of 864.
    return {0, split, client_width, static_cast<std::int64_t>(client_height) - split};
}

}  // namespace orlix::session
