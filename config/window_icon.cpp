#include "window_icon.h"

#include <array>

namespace orlix {
namespace {

constexpr std::size_t kBytes = kWindowIconSize * kWindowIconSize * 4;

// A rounded indigo tile with a white ring: drawn here so that no binary file
// has to be kept in step with the code.
constexpr std::array<std::uint8_t, kBytes> draw_icon() {
    std::array<std::uint8_t, kBytes> pixels{};
    constexpr int n = kWindowIconSize;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // Twice the distance from the centre, in half pixels, so the
            // centre of a 32-pixel tile falls between pixels exactly.
            const int dx = 2 * x + 1 - n, dy = 2 * y + 1 - n;
            const int corner = 2 * 6;  // corner radius, doubled
            const int ex = dx < 0 ? -dx : dx, ey = dy < 0 ? -dy : dy;
            const int inner = n - corner;
            const int ox = ex > inner ? ex - inner : 0, oy = ey > inner ? ey - inner : 0;
            const bool inside_tile = ox * ox + oy * oy <= corner * corner;
            const int r2 = dx * dx + dy * dy;
            const bool on_ring = r2 >= 14 * 14 && r2 <= 20 * 20;
            std::uint8_t* p = &pixels[static_cast<std::size_t>((y * n + x) * 4)];
            if (!inside_tile) continue;  // transparent
            if (on_ring) {
                p[0] = 255, p[1] = 255, p[2] = 255;
            } else {
                // A top-to-bottom shade of indigo.
                p[0] = static_cast<std::uint8_t>(79 - y / 2);
                p[1] = static_cast<std::uint8_t>(70 - y / 2);
                p[2] = static_cast<std::uint8_t>(229 - y);
            }
            p[3] = 255;
        }
    }
    return pixels;
}

constexpr auto kIcon = draw_icon();

}  // namespace

std::span<const std::uint8_t> default_window_icon_rgba() { return kIcon; }

}  // namespace orlix
