#pragma once
// What a build takes from its command line and environment. Release builds
// take no debugging port and no Chromium switches from outside: either would
// let another program drive or weaken the exam pages. Test builds take both,
// for the end-to-end tests.

#include <vector>

namespace orlix {

enum class BuildKind { Release, Test };

#ifdef ORLIX_TEST_BUILD
inline constexpr BuildKind kThisBuild = BuildKind::Test;
#else
inline constexpr BuildKind kThisBuild = BuildKind::Release;
#endif

// The arguments handed to the application object, ending in a null pointer.
std::vector<char*> launch_arguments(BuildKind kind, int argc, char** argv);

// Clears what a release build must not take from the environment.
void prepare_launch_environment(BuildKind kind);

}  // namespace orlix
