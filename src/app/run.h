#pragma once

namespace orlix {

// Builds the application, runs its event loop and returns the exit status.
int run(int argc, char** argv);

}  // namespace orlix
