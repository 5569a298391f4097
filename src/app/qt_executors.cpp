#include "qt_executors.h"

#include <QThread>
#include <algorithm>

namespace orlix {

QtExecutors::QtExecutors() {
    tasks_.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    blocking_.setMaxThreadCount(kBlockingPoolThreads);
}

void QtExecutors::run_task(std::function<void()> work) { tasks_.start(std::move(work)); }

void QtExecutors::run_blocking(std::function<void()> work) { blocking_.start(std::move(work)); }

bool QtExecutors::drain(const std::function<void()>& serve_ui, std::chrono::milliseconds bound) {
    // A task may hand work on to the blocking pool, so both are idle only when
    // one pass finds them so without serving the UI (and new commands) between.
    constexpr int kSliceMs = 10;
    const bool bounded = bound != std::chrono::milliseconds::max();
    const auto give_up_at = std::chrono::steady_clock::now() + (bounded ? bound : std::chrono::milliseconds::zero());
    while (!(tasks_.waitForDone(kSliceMs) && blocking_.waitForDone(kSliceMs))) {
        if (bounded && std::chrono::steady_clock::now() >= give_up_at) return false;
        serve_ui();
    }
    return true;
}

}  // namespace orlix
