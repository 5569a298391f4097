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

}  // namespace orlix
