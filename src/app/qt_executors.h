#pragma once
// The async run time on Qt thread pools: a task pool for command tasks and a
// large blocking pool, so that the monitor's eighteen simultaneous checks
// never queue behind each other.

#include <QThreadPool>
#include <chrono>

#include "core/command.h"

namespace orlix {

inline constexpr int kBlockingPoolThreads = 64;

class QtExecutors : public Executors {
public:
    QtExecutors();
    void run_task(std::function<void()> work) override;
    void run_blocking(std::function<void()> work) override;
    // Returns true when neither pool has work left, calling `serve_ui`
    // between waits: a job may be waiting for the UI thread, which is the
    // caller. Returns false when work is still running after `bound`.
    bool drain(const std::function<void()>& serve_ui,
               std::chrono::milliseconds bound = std::chrono::milliseconds::max());

private:
    QThreadPool tasks_;
    QThreadPool blocking_;
};

}  // namespace orlix
