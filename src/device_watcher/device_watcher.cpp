/*
 * Runs one background thread that turns platform device notifications into device-change events.
 * start stores the emitter and spawns the thread once. The thread names itself, hands the
 * notification source a callback that maps each notification through device_change_for and emits
 * the result, and writes the source's diagnostics with a tag. The destructor stops the source so
 * that run returns, then joins the thread.
 */
#include "device_watcher.h"

#include <cstdio>
#include <exception>
#include <system_error>

#include "platform/platform.h"
#include "platform/thread_name.h"

namespace orlix::device_watcher {
namespace {

constexpr std::string_view kThreadName = "orlix-device-watcher";
constexpr std::string_view kDiagnosticTag = "[device-watcher] ";
constexpr std::string_view kSpawnFailed = "failed to spawn device watcher thread";

}  // namespace

void write_to_standard_error(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    // Flushed after each line, so diagnostics appear at once even when stderr is buffered.
    std::fflush(stderr);
}

DeviceWatcher::DeviceWatcher(platform::DeviceNotificationSource& source, DiagnosticWriter diagnostics)
    : source_(source), diagnostics_(std::move(diagnostics)) {}

DeviceWatcher::~DeviceWatcher() {
    // A watcher whose thread never started has nothing to stop or join.
    if (!thread_.joinable()) return;
    source_.stop();
    thread_.join();
}

Status DeviceWatcher::start(EventEmitter emit) {
    Status status = ok_status();
    // call_once makes repeated or concurrent starts do nothing and return ok; emit_ is written
    // before the thread exists, so the thread reads it without a lock.
    std::call_once(started_, [&] {
        emit_ = std::move(emit);
        try {
            thread_ = std::thread([this] { run_device_watcher(); });
        } catch (const std::system_error&) {
            // A spawn failure is returned, not thrown; because the once-callable still returned
            // normally, a later start will not retry.
            status = Error{std::string(kSpawnFailed)};
        }
    });
    return status;
}

void DeviceWatcher::run_device_watcher() {
    platform::name_current_thread(kThreadName);
    // Example: a source message "watch lost" is written as "[device-watcher] watch lost".
    const auto tagged = [this](const std::string& text) { diagnostics_(std::string(kDiagnosticTag) + text); };
    const Status watched = source_.run(
        [this](const platform::DeviceNotification& notification) {
            if (auto change = device_change_for(notification)) emit_device_change(*change);
        },
        tagged);
    // A watch that could not be set up ends the thread for good; the rest of
    // the application runs on without device events.
    if (!watched) tagged(watched.error());
}

void DeviceWatcher::emit_device_change(const DeviceChange& change) {
    // An empty emitter drops every change.
    if (!emit_) return;
    // A failed emission is dropped: the next notification is emitted as usual.
    try {
        emit_(std::string(kDeviceChangeEvent), to_json(change));
    } catch (const std::exception&) {
    }
}

Status start_device_watcher(EventEmitter emit) {
    // Allocated once and never deleted, so the destructor never stops this thread, and only the
    // first call's emitter is kept.
    static DeviceWatcher* watcher = new DeviceWatcher(platform::platform().device_notifications());
    return watcher->start(std::move(emit));
}

}  // namespace orlix::device_watcher
