// The scenarios the sweeps share, on the example vault, with the vault call
// failures each passes over silently by design.
#pragma once
#include <vector>

#include "sweep_harness.h"

namespace sweep {

// Every command's main scenario (lock, unlock and asklock on a drawing with
// unsaved changes) and the edit warning of a drawing's first change.
std::vector<Scenario> CommandScenarios();
// The select-file callback, the xref context menu, the status window's
// timer, the document notifications that reach the vault and the hidden
// window's check-in.
std::vector<Scenario> EventScenarios();

} // namespace sweep
