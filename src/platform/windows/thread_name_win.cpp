#include <windows.h>

#include "platform/thread_name.h"
#include "wide_text.h"

namespace orlix::platform {

void name_current_thread(std::string_view name) {
    SetThreadDescription(GetCurrentThread(), windows::to_wide(name).c_str());
}

}  // namespace orlix::platform
