// Time to serve "/index.html" from the embedded assets: lookup, Brotli
// decoding, policy amendment with fresh nonces and the policy element.
#include <chrono>

#include "app_scheme.h"
#include "app_config.h"
#include "stats.h"

int main() {
    using Clock = std::chrono::steady_clock;
    const auto store = orlix::embedded_asset_store();
    const auto policy = orlix::content_security_policy(orlix::platform_web_origin(), orlix::platform_api_origin());
    for (const char* path : {"/index.html", "/exam-overlay.html"}) {
        std::vector<double> micros;
        for (int i = 0; i < 1000; ++i) {
            auto start = Clock::now();
            auto response = orlix::serve_app_path(store, policy, path);
            auto end = Clock::now();
            if (!response) return 1;
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        orlix::bench::print_percentiles(path, std::move(micros));
    }
    return 0;
}
