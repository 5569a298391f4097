#include <pthread.h>

#include <string>

#include "thread_name.h"

namespace orlix::platform {

void name_current_thread(std::string_view name) {
    constexpr std::size_t kMaxBytes = 15;  // the kernel's limit, without the NUL
    const std::string kept(name.substr(0, kMaxBytes));
    pthread_setname_np(pthread_self(), kept.c_str());
}

}  // namespace orlix::platform
