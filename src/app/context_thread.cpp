/*
 * Runs the context build on a named thread with its own large stack and hands the finished context
 * back to the caller. The job record carries the assets in and the context out. The thread body
 * catches every exception and leaves the context slot empty, so the caller learns of a failure
 * only from that empty slot.
 */
#include "context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "fatal_error.h"
#include "platform/stack_thread.h"

namespace orlix {
namespace {

struct ContextJob {
    std::optional<EmbeddedAssetStore> assets;
    std::optional<AppContext> context;
};

void context_thread_main(ContextJob* job) {
    try {
        job->context.emplace(app_context_thread_body(std::move(*job->assets)));
    } catch (const std::exception& failure) {
        // Exceptions must not leave the thread function. The empty context slot reports the
        // failure to build_context_on_thread instead.
        std::fprintf(stderr, "thread 'app-context' failed: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "thread 'app-context' failed\n");
    }
}

}  // namespace

AppContext build_context_on_thread(EmbeddedAssetStore assets) {
    ContextJob job{std::move(assets), std::nullopt};
    const Status ran =
        platform::run_on_thread_with_stack("app-context", kContextThreadStack, [&job] { context_thread_main(&job); });
    if (!ran) fatal_error("unable to create thread with 8MiB stack: " + ran.error());
    if (!job.context) fatal_error("the generated Qt application context failed while it was being created");
    return std::move(*job.context);
}

}  // namespace orlix
