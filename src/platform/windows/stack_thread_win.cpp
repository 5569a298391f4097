#include <windows.h>

#include "platform/stack_thread.h"
#include "platform/thread_name.h"
#include "wide_text.h"

namespace orlix::platform {
namespace {

struct ThreadJob {
    std::string_view name;
    const std::function<void()>* body;
};

DWORD WINAPI thread_main(void* argument) {
    const auto* job = static_cast<ThreadJob*>(argument);
    name_current_thread(job->name);
    (*job->body)();
    return 0;
}

}  // namespace

Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body) {
    ThreadJob job{name, &body};
    // The size is reserved, not committed: pages are committed as the stack
    // grows into them.
    const HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return Error{windows::system_error_text(GetLastError())};
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return ok_status();
}

}  // namespace orlix::platform
