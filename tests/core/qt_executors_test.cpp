/*
 * Checks QtExecutors::drain. It waits for outstanding task and blocking work, calls a callback
 * meanwhile so the UI thread can keep serving jobs, and returns whether the work finished within
 * its bound. All tests share one QCoreApplication, which is created on first use and never
 * deleted.
 */
#include "app/qt_executors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>

#include <gtest/gtest.h>

namespace orlix {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "qt_executors_test";
    static char* argv[] = {name, nullptr};
    // argc and argv are static because the application keeps using them for its whole life.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Waits on the UI thread as the window-side command bodies do.
void wait_on_ui_thread(std::atomic<int>& ran) {
    // BlockingQueuedConnection holds the calling thread until the application's thread runs the
    // lambda. It therefore finishes only while the test thread is processing events.
    QMetaObject::invokeMethod(&application(), [&ran] { ++ran; }, Qt::BlockingQueuedConnection);
}

TEST(QtExecutorsDrain, ServesTheUiThreadForJobsThatWaitOnIt) {
    application();
    std::atomic<int> ran{0};
    std::atomic<int> finished{0};
    {
        QtExecutors executors;
        executors.run_task([&] {
            wait_on_ui_thread(ran);
            ++finished;
        });
        // A task that hands its waiting work on to the blocking pool.
        executors.run_task([&] {
            // This job is queued from inside a task, so drain must also wait for work that appears
            // after it has started.
            executors.run_blocking([&] {
                wait_on_ui_thread(ran);
                ++finished;
            });
        });
        int served = 0;
        // Without processEvents here, both jobs would wait on the test thread forever.
        executors.drain([&] {
            ++served;
            QCoreApplication::processEvents();
        });
        EXPECT_GT(served, 0);
        EXPECT_EQ(finished.load(), 2);
    }
    EXPECT_EQ(ran.load(), 2);
}

TEST(QtExecutorsDrain, ReturnsAtOnceWithoutWork) {
    application();
    QtExecutors executors;
    int served = 0;
    // With nothing queued, drain returns true without calling the callback.
    EXPECT_TRUE(executors.drain([&] { ++served; }));
    EXPECT_EQ(served, 0);
}

TEST(QtExecutorsDrain, GivesUpOnWorkThatOutlastsItsBound) {
    application();
    std::atomic<bool> released{false};
    QtExecutors executors;
    executors.run_blocking([&] {
        while (!released) QThread::msleep(1);
    });
    // The job spins until released, so the 50 ms bound runs out and drain answers false. After the
    // release, an unbounded drain returns true.
    EXPECT_FALSE(executors.drain([] { QCoreApplication::processEvents(); }, std::chrono::milliseconds(50)));
    released = true;
    EXPECT_TRUE(executors.drain([] { QCoreApplication::processEvents(); }));
}

}  // namespace
}  // namespace orlix
