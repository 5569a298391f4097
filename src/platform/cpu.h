/*
 * Exposes the processor's CPUID instruction as a virtual call that takes a leaf and subleaf and
 * returns four registers, each zero by default.
 */
#pragma once
// The processor's CPUID instruction.

#include <cstdint>

namespace orlix::platform {

struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

class Cpu {
public:
    virtual ~Cpu() = default;
    virtual CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) = 0;
};

}  // namespace orlix::platform
