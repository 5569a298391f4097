#include "context_thread.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "fatal_error.h"

namespace orlix {
namespace {

struct ContextJob {
    std::optional<EmbeddedAssetStore> assets;
    std::optional<AppContext> context;
};

void* context_thread_main(void* argument) {
    auto* job = static_cast<ContextJob*>(argument);
    try {
        job->context.emplace(app_context_thread_body(std::move(*job->assets)));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "thread 'app-context' failed: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "thread 'app-context' failed\n");
    }
    return nullptr;
}

}  // namespace

AppContext build_context_on_thread(EmbeddedAssetStore assets) {
    ContextJob job{std::move(assets), std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, context_thread_main, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) fatal_error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
    pthread_setname_np(thread, "app-context");
    pthread_join(thread, nullptr);
    if (!job.context) fatal_error("the generated Qt application context failed while it was being created");
    return std::move(*job.context);
}

}  // namespace orlix
