#include "context_thread.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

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
        std::fprintf(stderr, "thread 'app-context' failed: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "thread 'app-context' failed\n");
    }
}

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

AppContext build_context_on_thread(EmbeddedAssetStore assets) {
    ContextJob job{std::move(assets), std::nullopt};
    const Status ran =
        platform::run_on_thread_with_stack("app-context", kContextThreadStack, [&job] { context_thread_main(&job); });
    if (!ran) fatal("unable to create thread with 8MiB stack: " + ran.error());
    if (!job.context) fatal("the generated Qt application context failed while it was being created");
    return std::move(*job.context);
}

}  // namespace orlix
