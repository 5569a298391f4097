/*
 * Runs a body on a pthread with a chosen stack size and joins it; the new thread names itself
 * first, then calls the body.
 */
#include "stack_thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

#include "thread_name.h"

namespace orlix::platform {
namespace {

struct ThreadJob {
    std::string_view name;
    const std::function<void()>* body;
};

void* thread_main(void* argument) {
    const auto* job = static_cast<ThreadJob*>(argument);
    name_current_thread(job->name);
    (*job->body)();
    return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::string_view name, std::size_t stack_bytes, const std::function<void()>& body) {
    // job lives on this frame; that holds only because the thread is joined before the function
    // returns.
    ThreadJob job{name, &body};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stack_bytes);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return Error{std::strerror(error)};
    pthread_join(thread, nullptr);
    return ok_status();
}

}  // namespace orlix::platform
