#include "sim_platform.h"

#include <stdlib.h>

namespace orlix::sim {

SimPlatform::SimPlatform(SimSettings settings)
    : machine_(settings.machine_path),
      tools_(machine_, settings.tools_dir),
      processes_(machine_),
      sessions_(machine_),
      foreground_(machine_),
      displays_(machine_),
      cpu_(machine_),
      files_(machine_),
      folders_(machine_),
      keyboard_hook_(machine_),
      device_notifications_(machine_),
      clipboard_history_(machine_),
      window_control_(machine_) {
    // The fake tools find the machine as the process-wide platform does, so
    // only a platform built on another machine file changes the environment.
    if (SimSettings::from_environment().machine_path != machine_.path()) {
        ::setenv(kMachineVariable, machine_.path().c_str(), 1);
    }
}

}  // namespace orlix::sim

namespace orlix::platform {

Platform& platform() {
    static sim::SimPlatform* instance = new sim::SimPlatform(sim::SimSettings::from_environment());
    return *instance;
}

}  // namespace orlix::platform
