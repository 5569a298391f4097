#pragma once
// Median and 99th percentile of a series of timings.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace orlix::bench {

inline void print_percentiles(const char* what, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[static_cast<std::size_t>(q * (micros.size() - 1))]; };
    std::printf("%s: n=%zu median=%.1f us p99=%.1f us\n", what, micros.size(), at(0.5), at(0.99));
}

}  // namespace orlix::bench
