/*
 * Converts between UTF-8 and Win32's wchar_t UTF-16 through the shared text codecs, reading
 * wchar_t data as char16_t. Also decodes bytes in a code page through MultiByteToWideChar and
 * turns error codes into the system's message text.
 */
#include "wide_text.h"

#include "text/text.h"

namespace orlix::platform::windows {

std::wstring to_wide(std::string_view utf8) {
    const std::u16string units = text::encode_utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

std::string from_wide(std::wstring_view wide) {
    return text::decode_utf16_lossy(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string from_code_page(std::string_view bytes, UINT code_page) {
    if (bytes.empty()) return {};
    const int length = static_cast<int>(bytes.size());
    // The first call only measures. A size of 0 or less, from an unknown code page or bytes it
    // refuses, falls back to lossy UTF-8 decoding.
    const int size = MultiByteToWideChar(code_page, 0, bytes.data(), length, nullptr, 0);
    if (size <= 0) return text::decode_utf8_lossy(bytes);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(code_page, 0, bytes.data(), length, wide.data(), size);
    return from_wide(wide);
}

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // Without system text the code is given as a number, for example "Windows error 12345".
    if (length == 0 || buffer == nullptr) return "Windows error " + std::to_string(code);
    std::wstring_view message(buffer, length);
    // The text ends with a line end, sometimes after a blank.
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' '))
        message.remove_suffix(1);
    // Converted before LocalFree, because message points into the buffer the system allocated.
    std::string utf8 = from_wide(message);
    LocalFree(buffer);
    return utf8;
}

}  // namespace orlix::platform::windows
