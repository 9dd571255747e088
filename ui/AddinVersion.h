// The add-in's version, four numbers separated by commas as the build for the
// newest host release carries it.
#pragma once

#define QUARVEL_ADDIN_VERSION_LITERAL L"34,1,1,12"
