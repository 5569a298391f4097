#pragma once
// The 57 application commands: name, thread class, argument reading and body.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/command.h"

namespace orlix {

class Host;

// What the bodies reach outside themselves. The host is absent in tests that
// exercise routing alone; bodies that need it answer an error then.
struct CommandEnv {
    Host* host = nullptr;
    // The user's roaming application data folder, from the operating system;
    // absent in routing-only tests.
    std::function<std::optional<std::string>()> roaming_app_data;
};

std::vector<CommandRow> build_command_table(CommandEnv& env);

// The answer of a command whose body this build does not have yet.
Error not_available(std::string_view command);

}  // namespace orlix
