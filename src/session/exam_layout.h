#pragma once
// Where the two exam views sit in the client area of their window, in
// physical pixels: the overlay strip across the top fifth, the exam site
// below it. Fixed at creation; nothing moves them later.

#include <cstdint>

namespace orlix::session {

struct PixelRect {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The client height times 0.2, clamped to the unsigned 32-bit range and
// truncated: 1080 gives 216, 1079 gives 215.
std::uint32_t overlay_split(std::uint32_t client_height);

PixelRect overlay_rect(std::uint32_t client_width, std::uint32_t client_height);
PixelRect exam_content_rect(std::uint32_t client_width, std::uint32_t client_height);

}  // namespace orlix::session
