// The add-in's version, four numbers separated by commas; each host release's
// build carries its own (framework/HostRelease.h).
#pragma once
#include "framework/HostRelease.h"

#define QUARVEL_ADDIN_VERSION_LITERAL kAddinVersionLiteral
