/*
 * Executes CPUID for a leaf and subleaf, through the MSVC intrinsic or the cpuid.h macro, and
 * returns the four registers.
 */
#include "windows_platform.h"

#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace orlix::platform::windows {

CpuidRegisters WindowsCpu::cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
    CpuidRegisters registers;
#if defined(_MSC_VER)
    int values[4] = {};
    __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
    // The intrinsic fills signed ints in EAX, EBX, ECX, EDX order; each is cast back to unsigned.
    registers = {static_cast<std::uint32_t>(values[0]), static_cast<std::uint32_t>(values[1]),
                 static_cast<std::uint32_t>(values[2]), static_cast<std::uint32_t>(values[3])};
#else
    unsigned int a = 0, b = 0, c = 0, d = 0;
    __cpuid_count(leaf, subleaf, a, b, c, d);
    registers = {a, b, c, d};
#endif
    return registers;
}

}  // namespace orlix::platform::windows
