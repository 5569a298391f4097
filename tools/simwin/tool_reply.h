#pragma once
// What a fake tool prints and how it exits, and what it may touch.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/machine_file.h"

namespace orlix::simwin {

struct ToolReply {
    std::string standard_output;
    std::string standard_error;
    int exit_code = 0;
};

struct ToolContext {
    const sim::MachineFile& machine;
    // The pid that "self" in the machine stands for: the client that
    // started this tool.
    std::uint32_t client_pid;
};

// One line as Windows tools end it.
inline std::string line(const std::string& text) { return text + "\r\n"; }

ToolReply run_powershell(ToolContext& context, const std::vector<std::string>& arguments);
ToolReply run_reg(ToolContext& context, const std::vector<std::string>& arguments);
ToolReply run_taskkill(ToolContext& context, const std::vector<std::string>& arguments);
ToolReply run_cmd(ToolContext& context, const std::vector<std::string>& arguments);

}  // namespace orlix::simwin
