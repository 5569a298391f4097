#include <windows.h>

#include "platform/thread_name.h"
#include "wide_text.h"

namespace orlix::platform {

void name_current_thread(std::string_view name) {
    // Looked up at run time: Windows releases before 10 version 1607 lack it.
    using SetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    const auto set_description = reinterpret_cast<SetThreadDescriptionFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description) set_description(GetCurrentThread(), windows::to_wide(name).c_str());
}

}  // namespace orlix::platform
