/*
 * Simulates a keyboard hook chain with threads. Each hooking thread registers a filter under a
 * made-up thread id and pumps its own queue in run_message_loop. deliver queues an event on each
 * hook in turn and blocks until that hook's thread answers. Answers travel back through numbered
 * tickets in a shared map, all guarded by one mutex and woken through one condition variable.
 */
#include <atomic>

#include "machine_model.h"
#include "sim_platform.h"

namespace orlix::sim {
namespace {

std::uint32_t this_thread_id() {
    static std::atomic<std::uint32_t> next{1000};
    // Ids start at 1000 and step by 4, and each thread keeps its own for life, so the first three
    // threads to ask get 1000, 1004 and 1008.
    thread_local const std::uint32_t id = next.fetch_add(4);
    return id;
}

}  // namespace

Result<std::uint32_t> SimKeyboardHook::install_on_this_thread(KeyFilter filter, DesktopSwitchHandler,
                                                              const HookWarning&) {
    if (auto machine = machine_.read()) {
        const json& hook = member(*machine, "keyboard_hook");
        // An unreadable machine file does not stop the install; only "install_fails" does.
        if (member(hook, "install_fails") == true) return Error{text_member(hook, "error", "Access is denied.")};
    }
    const std::uint32_t id = this_thread_id();
    std::lock_guard lock(mutex_);
    // Installing again on the same thread starts a fresh entry for it with the new filter.
    threads_[id] = HookThread{filter, false, {}};
    changed_.notify_all();
    return id;
}

void SimKeyboardHook::run_message_loop() {
    const std::uint32_t id = this_thread_id();
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] {
            auto it = threads_.find(id);
            return it == threads_.end() || it->second.quit || !it->second.pending.empty();
        });
        auto it = threads_.find(id);
        if (it == threads_.end() || it->second.quit) {
            if (it != threads_.end()) it->second.quit = false;  // the quit message is consumed
            return;
        }
        auto [event, ticket] = it->second.pending.front();
        it->second.pending.pop_front();
        const KeyFilter filter = it->second.filter;
        lock.unlock();
        // A key the guard sends again reaches the window after its masking
        // key; the simulated machine has no input stream to send it through.
        const KeyAnswer answer = filter ? filter(event) : KeyAnswer{};
        // A key the filter both swallows and asks to send again counts as passed on, so deliver
        // goes on to the next hook.
        const bool swallowed = answer.swallow && !answer.send_again;
        lock.lock();
        answers_[ticket] = swallowed;
        changed_.notify_all();
    }
}

void SimKeyboardHook::remove_from_this_thread() {
    std::lock_guard lock(mutex_);
    threads_.erase(this_thread_id());
    changed_.notify_all();
}

Status SimKeyboardHook::post_quit(std::uint32_t thread_id) {
    std::lock_guard lock(mutex_);
    auto it = threads_.find(thread_id);
    if (it == threads_.end()) return Error{"Invalid thread identifier."};
    it->second.quit = true;
    changed_.notify_all();
    return ok_status();
}

bool SimKeyboardHook::deliver(const KeyEvent& event) {
    std::unique_lock lock(mutex_);
    std::vector<std::uint32_t> chain;
    // Map order is ascending thread id, so walking it backwards asks the highest id first. The ids
    // are copied out because the map can change while the lock is released during the wait.
    for (auto it = threads_.rbegin(); it != threads_.rend(); ++it) chain.push_back(it->first);
    for (const std::uint32_t id : chain) {
        auto it = threads_.find(id);
        // A hook with a quit pending is skipped.
        if (it == threads_.end() || it->second.quit) continue;
        const std::uint64_t ticket = next_ticket_++;
        it->second.pending.emplace_back(event, ticket);
        changed_.notify_all();
        // A hook thread that is removed meanwhile passes the event on.
        changed_.wait(lock, [&] { return answers_.count(ticket) != 0 || threads_.count(id) == 0; });
        const auto answer = answers_.find(ticket);
        if (answer == answers_.end()) continue;
        const bool swallowed = answer->second;
        answers_.erase(answer);
        if (swallowed) return true;
    }
    return false;
}

std::size_t SimKeyboardHook::installed_hooks() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace orlix::sim
