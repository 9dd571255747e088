// The scenarios the sweeps share: every command's main scenario (and the edit
// warning of a drawing's first change) on the example vault, with the vault
// call failures each passes over silently by design.
#pragma once
#include <vector>

#include "sweep_harness.h"

namespace sweep {

std::vector<Scenario> CommandScenarios();

} // namespace sweep
